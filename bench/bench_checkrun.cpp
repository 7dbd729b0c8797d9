// A whole check run over many sites, against the plainest way to fetch the same pages: one
// libcurl handle in a loop. Both fetch from the same local test server in the same program run,
// so the difference is what the run adds around each fetch (the hand-overs between its threads,
// the register's writes, the match) and what it saves by fetching several pages at once. Every
// site has a host name of its own (all of them on the loopback address), so that the run's
// one-request-per-host rule does not hold it back.
//
// The run is the real one, on the register alone, without a window: the register file in a
// temporary folder opened through its table, the run on a thread of its own. After every run each
// result must be in the register as another program finds it after this one was killed: the
// register's files are copied as they lie on disk while the table still holds them open, and the
// copy is opened and counted through a connection of its own; the live file is read the same way,
// and every run must leave it exactly as the first run did.
//
// Run: bench_checkrun [sites] [rounds] [held_back_ms]   (default 1000 sites, 3 rounds, 50 ms).
// Two parts: answers at once (the plain loop against runs with 1 and 8 transfers, medians of the
// rounds), then answers held back as a partner site on a real network would hold them (1, 4, 8
// and 16 transfers, one run each; 0 ms leaves this part out). Prints sites per second; exits with
// 1 when a run fails, a result is missing or two runs left different registers.

#include "core/check/CheckRun.h"
#include "core/check/PageClient.h"
#include "core/register/SiteSchema.h"
#include "platform/Clock.h"
#include "platform/Table.h"
#include "support/RegisterFiles.h"
#include "support/TestHttpServer.h"

#include "BenchTimes.h"
#include "TimedCheckRun.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <sqlite3.h>
#include <utility>

namespace {

QString pagePath(int i)
{
    return QStringLiteral("/site%1.htm").arg(i, 4, 10, QLatin1Char('0'));
}

// The address of a site as the register keeps it: without "http://www.".
QString siteAddress(const TestHttpServer &server, int i)
{
    return QStringLiteral("p%1.localhost:%2%3").arg(i, 4, 10, QLatin1Char('0')).arg(server.port()).arg(pagePath(i));
}

size_t collect(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// The same requests as a run makes (HTTP/1.0, the same headers, redirects followed), one after
// another on one handle, with nothing around them. Returns the seconds taken; -1 on a failure.
double plainLoop(const TestHttpServer &server, int sites)
{
    CURL *curl = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, (QByteArray("Accept: ") + PageClient::Accept).constData());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, PageClient::UserAgent);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(PageClient::MaxRedirects));
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    QByteArray body;
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void *>(&body));

    bool ok = true;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < sites && ok; ++i) {
        body.clear();
        const QByteArray url = (QStringLiteral("http://www.") + siteAddress(server, i)).toLatin1();
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        long status = 0;
        ok = curl_easy_perform(curl) == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK
            && status == 200 && !body.isEmpty();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return ok ? seconds : -1;
}

// Counts the sites of a register file holding result 2 (both strings found) and today's LastFound, through a
// connection of this function's own.
int countStoredResults(const QString &file)
{
    sqlite3 *db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray sql = "SELECT count(*) FROM LinkCheck WHERE ImageIndex = 2 AND LastFound = ?1";
        // The program's own "today", the date the run stamps LastFound with.
        const QByteArray today = Clock::today().toString(Qt::ISODate).toLatin1();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, today.constData(), int(today.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW)
                count = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// The register's files as they lie on disk now, copied aside: what a process killed at this
// moment would leave behind.
QString snapshotRegister(const QString &dir, const QString &into)
{
    const QString base = QDir(dir).filePath(SiteSchema::FileName);
    const QString copy = QDir(into).filePath(SiteSchema::FileName);
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        if (QFile::exists(base + suffix))
            QFile::copy(base + suffix, copy + suffix);
    }
    return copy;
}

// Every stored field of every site, in name order: what two runs must leave alike.
QByteArray registerContents(const QString &file)
{
    sqlite3 *db = nullptr;
    QByteArray contents;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT * FROM LinkCheck ORDER BY Name", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
                    contents += text ? QByteArray(text) : QByteArray("<null>");
                    contents += '|';
                }
                contents += '\n';
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return contents;
}

// One check run over every site with this many transfers at once. Returns the seconds taken; -1
// when the run failed.
double checkRun(Table &table, const QList<qint64> &rowIds, int transfers)
{
    const TimedCheckRun run = timedCheckRun(table, rowIds, transfers);
    if (run.end.failed) {
        std::fprintf(stderr, "the run failed: %s\n", qPrintable(run.end.failure));
        return -1;
    }
    return run.seconds;
}

