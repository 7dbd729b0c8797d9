// Times of the list box operations that a long check run and a list rebuild repeat once per item,
// on a list of 100,000 items shown on screen (offscreen platform by default).
//
// Run: bench_columnlistbox [items]   (default 100000). Prints milliseconds per operation.

#include "widgets/ColumnListBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Times one piece of work once, by wall clock, and prints its label padded to 58 characters.
void report(const char *what, const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    std::printf("%-58s %9.1f ms\n", what, double(timer.nsecsElapsed()) / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen default applies only when no platform is set, and it has to be set before
    // QApplication is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;

    ColumnListBox box;
    QPixmap picture(40, 16);
    picture.fill(Qt::darkGreen);
    // Eight equal pictures, so image value 2 used below has one to show.
    box.setImages(QList<QPixmap>(8, picture));
    box.resize(200, 400);
    box.show();
    // Lets the show and the first layout happen before anything is timed.
    QApplication::processEvents();

    std::printf("%d items\n", count);
    report("add every item inside one bracket, rebuild, lay out", [&] {
        box.beginUpdate();
        for (int i = 0; i < count; ++i)
            box.addItem(0, QStringLiteral("partner-site-%1.example.org").arg(i));
        box.setItemIndex(0);
        box.endUpdate();
        box.repaint();
    });
    report("selectAll", [&] { box.selectAll(); });
    report("read every item's selection (remember the selection)", [&] {
        int selected = 0;
        for (int i = 0; i < box.count(); ++i)
            selected += box.isSelected(i) ? 1 : 0;
        // Any count other than every item is printed, not treated as fatal.
        if (selected != count)
            std::printf("unexpected selection count %d\n", selected);
    });
    report("frozen: indexOf and setImageValue per item", [&] {
        // The bracket opened here stays open, so the next report times its rebuild apart from the
        // per-item work.
        box.beginUpdate();
        for (int i = 0; i < box.count(); ++i)
            box.setImageValue(box.indexOf(box.text(i)), 2);
    });
    report("close the bracket (rebuild, lay out, paint)", [&] {
        box.endUpdate();
        box.repaint();
    });
    report("select every item again one by one (restore the selection)", [&] {
        for (int i = 0; i < box.count(); ++i)
            box.setSelected(i, true);
        box.repaint();
    });
    report("jump to the last item and paint", [&] {
        // The last item is the farthest from the top, so this times a jump to the end of the list.
        box.setItemIndex(box.count() - 1);
        box.repaint();
    });
    return 0;
}
