#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QThread;

// Tells whether this machine has a way out to a network, judged by a default route (IPv4 or
// IPv6) in the kernel's routing tables. There is nothing to dial on this system, so the answer
// is only reported; nothing is ever prompted. start() looks on a thread of its own, so that the
// caller never waits, and reports through finished() on the owner's thread.
class ConnectionCheck : public QObject
{
    Q_OBJECT

public:
    enum class State { Unknown, Connected, Offline };

    explicit ConnectionCheck(QObject *parent = nullptr);
    ~ConnectionCheck() override;

    void start();
    State state() const { return m_state; }

    // The look itself, made on the calling thread. Where the routing tables cannot be read,
    // the machine is taken to be connected: an unknown state must not be reported as offline.
    static bool isConnected();

    // The rule, applied to the text of /proc/net/route and /proc/net/ipv6_route: a route that
    // is up, not a reject route, not on the loopback interface, for the whole address space.
    static bool hasDefaultRoute(const QByteArray &ipv4Routes, const QByteArray &ipv6Routes);

signals:
    void finished(bool connected);

private:
    State m_state = State::Unknown;
    std::unique_ptr<QThread> m_thread;
};
