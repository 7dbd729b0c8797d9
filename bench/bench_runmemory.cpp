// The time and the memory of one whole check run over a large register, with every site's link
// judged: each page is read for the user's link and each host's robots.txt is fetched once.
//
// The pages are served by a child process (forked before anything else is made), so that what the
// server keeps of its requests stays out of this process's memory: what this process holds is the
// register's table and the run. Each site has a page "/links.htm" of a few kilobytes with the
// user's link, on a host name of its own ("h000001.localhost:PORT", all on the loopback address)
// or shared with the next sites of the register (sites_per_host); every host answers its
// robots.txt with a few rules that allow the page.
//
// The peak is the process's high-water mark of resident memory (VmHWM), set back to the resident
// memory of the moment (clear_refs) just before each run: the figure is what the process needed
// at most during the run, with the register's table already open; the rise is that peak less the
// resident memory before the run.
//
// Run: bench_runmemory [sites] [sites_per_host] [rounds] [transfers]
//      (default 100000 sites, 1 site per host, 3 rounds, 8 transfers at once).
// Prints each round and the medians; exits with 1 when a run fails, a result is missing or a
// host's robots.txt was fetched more than once in a run.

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
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>

namespace {

QString hostName(int host)
{
    return QStringLiteral("h%1.localhost").arg(host, 6, 10, QLatin1Char('0'));
}

// A value in kB from /proc/self/status ("VmRSS", "VmHWM").
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Sets the high-water mark of resident memory back to the resident memory of now.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Counts the rows of a query's single number through a connection of its own; -1 when the query
// fails (a table the register does not have).
long long countOf(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    const int sites = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int sitesPerHost = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const int transfers = argc > 4 ? std::max(1, std::atoi(argv[4])) : 8;
    const int hosts = (sites + sitesPerHost - 1) / sitesPerHost;

    ForkedPageServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the server could not start\n");
        return 1;
    }
    const int port = server.port();
    const auto robotsRequests = [&] { return server.robotsRequests(); };

    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each round shows as it ends, also into a file
    std::printf("before the register: resident %ld kB\n", statusKb("VmRSS"));
    QList<SiteRow> rows;
    for (int i = 0; i < sites; ++i) {
        SiteRow row;
        row.name = QStringLiteral("Partner %1").arg(i, 6, 10, QLatin1Char('0'));
        row.url = hostName(i / sitesPerHost) + QLatin1Char(':') + QString::number(port)
            + QLatin1String(ForkedPageServer::PagePath);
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
    robotsRequests(); // nothing yet, but the count starts here

    std::printf("%d sites on %d host names (%d per host), %d transfers at once, pages served by process %d\n", sites,
        hosts, sitesPerHost, transfers, int(server.pid()));
    QList<double> times;
    QList<double> peaks;
    QList<double> rises;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        const long before = statusKb("VmRSS");
        if (!resetPeak()) {
            std::fprintf(stderr, "the peak of resident memory cannot be set back here\n");
            ok = false;
            break;
        }
        const TimedCheckRun run = timedCheckRun(*table, rowIds, transfers);
        const CheckRunEnd &end = run.end;
        const double seconds = run.seconds;
        const long peak = statusKb("VmHWM");
        const long after = statusKb("VmRSS");
        const int robots = robotsRequests();
        const long long found = countOf(file, "SELECT count(*) FROM LinkCheck WHERE ImageIndex = 2");
        // Kept beside LinkCheck by a program that judges links; -1 where it does not.
        const long long history = countOf(file, "SELECT count(*) FROM LinkHistory");
        std::printf("round %d: %.2f s, %.0f sites/s; resident before %ld kB, peak %ld kB (+%ld kB), after %ld kB; "
                    "robots.txt fetched %d times; %lld sites found, %lld history entries\n",
            round + 1, seconds, sites / seconds, before, peak, peak - before, after, robots, found, history);
        if (end.failed || found != sites || robots > hosts) {
            std::fprintf(stderr, "round %d failed%s%s\n", round + 1, end.failed ? ": " : "",
                end.failed ? qPrintable(end.failure) : "");
            ok = false;
        }
        times << seconds;
        peaks << double(peak);
        rises << double(peak - before);
    }
    if (!ok)
        return 1;
    const double time = median(times);
    std::printf("median of %d rounds: %.2f s, %.0f sites/s, peak resident %.1f MB, %.1f MB above the resident memory "
                "before the run\n",
        rounds, time, sites / time, median(peaks) / 1024, median(rises) / 1024);
    return 0;
}
