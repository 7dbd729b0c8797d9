// Whether a check run's cost per site stays the same as the register grows in host names: Run All
// over registers of 1/8, 1/4, 1/2 and all of N sites, first each site on a host name of its own
// ("h000001.localhost:PORT", all on the loopback address), then all of them on one host name.
//
// A run fetches each host's robots.txt once, so a run over distinct hosts makes two requests per
// site and one over a single host about one; a single host also takes one transfer at a time
// (never two to one host at once). Sites per second are therefore not comparable between the two;
// requests per second (pages and robots.txt files, as the server counted them) are the like for
// like figure, and within each kind the sites per second should not fall as N grows.
//
// The pages are served by a child process, so that the server's cost stays out of the figures.
//
// Run: bench_manyhosts [N] [transfers] [rounds]   (default 40000 sites, 8 transfers, 1 round).
// Prints one line per register size and kind (the median of the rounds); exits with 1 when a run
// fails, a result is missing or a host's robots.txt was fetched more than once in a run.

#include "core/check/CheckRun.h"
#include "core/register/SiteSchema.h"
#include "platform/Table.h"
#include "support/RegisterFiles.h"

#include "BenchTimes.h"
#include "ForkedPageServer.h"
#include "TimedCheckRun.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>

namespace {

long long countFound(const QString &file)
{
    sqlite3 *db = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM LinkCheck WHERE ImageIndex = 2", -1, &statement, nullptr)
                == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

struct Measured
{
    bool ok = false;
    double seconds = 0;
    int robots = 0; // robots.txt requests of the last round
};

// Runs Run All over `sites` sites spread over `hosts` host names, `rounds` times.
Measured measure(const ForkedPageServer &server, int sites, int hosts, int transfers, int rounds)
{
    const int sitesPerHost = (sites + hosts - 1) / hosts;
    QList<SiteRow> rows;
    for (int i = 0; i < sites; ++i) {
        SiteRow row;
        row.name = QStringLiteral("Partner %1").arg(i, 6, 10, QLatin1Char('0'));
        row.url = QStringLiteral("h%1.localhost:%2%3")
                      .arg(i / sitesPerHost, 6, 10, QLatin1Char('0'))
                      .arg(server.port())
                      .arg(QLatin1String(ForkedPageServer::PagePath));
        row.shortCheck = QStringLiteral("mysite.example.com");
        row.longCheck = QLatin1String(ForkedPageServer::UsersLink);
        row.added = QDate(2020, 1, 1);
        rows << row;
    }
    QTemporaryDir registerDir;
    QList<qint64> rowIds;
    const std::unique_ptr<Table> table = openWrittenRegister(registerDir.path(), rows, rowIds);
    rows = {};
    const QString file = QDir(registerDir.path()).filePath(SiteSchema::FileName);
    server.robotsRequests(); // the count starts here

    Measured measured;
    QList<double> times;
    for (int round = 0; round < rounds; ++round) {
        const TimedCheckRun run = timedCheckRun(*table, rowIds, transfers);
        const CheckRunEnd &end = run.end;
        times << run.seconds;
        measured.robots = server.robotsRequests();
        const long long found = countFound(file);
        if (end.failed || found != sites || measured.robots != hosts) {
            std::fprintf(stderr, "%d sites on %d hosts: the run failed%s%s; %lld found, robots.txt fetched %d times\n",
                sites, hosts, end.failed ? ": " : "", end.failed ? qPrintable(end.failure) : "", found,
                measured.robots);
            return measured;
        }
    }
    measured.ok = true;
    measured.seconds = median(times);
    return measured;
}

} // namespace

int main(int argc, char **argv)
{
    const int largest = argc > 1 ? std::max(8, std::atoi(argv[1])) : 40000;
    const int transfers = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;

    ForkedPageServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the server could not start\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%d transfers at once, median of %d round(s), pages served by process %d\n", transfers, rounds,
        int(server.pid()));
    const int sizes[] = {largest / 8, largest / 4, largest / 2, largest};
    for (const bool ownHost : {true, false}) {
        for (const int sites : sizes) {
            const int hosts = ownHost ? sites : 1;
            const Measured measured = measure(server, sites, hosts, transfers, rounds);
            if (!measured.ok)
                return 1;
            const int requests = sites + measured.robots;
            std::printf("%6d sites on %6d host name(s): %6.2f s, %6.0f sites/s, %6.0f requests/s (%d requests)\n",
                sites, hosts, measured.seconds, sites / measured.seconds, requests / measured.seconds, requests);
        }
    }
    return 0;
}
