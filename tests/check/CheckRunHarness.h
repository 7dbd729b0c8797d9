#pragma once

// Shared helpers of the check run tests: sites served by a local test server and waiting for a run
// to end. Clicks in the site list come from support/WindowActions.h.

#include "app/CheckRunWorker.h"
#include "app/MainWindow.h"
#include "support/PageRequests.h"
#include "support/RegisterFiles.h"
#include "support/TestHttpServer.h"
#include "support/WindowActions.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace CheckRunHarness {

inline const QDate PreviousAdded(2020, 1, 2);
inline const QDate PreviousFound(2021, 2, 3);
inline const QDate Today(2024, 3, 15);

// A site whose partner page is `path` on the server, stored the way the register keeps
// addresses: without "http://www.", which the check puts in front.
inline SiteRow servedSite(const QString &name, const TestHttpServer &server, const QString &path,
    const QString &shortCheck = QStringLiteral("mysite.com"), const QString &longCheck = {})
{
    SiteRow row;
    row.name = name;
    row.url = server.hostAndPort() + path;
    row.shortCheck = shortCheck;
    row.longCheck = longCheck;
    row.added = PreviousAdded;
    row.lastFound = PreviousFound;
    return row;
}

inline QString sitePath(int index)
{
    return QStringLiteral("/site%1.htm").arg(index, 2, 10, QLatin1Char('0'));
}

// `count` sites named site00, site01, ... each on its own page, every page holding the
// minimum string.
inline QList<SiteRow> numberedSites(const TestHttpServer &server, int count)
{
    QList<SiteRow> rows;
    for (int i = 0; i < count; ++i)
        rows << servedSite(QStringLiteral("site%1").arg(i, 2, 10, QLatin1Char('0')), server, sitePath(i));
    return rows;
}

inline void serveNumberedPages(TestHttpServer &server, int count)
{
    for (int i = 0; i < count; ++i)
        server.setRoute(sitePath(i), 200, "<p>Links: <a href=\"http://www.mysite.com\">mysite.com</a></p>");
}

} // namespace CheckRunHarness

// Clicks a run command and waits until the run it started has ended and its worker has freed
// itself. Fails the test when the click started no run.
#define RUN_TO_END(mainWindow, button)                                                                                 \
    do {                                                                                                               \
        QTest::mouseClick((button), Qt::LeftButton);                                                                   \
        const QPointer<CheckRunWorker> startedWorker((mainWindow)->checkWorker());                                     \
        QVERIFY2(startedWorker, "the command started no run");                                                         \
        QTRY_VERIFY_WITH_TIMEOUT(!startedWorker, 30000);                                                               \
    } while (false)

#include "core/check/CheckRunSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace CheckRunHarness {

// Writes the user's "TransfersAtOnce" setting into the settings file of the configuration folder
// in use, replacing what the file held.
inline void writeTransfersSetting(const QByteArray &value)
{
    const QString file = CheckRunSettings::filePath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile settings(file);
    if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        settings.write("[CheckRun]\nTransfersAtOnce=" + value + "\n");
}

// The user's "TransfersAtOnce" setting, written into a settings file of a configuration folder
// of its own for as long as the object lives. Make it before the window (WindowFixture), which
// otherwise gives itself an empty configuration folder.
class TransfersSetting
{
public:
    explicit TransfersSetting(const QByteArray &value)
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        writeTransfersSetting(value);
    }
    ~TransfersSetting() { qunsetenv("XDG_CONFIG_HOME"); }
    TransfersSetting(const TransfersSetting &) = delete;
    TransfersSetting &operator=(const TransfersSetting &) = delete;

private:
    QTemporaryDir m_config;
};

// An address on the test server under a host name of its own: every name ending in ".localhost"
// reaches the loopback address, so sites can sit on as many hosts as a test needs.
inline SiteRow siteOnHost(const QString &name, const QString &host, const TestHttpServer &server, const QString &path)
{
    SiteRow row = servedSite(name, server, path);
    row.url = host + QStringLiteral(".localhost:") + QString::number(server.port()) + path;
    return row;
}

} // namespace CheckRunHarness
