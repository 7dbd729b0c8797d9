// A real check run (the window offscreen, Run All, the worker, a register in a temporary folder)
// over partner servers that do not play fair, from a local test server:
//
//   endless     a body that never ends, sent as fast as it is read
//   huge        a body of 300 MB, its length announced
//   drip        a body that drips in a few bytes every 2 s, for ever
//   silent      a server that accepts the request and never answers
//   loop        a redirect to itself
//   good        an ordinary page, last, to show the run goes on
//
// Prints how long each site took (from the end of the site before it to its result in the list),
// the result each got, and the peak memory of the process during the run. Then it measures how
// long Abort takes to end a run during a drip, and how long closing the window takes during one.
//
// Run: bench_hostilerun [hostile|ascii|mixed|abort|close]   (all parts when none is named; a
// little over a minute, as the drip runs to the limit)
// Exits with 1 when a site got no result or a figure is over its target: every site within the
// overall limit, Abort within about 1 s, closing within about 2 s, peak memory under 150 MB.

#include "app/CheckRunWorker.h"
#include "app/MainWindow.h"
#include "core/check/PageClient.h"
#include "support/RegisterFiles.h"
#include "support/TestHttpServer.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

// Peak resident memory of this process in kB since the last reset, from the kernel's count.
long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Starts the kernel's peak count afresh from the memory in use now.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

SiteRow site(const QString &name, const TestHttpServer &server, const QString &path)
{
    SiteRow row;
    row.name = name;
    row.url = server.hostAndPort() + path;
    row.shortCheck = QStringLiteral("mysite.example.com");
    row.added = QDate(2020, 1, 1);
    return row;
}

void waitFor(const QPointer<CheckRunWorker> &worker)
{
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (worker)
        loop.exec();
}

