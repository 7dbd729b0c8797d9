// Time of the register's own work on registers of 10,000 and 100,000 sites: reading every Name for
// the rules, one edit-and-post through the record rules alone, and the writes the user makes in the
// real main window (shown offscreen), where the site list follows each one in place:
//   post       an edit that keeps the Name (the site keeps its place),
//   rename     a Name that sends the site far down the list and back,
//   add        a new site, then delete it again,
//   fill       the list filled from the register (as at the start): every Name read and sorted.
// For comparison, the post followed by the refill the list did before it followed writes in place
// (the Names and the results read in one pass each, the list widget alone refilled and the written
// site selected), and the same refill and refresh done the direct way (a walk loading every
// record, one key search per item). Each figure with a list includes the repaint that follows.
//
// Run: bench_register [runs]   (default 15). Prints the median and the slowest run, in ms.

#include "app/MainWindow.h"
#include "core/register/SiteRegister.h"
#include "core/register/SiteSchema.h"
#include "support/RegisterFiles.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"

#include "BenchRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct Timing
{
    double median;
    double slowest;
};

Timing measure(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        work();
        QCoreApplication::processEvents(); // the repaint the user waits for
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// Any message means a post was refused: the figure would be wrong.
class FailingMessages : public UserMessages
{
public:
    UserMessage::Answer show(const UserMessage &message) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(message.text));
        std::exit(1);
    }
};

// The list refill after a write: every site in name order with its stored result, the table left
// on the last site; then the written site selected and the table back on it.
void refillList(SiteRegister &siteRegister, ColumnListBox *list, const QString &written)
{
    Table *table = siteRegister.table();
    {
        ColumnListBox::UpdateBracket bracket(list);
        table->first();
        list->clear();
        QList<qint64> rowIds;
        const QList<QVariant> names = siteRegister.readNames(&rowIds);
        for (qsizetype i = 0; i < names.size(); ++i)
            list->addItem(0, names.at(i).toString(), rowIds.at(i));
        list->setItemIndex(0);
        QList<qint64> resultIds;
        const QList<QVariant> images = table->fieldValues(SiteSchema::ImageIndex, &resultIds);
        QHash<qint64, int> stored;
        stored.reserve(resultIds.size());
        for (qsizetype i = 0; i < resultIds.size(); ++i)
            stored.insert(resultIds.at(i), images.at(i).toInt());
        for (int i = 0; i < list->count(); ++i)
            list->setImageValue(i, stored.value(list->key(i)));
        if (list->count() > 0)
            table->findRow(list->key(list->count() - 1));
    }
    const int row = list->indexOf(written);
    if (row >= 0) {
        list->setItemIndex(row);
        list->setSelected(row, true);
    }
    table->findKey(written);
}

QString partnerName(int number)
{
    return QStringLiteral("Partner %1").arg(number, 6, 10, QLatin1Char('0'));
}

struct WindowTimings
{
    int count = 0;
    Timing post;
    Timing rename;
    Timing add;
    Timing remove;
    Timing fill;
};

