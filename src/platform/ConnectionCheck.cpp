/*
 * Reads the kernel's IPv4 and IPv6 routing tables from /proc and reports whether either has a
 * usable default route. start() does the reading on a new QThread. A queued connection brings the
 * end of that thread back to this object's thread, where the state is stored and finished() is
 * emitted. The answer passes through a shared atomic held by both lambdas. A second start() while
 * a look is running does nothing.
 */
#include "platform/ConnectionCheck.h"

#include <QFile>
#include <QList>
#include <QThread>

#include <atomic>

namespace {

// Route flags of the Linux kernel.
constexpr unsigned routeUp = 0x0001;
constexpr unsigned routeReject = 0x0200;

// The flags are hex text. For example "0003" gives 3: the up bit (1) is set and the reject bit
// (0x200) is not, so the route is usable. Flags text that does not parse gives false.
bool usableDefault(const QByteArray &interface, const QByteArray &flagsHex, bool destinationIsAny)
{
    bool ok = false;
    const unsigned flags = flagsHex.toUInt(&ok, 16);
    return ok && destinationIsAny && interface != "lo" && (flags & routeUp) && !(flags & routeReject);
}

bool hasIpv4Default(const QByteArray &table)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line is a heading.
    const QList<QByteArray> lines = table.split('\n');
    // Starts at 1 to skip the heading line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        // Fields 1 and 7 are the destination and the mask in hex. Both all zeros means the route
        // covers every IPv4 address.
        if (f.size() >= 8 && usableDefault(f[0], f[3], f[1] == "00000000" && f[7] == "00000000"))
            return true;
    }
    return false;
}

bool hasIpv6Default(const QByteArray &table)
{
    // destination, prefix length, source, source prefix length, next hop, metric, references,
    // use, flags, interface; no heading.
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // A destination of 32 hex zeros with prefix length "00" is ::/0, every IPv6 address. Here
        // the flags are field 8 and the interface is field 9.
        if (f.size() >= 10 && usableDefault(f[9], f[8], f[0] == QByteArray(32, '0') && f[1] == "00"))
            return true;
    }
    return false;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

ConnectionCheck::ConnectionCheck(QObject *parent) : QObject(parent)
{ }

ConnectionCheck::~ConnectionCheck()
{
    // The look reads two small files; waiting for it costs nothing noticeable.
    if (m_thread)
        m_thread->wait();
}

void ConnectionCheck::start()
{
    if (m_thread)
        return;
    auto connected = std::make_shared<std::atomic<bool>>(false);
    // The shared pointer keeps the result alive until both the worker lambda and the finished
    // handler are done with it.
    m_thread.reset(QThread::create([connected] { *connected = isConnected(); }));
    connect(
        m_thread.get(), &QThread::finished, this,
        [this, connected] {
            // The finished signal is sent while the thread is still ending. Waiting first means
            // reset() never deletes a QThread that is still running.
            m_thread->wait();
            m_thread.reset();
            m_state = *connected ? State::Connected : State::Offline;
            emit finished(*connected);
        },
        Qt::QueuedConnection);
    m_thread->start();
}

bool ConnectionCheck::isConnected()
{
    const QByteArray ipv4 = readAll(QStringLiteral("/proc/net/route"));
    const QByteArray ipv6 = readAll(QStringLiteral("/proc/net/ipv6_route"));
    // Both tables are unreadable or empty, so the state is unknown, and unknown counts as
    // connected.
    if (ipv4.isEmpty() && ipv6.isEmpty())
        return true;
    return hasDefaultRoute(ipv4, ipv6);
}

bool ConnectionCheck::hasDefaultRoute(const QByteArray &ipv4Routes, const QByteArray &ipv6Routes)
{
    return hasIpv4Default(ipv4Routes) || hasIpv6Default(ipv6Routes);
}
