/*
 * Tests the default-route check and the asynchronous connection check built on it. The data-driven
 * test builds route tables as byte arrays with the helpers below: tab-separated IPv4 rows under a
 * fixed heading, and space-separated IPv6 rows. It passes them straight to the static
 * hasDefaultRoute, so no system state is read. The second test runs a real check and verifies
 * three things: exactly one finished signal arrives, on the thread that called start; its value
 * matches the synchronous isConnected; and the object's state follows that value.
 */
#include "harness/TestMain.h"
#include "platform/ConnectionCheck.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

const QByteArray ipv4Heading = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Builds one IPv4 row with the same column count as the heading. Gateway, RefCnt, Use, Metric,
// MTU, Window and IRTT are fixed, so rows differ only in interface, destination, flags and mask,
// the columns the cases vary.
QByteArray ipv4Line(const char *iface, const char *destination, const char *flags, const char *mask)
{
    return QByteArray(iface) + '\t' + destination + "\t010200C0\t" + flags + "\t0\t0\t0\t" + mask + "\t0\t0\t0\n";
}

// Builds one IPv6 row of space-separated fields. Only destination, prefix, flags and interface
// come from the caller; every field between prefix and flags is the same fixed text in each row.
QByteArray ipv6Line(const char *destination, const char *prefix, const char *flags, const char *iface)
{
    return QByteArray(destination) + ' ' + prefix
        + " 00000000000000000000000000000000 00 "
          "fd000000000000000000000000000001 00000400 00000002 00000000 "
        + flags + "     " + iface + '\n';
}

const char *anyV6 = "00000000000000000000000000000000";

} // namespace

class TestConnectionCheck : public QObject
{
    Q_OBJECT

private slots:
    void defaultRoute_data();
    void defaultRoute();
    void startReportsOnTheOwnersThread();
};

void TestConnectionCheck::defaultRoute_data()
{
    QTest::addColumn<QByteArray>("ipv4");
    QTest::addColumn<QByteArray>("ipv6");
    QTest::addColumn<bool>("connected");

    // An IPv4 table holding only a non-default row. The IPv6 cases pair it with their IPv6 text,
    // so any true result there must come from the IPv6 table.
    const QByteArray localOnly = ipv4Heading + ipv4Line("eth0", "000200C0", "0001", "00FFFFFF");

    QTest::newRow("IPv4 default via a gateway") << ipv4Heading + ipv4Line("eth0", "00000000", "0003", "00000000")
            + ipv4Line("eth0", "000200C0", "0001", "00FFFFFF")
                                                << QByteArray() << true;
    QTest::newRow("IPv4 default without gateway flag")
        << ipv4Heading + ipv4Line("ppp0", "00000000", "0001", "00000000") << QByteArray() << true;
    QTest::newRow("only the local network") << localOnly << QByteArray() << false;
    QTest::newRow("IPv4 default that is down")
        << ipv4Heading + ipv4Line("eth0", "00000000", "0002", "00000000") << QByteArray() << false;
    QTest::newRow("IPv4 default on the loopback")
        << ipv4Heading + ipv4Line("lo", "00000000", "0003", "00000000") << QByteArray() << false;
    QTest::newRow("IPv4 reject route") << ipv4Heading + ipv4Line("eth0", "00000000", "0201", "00000000") << QByteArray()
                                       << false;
    // A heading with no rows is an empty table and must give false.
    QTest::newRow("heading only") << ipv4Heading << QByteArray() << false;
    QTest::newRow("IPv6 default") << localOnly << ipv6Line(anyV6, "00", "00000003", "eth0") << true;
    QTest::newRow("IPv6 unreachable default on lo") << localOnly << ipv6Line(anyV6, "00", "00200200", "lo") << false;
    QTest::newRow("IPv6 link-local only")
        << localOnly << ipv6Line("fe800000000000000000000000000000", "40", "00000001", "eth0") << false;
    QTest::newRow("IPv6 host route to ::") << localOnly << ipv6Line(anyV6, "80", "00000001", "eth0") << false;
    // Text in neither layout must give false, not an error.
    QTest::newRow("garbage") << QByteArray("no\ttable\there\n") << QByteArray("nor here") << false;
}

void TestConnectionCheck::defaultRoute()
{
    QFETCH(QByteArray, ipv4);
    QFETCH(QByteArray, ipv6);
    QFETCH(bool, connected);

    QCOMPARE(ConnectionCheck::hasDefaultRoute(ipv4, ipv6), connected);
}

void TestConnectionCheck::startReportsOnTheOwnersThread()
{
    ConnectionCheck check;
    QCOMPARE(check.state(), ConnectionCheck::State::Unknown);
    QThread *reportedOn = nullptr;
    // Connected before the spy, with the test object as context, so the lambda records the thread
    // the signal is delivered on.
    connect(&check, &ConnectionCheck::finished, this, [&reportedOn] { reportedOn = QThread::currentThread(); });
    QSignalSpy finished(&check, &ConnectionCheck::finished);
    check.start();
    // Zero right after start shows the result is reported later, not from inside start.
    QCOMPARE(finished.size(), 0);

    // Waiting runs the event loop, which lets a queued finished be delivered; the long timeout
    // allows for a slow check.
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(reportedOn, QThread::currentThread());
    const bool connected = finished.at(0).at(0).toBool();
    // The asynchronous result must agree with the synchronous isConnected. This assumes the
    // network does not change between the two checks.
    QCOMPARE(connected, ConnectionCheck::isConnected());
    QCOMPARE(check.state(), connected ? ConnectionCheck::State::Connected : ConnectionCheck::State::Offline);
}

PELLWICK_TEST_GUILESS_MAIN(TestConnectionCheck)
#include "tst_connectioncheck.moc"
