// Time of the site list's refill (loadSiteList), of "Show Last Results" and of one edit-and-post
// of a record through the real window (the post refills the list and goes back to the record),
// for registers of 10,000 and 100,000 sites. Each figure includes the repaint that follows.
//
// For comparison, the same refill and refresh done the direct way (a walk loading every record,
// one key search per item) are timed as well: that is what the list did before it read the names
// and results in one pass.
//
// Run: bench_register [runs]   (default 15). Prints the median and the slowest run, in ms.

#include "app/MainWindow.h"
#include "BenchRows.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"
#include "widgets/RecordNavigator.h"
#include "core/register/SiteSchema.h"
#include "support/FormFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    std::printf("median (slowest) of %d runs, ms\n", runs);
    std::printf("%-8s %22s %22s %22s %22s %22s\n", "sites", "loadSiteList", "Show Last Results", "edit and post",
                "walk (direct)", "searches (direct)");
    for (int count : {10000, 100000}) {
        FormFixture fixture(makeRows(count));
        MainWindow *form = fixture.form();
        if (form->siteList->count() != count) {
            std::fprintf(stderr, "the list holds %d sites, not %d\n", form->siteList->count(), count);
            return 1;
        }

        const Timing load = measure(runs, [] {}, [form] { form->loadSiteList(); });
        const Timing show = measure(runs, [] {}, [form] { form->showLastResults(); });

        // Typing into the Company editor starts the edit; the navigator's Post writes it.
        int run = 0;
        const Timing post = measure(
            runs,
            [&] {
                const QString name = QStringLiteral("Partner %1").arg((run * 7919) % count, 6, 10, QLatin1Char('0'));
                form->siteTable->findKey(name);
            },
            [&] {
                QTest::keyClick(form->contactCompanyEdit, run % 2 ? Qt::Key_A : Qt::Key_B);
                form->recordNavigator->trigger(RecordNavigator::Action::Post);
                ++run;
            });
        if (!fixture.responder.prompts().isEmpty() || form->siteTable->state() != Table::State::Browse) {
            std::fprintf(stderr, "a post was refused\n");
            return 1;
        }

        // The direct way, for comparison (fewer runs: it is slow).
        ColumnListBox *list = form->siteList;
        Table *table = form->siteTable;
        const int directRuns = std::max(1, runs / 5);
        const Timing walk = measure(directRuns, [] {}, [&] {
            list->beginUpdate();
            list->clear();
            table->first();
            while (!table->eof()) {
                list->addItem(0, table->text(SiteSchema::Name));
                table->next();
            }
            list->endUpdate();
        });
        const Timing searches = measure(directRuns, [] {}, [&] {
            list->beginUpdate();
            for (int i = 0; i < list->count(); ++i) {
                table->findKey(list->text(i));
                list->setImageValue(i, table->integer(SiteSchema::ImageIndex));
            }
            list->endUpdate();
        });

        std::printf("%-8d %12.1f (%7.1f) %12.1f (%7.1f) %12.1f (%7.1f) %12.1f (%7.1f) %12.1f (%7.1f)\n", count,
                    load.median, load.slowest, show.median, show.slowest, post.median, post.slowest, walk.median,
                    walk.slowest, searches.median, searches.slowest);
    }
    return 0;
}