void waitForRequest(const TestHttpServer &server, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    while (server.requestCount(path) == 0 && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void pause(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Three sites, the middle one dripping: a window ready to be stopped during the drip.
QList<SiteRow> dripSites(TestHttpServer &server)
{
    server.setRoute(QStringLiteral("/before.htm"), 200, "<p>mysite.example.com</p>");
    server.setDrip(QStringLiteral("/drip.htm"), "<p>a little more</p>\n", 2000);
    server.setRoute(QStringLiteral("/after.htm"), 200, "<p>mysite.example.com</p>");
    return {site(QStringLiteral("a before"), server, QStringLiteral("/before.htm")),
        site(QStringLiteral("b drip"), server, QStringLiteral("/drip.htm")),
        site(QStringLiteral("c after"), server, QStringLiteral("/after.htm"))};
}

// One run over every kind of hostile page.
bool hostileRun()
{
    bool ok = true;
    TestHttpServer server;
    server.setEndless(QStringLiteral("/endless.htm"));
    server.setLargeBody(QStringLiteral("/huge.htm"), qint64(300) * 1024 * 1024);
    server.setDrip(QStringLiteral("/drip.htm"), "<p>a little more</p>\n", 2000);
    server.setSilent(QStringLiteral("/silent.htm"));
    server.setRedirect(QStringLiteral("/loop.htm"), QStringLiteral("/loop.htm"));
    server.setRoute(QStringLiteral("/good.htm"), 200, "<p>mysite.example.com</p>");
    const QStringList kinds{QStringLiteral("endless"), QStringLiteral("huge"), QStringLiteral("drip"),
        QStringLiteral("silent"), QStringLiteral("loop"), QStringLiteral("good")};
    QList<SiteRow> rows;
    for (int i = 0; i < kinds.size(); ++i)
        rows << site(QStringLiteral("%1 %2").arg(i).arg(kinds.at(i)), server, QLatin1Char('/') + kinds.at(i) + ".htm");
    WindowFixture fixture(rows);
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();

    // The list item takes a site's result in the hand-back: watching the items shows when each
    // site ended.
    QList<qint64> endedAt(kinds.size(), -1);
    QElapsedTimer clock;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (int i = 0; i < kinds.size(); ++i) {
            if (endedAt.at(i) < 0 && list->imageValue(i) != 0)
                endedAt[i] = clock.elapsed();
        }
    });
    resetPeak();
    const long before = peakResidentKb();
    clock.start();
    watch.start(10);
    mainWindow->runAllButton()->click();
    waitFor(mainWindow->checkWorker());
    watch.stop();
    const qint64 total = clock.elapsed();
    const long peak = peakResidentKb();

    std::printf("hostile run: %d sites in %.1f s; overall limit per site %d s\n", int(kinds.size()), total / 1000.0,
        PageClient::OverallLimitMs / 1000);
    qint64 previous = 0;
    for (int i = 0; i < kinds.size(); ++i) {
        const qint64 took = endedAt.at(i) < 0 ? -1 : endedAt.at(i) - previous;
        const bool inTime = took >= 0 && took <= PageClient::OverallLimitMs + 1000;
        std::printf("  %-8s result %d after %6.1f s%s\n", qPrintable(kinds.at(i)), list->imageValue(i), took / 1000.0,
            inTime ? "" : "   <- over the limit or no result");
        ok = ok && inTime;
        if (endedAt.at(i) >= 0)
            previous = endedAt.at(i);
    }
    const long peakMb = peak / 1024;
    std::printf("peak memory during the run: %ld MB (%ld MB before it; target under 150 MB)\n", peakMb, before / 1024);
    ok = ok && peak > 0 && peakMb < 150;
    return ok;
}

// A page just under the size limit, of ASCII only or with letters beyond it (which take the
// slower, Unicode-aware path of the match), holding the minimum string: the raw body, its text
// and the match's working text must not all be alive at once.
bool largePage(const QString &kind)
{
    TestHttpServer server;
    const qint64 size = PageClient::MaxBodyBytes - 64;
    const QByteArray lead = kind == QLatin1String("ascii") ? QByteArray() : QByteArray("\xC3\x89"); // E acute
    server.setLargeBody(
        QStringLiteral("/page.htm"), size, lead + QByteArray(4000, 'A') + "<p>mysite.example.com</p>\n");
    WindowFixture fixture({site(kind, server, QStringLiteral("/page.htm"))});
    MainWindow *mainWindow = fixture.mainWindow();
    resetPeak();
    const long before = peakResidentKb();
    mainWindow->runAllButton()->click();
    waitFor(mainWindow->checkWorker());
    const long peak = peakResidentKb();
    const int result = mainWindow->siteList()->imageValue(0);
    std::printf("a %.0f MB page, %s: result %d, peak memory %ld MB (%ld MB before it; target under 150 MB)\n",
        size / 1048576.0, lead.isEmpty() ? "ASCII only" : "with letters beyond ASCII", result, peak / 1024,
        before / 1024);
    return result == 7 && peak / 1024 < 150;
}

// Abort clicked during a drip: how long until the run has ended.
bool abortDuringDrip()
{
    bool ok = true;
    TestHttpServer server;
    WindowFixture fixture(dripSites(server));
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->runAllButton()->click();
    const QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    waitForRequest(server, QStringLiteral("/drip.htm"));
    pause(3000);
    QElapsedTimer clock;
    clock.start();
    mainWindow->abortButton()->click();
    waitFor(worker);
    const qint64 took = clock.elapsed();
    std::printf("Abort during a drip: the run ended %.2f s after the click (target about 1 s)\n", took / 1000.0);
    ok = ok && took < 1500;
    return ok;
}

// The window closed during a drip: how long until it is gone.
bool closeDuringDrip()
{
    bool ok = true;
    TestHttpServer server;
    WindowFixture fixture(dripSites(server));
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->runAllButton()->click();
    waitForRequest(server, QStringLiteral("/drip.htm"));
    pause(3000);
    QElapsedTimer clock;
    clock.start();
    mainWindow->close();
    const qint64 took = clock.elapsed();
    std::printf(
        "closing the window during a drip: closed %.2f s after the request (target about 2 s)\n", took / 1000.0);
    ok = ok && took < 2000;
    return ok;
}

} // namespace

// Each part runs in a process of its own, so that the peak memory of one is not the memory that
// the allocator kept from the one before.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList parts{QStringLiteral("hostile"), QStringLiteral("ascii"), QStringLiteral("mixed"),
        QStringLiteral("abort"), QStringLiteral("close")};
    const QString part = app.arguments().value(1);
    if (part.isEmpty()) {
        bool ok = true;
        for (const QString &each : parts) {
            std::fflush(stdout);
            ok = QProcess::execute(app.applicationFilePath(), {each}) == 0 && ok;
        }
        return ok ? 0 : 1;
    }
    bool ok = false;
    if (part == parts.at(0))
        ok = hostileRun();
    else if (part == parts.at(1) || part == parts.at(2))
        ok = largePage(part);
    else if (part == parts.at(3))
        ok = abortDuringDrip();
    else if (part == parts.at(4))
        ok = closeDuringDrip();
    std::fflush(stdout);
    return ok ? 0 : 1;
}
