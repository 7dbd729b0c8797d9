/*
 * Lets a later start ask a running instance to activate, over a local socket. listen() opens the
 * server. answer() reads one request line from each peer and replies busy while m_busy is set;
 * otherwise it emits activationRequested() and replies that activation happened.
 * askForActivation() is the other side: it connects, retrying until its deadline, sends the
 * request and reads back at most one answer line. Each peer deletes itself once it disconnects and
 * is aborted after PeerTimeoutMs.
 */
#include "platform/InstanceActivation.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

// Each message is one newline-ended line. Answer is the longest of them, and readers on both sides
// stop at that length.
const QByteArray Request = QByteArrayLiteral("activate\n");
const QByteArray Answer = QByteArrayLiteral("activated\n");
const QByteArray BusyAnswer = QByteArrayLiteral("busy\n");
// A peer that says nothing sensible this soon is dropped.
constexpr int PeerTimeoutMs = 2000;

} // namespace

InstanceActivation::InstanceActivation(QString socketPath, QObject *parent) :
    QObject(parent),
    m_path(std::move(socketPath))
{ }

InstanceActivation::~InstanceActivation() = default;

bool InstanceActivation::isListening() const
{
    return m_server && m_server->isListening();
}

bool InstanceActivation::listen(bool replaceStale)
{
    m_problem.clear();
    // m_problem is cleared first, so after a true result it never holds an earlier failure.
    if (isListening())
        return true;
    // The server is made once and kept, so a failed listen() can be retried on the same object.
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceActivation::answer);
    }
    // Listening puts the socket in place by renaming it over whatever has the name, a live
    // instance's socket included: only the lock's holder may do that.
    if (replaceStale) {
        QLocalServer::removeServer(m_path);
    } else if (QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink()) {
        m_problem = QStringLiteral("The socket \"%1\" is in use.").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    if (!m_server->listen(m_path)) {
        m_problem = QStringLiteral("The socket \"%1\" cannot be opened: %2.")
                        .arg(QDir::toNativeSeparators(m_path), m_server->errorString());
        return false;
    }
    return true;
}

void InstanceActivation::answer()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // The timer is owned by the peer, so it dies with it. Aborting leads to disconnected and
        // so to deleteLater.
        QTimer::singleShot(PeerTimeoutMs, peer, [peer] { peer->abort(); });
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            // Nothing longer than the request is ever read.
            if (peer->bytesAvailable() < Request.size() && !peer->peek(Request.size()).contains('\n'))
                return;
            // At most the request's length is read; any bytes after it are ignored.
            const QByteArray line = peer->read(Request.size());
            if (line != Request) {
                peer->abort();
                return;
            }
            if (m_busy) {
                peer->write(BusyAnswer);
                peer->flush();
                peer->disconnectFromServer();
                return;
            }
            // emit runs the connected slots before returning; if the peer is destroyed meanwhile,
            // the pointer turns null and nothing is written to it.
            const QPointer<QLocalSocket> alive(peer);
            emit activationRequested();
            if (!alive)
                return;
            peer->write(Answer);
            peer->flush();
            peer->disconnectFromServer();
        });
    }
}

bool InstanceActivation::requestActivation(const QString &socketPath, int timeoutMs, QString *problem)
{
    return askForActivation(socketPath, timeoutMs, problem) == Reply::Activated;
}

InstanceActivation::Reply InstanceActivation::askForActivation(
    const QString &socketPath, int timeoutMs, QString *problem)
{
    // One deadline covers connecting, writing and reading together.
    const QDeadlineTimer deadline(timeoutMs);
    auto fail = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return Reply::NoAnswer;
    };
    QLocalSocket socket;
    // A running instance that is still starting has its lock but not yet its socket.
    for (;;) {
        socket.connectToServer(socketPath);
        // At least 1 ms, so an expired deadline still gets one short attempt instead of a zero or
        // negative wait.
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        const QLocalSocket::LocalSocketError error = socket.error();
        socket.abort();
        if (deadline.hasExpired()) {
            if (error == QLocalSocket::ServerNotFoundError)
                return fail(QStringLiteral("it does not listen for other starts"));
            return fail(QStringLiteral("it cannot be reached (%1)").arg(socket.errorString()));
        }
        // Retries every 100 ms until the deadline, for an instance that holds its lock but has not
        // opened its socket yet.
        QThread::msleep(100);
    }
    socket.write(Request);
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return fail(QStringLiteral("it cannot be reached (%1)").arg(socket.errorString()));
    // Nothing longer than the longest answer is read.
    QByteArray reply;
    // Reads one byte at a time so nothing past the answer line is taken. It stops at a newline or
    // at Answer's 10 bytes, e.g. after the 5 bytes of the busy answer.
    while (reply.size() < Answer.size() && !reply.endsWith('\n') && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        reply += socket.read(1);
        while (reply.size() < Answer.size() && !reply.endsWith('\n') && socket.bytesAvailable() > 0)
            reply += socket.read(1);
    }
    if (reply == BusyAnswer) {
        if (problem)
            *problem = QStringLiteral("it is checking the register without a window");
        return Reply::Busy;
    }
    if (reply != Answer)
        return fail(QStringLiteral("it did not answer within %1 seconds").arg(timeoutMs / 1000.0));
    return Reply::Activated;
}
