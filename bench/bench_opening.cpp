// Time of the register's opening sequence (layout check, repair, compaction, open, the Names read
// for the rules) for registers of 1,000, 10,000 and 100,000 sites, and of the one-time upgrade of
// the previous layout: the register's own SiteRegister::open, without a window.
#include "core/register/SiteRegister.h"
#include "support/RegisterFiles.h"

#include "BenchRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A repair or compaction that fails is told, not a reason to stop: the figure would be wrong.
class PrintedMessages : public UserMessages
{
public:
    UserMessage::Answer show(const UserMessage &message) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(message.caption), qPrintable(message.text));
        return UserMessage::Answer::Ok;
    }
};

double openOnce(const QString &dir)
{
    PrintedMessages messages;
    SiteRegister siteRegister(messages);
    QElapsedTimer timer;
    timer.start();
    siteRegister.open(dir + QStringLiteral("/"));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    siteRegister.close();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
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