// The user's writes in the real window over a register of `count` sites. Each one must leave the
// list holding every site with only the written one selected; anything else stops the benchmark.
WindowTimings measureWindow(int count, int runs)
{
    WindowFixture fixture(makeRows(count));
    MainWindow *window = fixture.mainWindow();
    Table *table = window->siteTable();
    ColumnListBox *list = window->siteList();
    int run = 0;
    int sites = count;
    auto check = [&](const char *what) {
        const bool selected = list->selectedCount() == (std::strcmp(what, "delete") == 0 ? 0 : 1);
        if (list->count() != sites || !selected || table->state() != Table::State::Browse
            || !fixture.responder.texts().isEmpty()) {
            std::fprintf(stderr, "%s: the list holds %d sites, not %d, %d selected; %s\n", what, list->count(), sites,
                list->selectedCount(), qPrintable(fixture.responder.texts().join(QLatin1Char(' '))));
            std::exit(1);
        }
    };

    WindowTimings timings;
    timings.count = count;
    auto findNext = [&] { table->findKey(partnerName((run * 7919) % count)); };
    timings.post = measure(runs, findNext, [&] {
        table->edit();
        table->setText(SiteSchema::ContactCompany, run % 2 ? QStringLiteral("A") : QStringLiteral("B"));
        table->post();
        ++run;
    });
    check("post");
    // From the middle of the list to its top ("~" sorts before digits and letters).
    timings.rename = measure(runs, findNext, [&] {
        table->edit();
        table->setText(SiteSchema::Name, QStringLiteral("~Moved ") + table->text(SiteSchema::Name));
        table->post();
        ++run;
    });
    check("rename");
    int added = 0;
    timings.add = measure(runs, [] {}, [&] {
        table->insert();
        table->setText(SiteSchema::Name, QStringLiteral("Added %1").arg(added++));
        table->setText(SiteSchema::URL, QStringLiteral("added.example/links.htm"));
        table->setText(SiteSchema::ShortCheck, QStringLiteral("mysite.com"));
        table->post();
        ++sites;
    });
    check("add");
    int removed = 0;
    timings.remove = measure(runs, [&] { table->findKey(QStringLiteral("Added %1").arg(removed++)); }, [&] {
        table->remove();
        --sites;
    });
    check("delete");
    timings.fill = measure(std::max(1, runs / 5), [] {}, [&] { window->loadSiteList(); });
    return timings;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    QList<WindowTimings> results;
    std::printf("median (slowest) of %d runs, ms\n", runs);
    std::printf("%-8s %22s %22s %22s %22s %22s\n", "sites", "Names read", "edit and post", "post and list refill",
        "walk (direct)", "searches (direct)");
    for (int count : {10000, 100000}) {
        QTemporaryDir dir;
        RegisterFiles::write(dir.path(), makeRows(count));
        FailingMessages messages;
        SiteRegister siteRegister(messages);
        siteRegister.open(dir.path() + QLatin1Char('/'));
        Table *table = siteRegister.table();
        ColumnListBox list;
        list.resize(300, 600);
        list.show();

        const Timing names = measure(
            runs, [] {}, [&] { siteRegister.readNames(); });

        int run = 0;
        auto findNext = [&] {
            const QString name = QStringLiteral("Partner %1").arg((run * 7919) % count, 6, 10, QLatin1Char('0'));
            table->findKey(name);
        };
        auto editAndPost = [&] {
            table->edit();
            table->setText(SiteSchema::ContactCompany, run % 2 ? QStringLiteral("A") : QStringLiteral("B"));
            table->post();
            ++run;
        };
        const Timing post = measure(runs, findNext, editAndPost);

        siteRegister.onSiteWritten
            = [&](const SiteRegister::WrittenSite &site) { refillList(siteRegister, &list, site.name); };
        const Timing postAndRefill = measure(runs, findNext, editAndPost);
        siteRegister.onSiteWritten = nullptr;
        if (list.count() != count || table->state() != Table::State::Browse) {
            std::fprintf(stderr, "the list holds %d sites, not %d\n", list.count(), count);
            return 1;
        }

        // The direct way, for comparison (fewer runs: it is slow).
        const int directRuns = std::max(1, runs / 5);
        const Timing walk = measure(
            directRuns, [] {},
            [&] {
                list.beginUpdate();
                list.clear();
                table->first();
                while (!table->eof()) {
                    list.addItem(0, table->text(SiteSchema::Name));
                    table->next();
                }
                list.endUpdate();
            });
        const Timing searches = measure(
            directRuns, [] {},
            [&] {
                list.beginUpdate();
                for (int i = 0; i < list.count(); ++i) {
                    table->findKey(list.text(i));
                    list.setImageValue(i, table->integer(SiteSchema::ImageIndex));
                }
                list.endUpdate();
            });
        siteRegister.close();

        std::printf("%-8d %12.2f (%7.2f) %12.2f (%7.2f) %12.2f (%7.2f) %12.2f (%7.2f) %12.2f (%7.2f)\n", count,
            names.median, names.slowest, post.median, post.slowest, postAndRefill.median, postAndRefill.slowest,
            walk.median, walk.slowest, searches.median, searches.slowest);
        results.append(measureWindow(count, runs));
    }

    std::printf("\nin the main window, the list following each write in place\n");
    std::printf("%-8s %22s %22s %22s %22s %22s\n", "sites", "post", "rename far", "add", "delete", "fill");
    for (const WindowTimings &timings : std::as_const(results)) {
        std::printf("%-8d %12.2f (%7.2f) %12.2f (%7.2f) %12.2f (%7.2f) %12.2f (%7.2f) %12.2f (%7.2f)\n",
            timings.count, timings.post.median, timings.post.slowest, timings.rename.median, timings.rename.slowest,
            timings.add.median, timings.add.slowest, timings.remove.median, timings.remove.slowest, timings.fill.median,
            timings.fill.slowest);
    }
    return 0;
}
