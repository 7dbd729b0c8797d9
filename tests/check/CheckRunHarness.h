#pragma once

// Shared helpers of the check run tests: sites served by a local test server and waiting for a run
// to end. Clicks in the site list come from support/FormActions.h.

#include "app/PellwickForm.h"
#include "check/PellwickThread.h"
#include "platform/widgets/ColumnListBox.h"
#include "support/FormActions.h"
#include "support/FormFixture.h"
#include "support/RegisterFiles.h"
#include "support/TestHttpServer.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace CheckRun {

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

// The paths requested from the server, in the order the requests arrived.
inline QStringList requestedPaths(const TestHttpServer &server)
{
    QStringList paths;
    for (const RecordedRequest &request : server.requests())
        paths << request.path;
    return paths;
}

} // namespace CheckRun

// Clicks a run command and waits until the run it started has ended and its worker has freed
// itself. Fails the test when the click started no run.
#define RUN_TO_END(form, button)                                                                                       \
    do {                                                                                                               \
        QTest::mouseClick((button), Qt::LeftButton);                                                                   \
        const QPointer<PellwickThread> startedWorker((form)->CheckThread);                                             \
        QVERIFY2(startedWorker, "the command started no run");                                                         \
        QTRY_VERIFY_WITH_TIMEOUT(!startedWorker, 30000);                                                               \
    } while (false)