// One run with this many transfers at once, its results checked on disk and against the first
// run's register. Returns the seconds taken; -1 on any failure, which is printed.
double measuredRun(
    const QString &dir, Table &table, const QList<qint64> &rowIds, int transfers, int sites, QByteArray &firstContents)
{
    const double seconds = checkRun(table, rowIds, transfers);
    if (seconds < 0)
        return -1;
    QTemporaryDir snapshotDir;
    const int afterKill = countStoredResults(snapshotRegister(dir, snapshotDir.path()));
    const QString live = QDir(dir).filePath(SiteSchema::FileName);
    const int stored = countStoredResults(live);
    const QByteArray contents = registerContents(live);
    if (firstContents.isEmpty())
        firstContents = contents;
    if (stored != sites || afterKill != sites || contents != firstContents) {
        std::fprintf(stderr,
            "%d transfers: %d of %d results stored, %d in the files on disk, register %s the first run's\n", transfers,
            stored, sites, afterKill, contents == firstContents ? "equal to" : "different from");
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int sites = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int heldBackMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 50;

    TestHttpServer server;
    if (!server.isListening())
        return 1;
    // A partner page of a few kilobytes with the user's link near its end.
    const QByteArray body = "<html><head><title>Partners</title></head><body>\r\n" + QByteArray(4000, ' ')
        + "<a href=\"http://www.mysite.example.com\">My Site</a>\r\n</body></html>\r\n";
    QList<SiteRow> rows;
    for (int i = 0; i < sites; ++i) {
        server.setRoute(pagePath(i), 200, body);
        SiteRow row;
        row.name = QStringLiteral("Partner %1").arg(i, 4, 10, QLatin1Char('0'));
        row.url = siteAddress(server, i);
        row.shortCheck = QStringLiteral("mysite.example.com");
        row.longCheck = QStringLiteral("<a href=\"http://www.mysite.example.com\">My Site</a>");
        row.added = QDate(2020, 1, 1);
        rows << row;
    }

    QTemporaryDir registerDir;
    RegisterFiles::write(registerDir.path(), rows);
    const std::unique_ptr<Table> table(SiteSchema::makeTable(nullptr));
    table->setDatabaseFile(QDir(registerDir.path()).filePath(SiteSchema::FileName));
    table->connectDatabase();
    table->open();
    QList<qint64> rowIds; // every site, in name order, as Run All checks them
    table->fieldValues(SiteSchema::Name, &rowIds);
    QByteArray firstContents;

    // Answers at once: the plain loop against runs with one and with eight transfers.
    QList<double> plainTimes;
    QList<double> singleTimes;
    QList<double> eightTimes;
    for (int round = 0; round < rounds; ++round) {
        plainTimes << plainLoop(server, sites);
        singleTimes << measuredRun(registerDir.path(), *table, rowIds, 1, sites, firstContents);
        eightTimes << measuredRun(registerDir.path(), *table, rowIds, 8, sites, firstContents);
        if (plainTimes.last() < 0 || singleTimes.last() < 0 || eightTimes.last() < 0) {
            std::fprintf(stderr, "round %d failed%s\n", round + 1,
                plainTimes.last() < 0 ? ": the plain loop could not fetch every page" : "");
            return 1;
        }
        std::printf("round %d: plain loop %.3f s, run with 1 transfer %.3f s, with 8 transfers %.3f s\n", round + 1,
            plainTimes.last(), singleTimes.last(), eightTimes.last());
    }
    const double plain = median(plainTimes);
    std::printf("%d sites on %d host names on the loopback address, answers at once, median of %d rounds:\n", sites,
        sites, rounds);
    std::printf("  plain libcurl loop:       %6.0f sites/s (%.3f s)\n", sites / plain, plain);
    for (const auto &[transfers, times] : {std::pair{1, singleTimes}, std::pair{8, eightTimes}}) {
        const double run = median(times);
        std::printf("  run, %d transfer%s at once: %6.0f sites/s (%.3f s), %.2f x the plain loop's time\n", transfers,
            transfers == 1 ? " " : "s", sites / run, run, run / plain);
    }

    // Answers held back as on a real network.
    for (int i = 0; i < sites && heldBackMs > 0; ++i)
        server.setDelay(pagePath(i), heldBackMs);
    if (heldBackMs > 0)
        std::printf("the same sites, every answer held back %d ms, one run each:\n", heldBackMs);
    double oneAtATime = 0;
    for (const int transfers : {1, 4, 8, 16}) {
        if (heldBackMs == 0)
            break;
        const double run = measuredRun(registerDir.path(), *table, rowIds, transfers, sites, firstContents);
        if (run < 0)
            return 1;
        if (transfers == 1)
            oneAtATime = run;
        std::printf("  %2d at once: %7.1f sites/s (%.2f s), %5.2f x as fast as one at a time\n", transfers, sites / run,
            run, oneAtATime / run);
    }
    std::printf("every run left the register identical, and every result was in the files on disk\n");
    return 0;
}
