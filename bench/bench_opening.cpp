// Time of the register's opening sequence (layout check, repair, compaction, open) for registers
// of 1,000, 10,000 and 100,000 sites, and of the one-time upgrade of the previous layout: the
// window's own MainWindow::openSiteStore, on a window that is not shown.
#include "app/MainWindow.h"
#include "BenchRows.h"
#include "core/register/SiteSchema.h"
#include "support/RegisterFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The program's opening sequence itself, as the window runs it when it is shown.
double openOnce(const QString &dir)
{
    MainWindow form;
    form.workDir = dir + QStringLiteral("/");
    QElapsedTimer timer;
    timer.start();
    form.openSiteStore();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    form.closeSiteStore();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    // The window is made but never shown: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::printf("%-10s %14s %14s %16s\n", "sites", "open (ms)", "per site (us)", "upgrade+open (ms)");
    for (int count : {1000, 10000, 100000}) {
        const QList<SiteRow> rows = makeRows(count);
        QTemporaryDir current;
        RegisterFiles::write(current.path(), rows);
        openOnce(current.path()); // warm the file cache
        double best = 1e300;
        for (int run = 0; run < 3; ++run)
            best = std::min(best, openOnce(current.path()));

        QTemporaryDir previous;
        RegisterFiles::writePreviousLayout(previous.path(), rows);
        const double upgrade = openOnce(previous.path());
        std::printf("%-10d %14.1f %14.2f %16.1f\n", count, best, best * 1000.0 / count, upgrade);
    }
    return 0;
}
