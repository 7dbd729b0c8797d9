// A whole check run over many sites, against the plainest way to fetch the same pages: one
// libcurl handle in a loop. Both fetch from the same local test server in the same program run,
// so the difference is what the run adds around each fetch: the hand-overs to the main thread,
// the register's writes, the match, the list and the window.
//
// The run is the real one: the window (offscreen), Run All, the worker, the register file in a
// temporary folder. After the last run every result must be in the register as another program
// finds it after this one was killed: the register's files are copied as they lie on disk while
// the window still holds them open, and the copy is opened and counted through a connection of
// its own; the live file is counted the same way.
//
// Run: bench_checkrun [sites] [rounds] [delay_ms]   (default 1000 sites, 3 rounds, no delay).
// Each round times the plain loop and then a check run; the medians are compared. A delay makes
// the server hold back every answer that long, as a partner site on a real network would.
// Prints sites per second for both and the ratio; exits with 1 when a result is missing.

#include "app/PellwickForm.h"
#include "check/PageClient.h"
#include "check/PellwickThread.h"
#include "platform/Clock.h"
#include "register/SiteSchema.h"
#include "support/FormFixture.h"
#include "support/RegisterFiles.h"
#include "support/TestHttpServer.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QString pagePath(int i)
{
    return QStringLiteral("/site%1.htm").arg(i, 4, 10, QLatin1Char('0'));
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
        const QByteArray url = QStringLiteral("http://www.%1%2").arg(server.hostAndPort(), pagePath(i)).toLatin1();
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

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// One check run over every site, from the click on Run All until the worker has freed itself.
// Returns the seconds taken; -1 when no run started.
double checkRun(TPellwickForm *form)
{
    QElapsedTimer timer;
    timer.start();
    form->JvXPButton1->click();
    const QPointer<PellwickThread> worker(form->CheckThread);
    if (!worker)
        return -1;
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int sites = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int delayMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;

    TestHttpServer server;
    if (!server.isListening())
        return 1;
    // A partner page of a few kilobytes with the user's link near its end.
    const QByteArray body = "<html><head><title>Partners</title></head><body>\r\n" + QByteArray(4000, ' ')
                            + "<a href=\"http://www.mysite.example.com\">My Site</a>\r\n</body></html>\r\n";
    QList<SiteRow> rows;
    for (int i = 0; i < sites; ++i) {
        server.setRoute(pagePath(i), 200, body);
        if (delayMs > 0)
            server.setDelay(pagePath(i), delayMs);
        SiteRow row;
        row.name = QStringLiteral("Partner %1").arg(i, 4, 10, QLatin1Char('0'));
        row.url = server.hostAndPort() + pagePath(i);
        row.shortCheck = QStringLiteral("mysite.example.com");
        row.longCheck = QStringLiteral("<a href=\"http://www.mysite.example.com\">My Site</a>");
        row.added = QDate(2020, 1, 1);
        rows << row;
    }

    FormFixture fixture(rows);
    TPellwickForm *form = fixture.form();
    QList<double> plainTimes;
    QList<double> runTimes;
    for (int round = 0; round < rounds; ++round) {
        plainTimes << plainLoop(server, sites);
        runTimes << checkRun(form);
        if (plainTimes.last() < 0 || runTimes.last() < 0) {
            std::fprintf(stderr, "round %d failed: %s\n", round + 1,
                         plainTimes.last() < 0 ? "the plain loop could not fetch every page" : "Run All started no run");
            return 1;
        }
    }

    QTemporaryDir snapshotDir;
    const int afterKill = countStoredResults(snapshotRegister(fixture.dir(), snapshotDir.path()));
    const int live = countStoredResults(fixture.filePath(SiteSchema::FileName));

    for (int round = 0; round < rounds; ++round)
        std::printf("round %d: plain loop %.3f s, check run %.3f s\n", round + 1, plainTimes.at(round), runTimes.at(round));
    const double plain = median(plainTimes);
    const double run = median(runTimes);
    std::printf("%d sites from http://www.localhost, %d rounds, answers held back %d ms\n", sites, rounds, delayMs);
    std::printf("plain libcurl loop:  %6.0f sites/s (median %.3f s, %.3f ms per site)\n", sites / plain, plain,
                plain * 1000 / sites);
    std::printf("check run (Run All): %6.0f sites/s (median %.3f s, %.3f ms per site)\n", sites / run, run,
                run * 1000 / sites);
    std::printf("ratio run / plain loop: %.2f (target at most 1.50); the run adds %.3f ms per site\n", run / plain,
                (run - plain) * 1000 / sites);
    std::printf("results stored: %d of %d read through another connection, %d of %d in the files as left on disk\n",
                live, sites, afterKill, sites);
    return live == sites && afterKill == sites ? 0 : 1;
}
