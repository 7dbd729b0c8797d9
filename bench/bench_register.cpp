// Time of the register's own work on registers of 10,000 and 100,000 sites, without the window:
// reading every Name for the rules, one edit-and-post through the record rules, and the same post
// followed by the site list's refill as a front of the register does it (the Names and the
// results read in one pass each, the list filled and the written site selected). The list is the
// real list widget, shown offscreen; each figure with the list includes the repaint that follows.
//
// For comparison, the same refill and refresh done the direct way (a walk loading every record,
// one key search per item) are timed as well: that is what the list did before it read the names
// and results in one pass.
//
// Run: bench_register [runs]   (default 15). Prints the median and the slowest run, in ms.

#include "core/register/SiteRegister.h"
#include "core/register/SiteSchema.h"
#include "support/RegisterFiles.h"
#include "widgets/ColumnListBox.h"

#include "BenchRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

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

        siteRegister.onSiteWritten = [&](const QString &name) { refillList(siteRegister, &list, name); };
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
    }
    return 0;
}
