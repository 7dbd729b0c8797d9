/*
 * Serves configured HTTP answers on the loopback address from a thread of its own. The serving
 * thread owns the listeners and an event loop. It reads each connection until its head, and any
 * body the Content-Length announces, has arrived. It parses the head into a RecordedRequest, looks
 * up what the public setters stored for it, and then writes it, holds the connection silent or
 * hands it to a StreamPump. The answer and delay tables, the request log and the open-request
 * counters are shared between the test's threads and the serving thread under one mutex. The
 * constructor blocks until the serving thread has chosen a port, and the destructor stops that
 * thread's event loop and waits for it.
 */
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A request head larger than this is not a request any of our clients would send.
constexpr qsizetype MaxHeadSize = 64 * 1024;

// One stored reply. answer() writes Response and Raw the same way, as bytes followed by an
// optional close; it writes nothing for Silent and hands Stream to a StreamPump.
struct Answer
{
    enum class Kind { Response, Silent, Raw, Stream };

    Answer() = default;
    Answer(Kind answerKind, QByteArray answerBytes, bool close) :
        kind(answerKind),
        bytes(std::move(answerBytes)),
        thenClose(close)
    { }

    Kind kind = Kind::Response;
    QByteArray bytes; // the whole answer for Response and Raw; the head for Stream
    // With false, the connection stays open after the bytes, and only the client or the server's
    // stop ends it.
    bool thenClose = true;
    // Stream only: the body is `chunk` again and again.
    QByteArray chunk;
    // Zero paces the stream by the client's reading (bytesWritten); a positive value sends one
    // chunk per timer tick.
    int intervalMs = 0;
    // Negative means no end: complete() is then never true.
    qint64 totalBytes = -1;
};

// How far ahead of the client a fast stream may run.
constexpr qint64 StreamBufferAhead = 1024 * 1024;

// Sends a stream answer's body on the socket's thread until it is complete or the connection goes.
// The socket owns the pump, so nothing of it outlives the connection.
class StreamPump : public QObject
{
public:
    // The head goes out first, before any chunk. The pump is a child of the socket, so it is
    // deleted with the socket.
    StreamPump(QTcpSocket *socket, const Answer &answer) : QObject(socket), m_socket(socket), m_answer(answer)
    {
        m_socket->write(m_answer.bytes);
        if (m_answer.intervalMs > 0) {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] { sendChunk(); });
            timer->start(m_answer.intervalMs);
        } else {
            // Each bytesWritten refills the buffer. With 64 KiB chunks and nothing flushed yet,
            // the loop in fill() stops once sixteen chunks have brought the pending bytes to 1
            // MiB.
            connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { fill(); });
            fill();
        }
    }

private:
    bool complete() const { return m_answer.totalBytes >= 0 && m_sent >= m_answer.totalBytes; }

    void sendChunk()
    {
        if (complete())
            return;
        QByteArray piece = m_answer.chunk;
        // The last piece is cut to the exact total. For example, with totalBytes 100, a 64-byte
        // chunk and 64 already sent, the piece is truncated to 36.
        if (m_answer.totalBytes >= 0 && m_sent + piece.size() > m_answer.totalBytes)
            piece.truncate(m_answer.totalBytes - m_sent);
        m_sent += piece.size();
        m_socket->write(piece);
        // disconnectFromHost lets pending writes drain before closing, so the client still gets
        // the tail of the body.
        if (complete())
            m_socket->disconnectFromHost();
    }

    void fill()
    {
        // The state check ends the loop once the client has gone, so nothing is written to a dead
        // socket.
        while (!complete() && m_socket->state() == QAbstractSocket::ConnectedState
            && m_socket->bytesToWrite() < StreamBufferAhead)
            sendChunk();
    }

    QTcpSocket *m_socket;
    Answer m_answer;
    qint64 m_sent = 0;
};

// Without a length, the client learns the body's end only from the close, which Connection: close
// announces.
QByteArray streamHead(qint64 contentLength)
{
    QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n";
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

// Codes not listed get a generic phrase; clients go by the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray buildResponse(
    int status, const QByteArray &body, const QByteArray &contentType, const HttpHeaderList &extraHeaders)
{
    QByteArray out = "HTTP/1.0 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    // The length always comes from the body, so an empty body announces 0, 204 and 304 included.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto &[name, value] : extraHeaders)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

// The path ends at whichever of '?' and '#' comes first. Both "/a?x#y" and "/a#x?y" give "/a".
QString pathOf(const QByteArray &target)
{
    qsizetype end = target.indexOf('?');
    const qsizetype hash = target.indexOf('#');
    if (hash >= 0 && (end < 0 || hash < end))
        end = hash;
    return QString::fromLatin1(end < 0 ? target : target.left(end));
}

// Parses a complete request head (request line and header lines, without the blank line).
RecordedRequest parseHead(const QByteArray &head)
{
    RecordedRequest request;
    // Lines are split on LF and any trailing CR is dropped, so heads with bare LF line ends parse
    // as well.
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    request.requestLine = lines.value(0);
    // Missing parts of the request line come out empty through value(), not as an error.
    const QList<QByteArray> parts = request.requestLine.split(' ');
    request.method = parts.value(0);
    request.target = parts.value(1);
    request.httpVersion = parts.value(2);
    request.path = pathOf(request.target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a colon, or with the colon first (an empty name), are skipped.
        if (colon <= 0)
            continue;
        // Repeated headers are all kept in order; header() returns the first.
        request.headers.append({lines[i].left(colon), lines[i].mid(colon + 1).trimmed()});
    }
    return request;
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A QThread whose run() creates the listeners, so they and every accepted socket live on the
// serving thread and are driven by its event loop.
class TestHttpServer::Private : public QThread
{
public:
    // Shared with the serving thread, guarded by mutex.
    mutable QMutex mutex;
    QHash<QString, Answer> answers;
    // Delays are kept apart from answers, so a delay applies to whatever answers the path, the
    // default 404 included.
    QHash<QString, int> delays;
    QList<RecordedRequest> log;
    // Requests read whose connection is still open, and the most there were at once: by host
    // name and in all.
    QHash<QByteArray, int> openByHost;
    QHash<QByteArray, int> mostByHost;
    int openInAll = 0;
    int mostInAll = 0;

    // Written by the serving thread before ready is released, read-only afterwards.
    QSemaphore ready;
    quint16 port = 0;

    // The answer and the delay are looked up separately, each by whole target first and then by
    // path. With a route on "/p" and a delay on "/p?x=1", a request for "/p?x=1" gets the "/p"
    // answer, delayed. The answer is returned by value, so later setter calls do not change a
    // reply already chosen.
    std::optional<Answer> answerFor(const RecordedRequest &request, int *delayMs) const
    {
        QMutexLocker lock(&mutex);
        const QString target = QString::fromLatin1(request.target);
        const QString key = answers.contains(target) ? target : request.path;
        *delayMs = delays.value(delays.contains(target) ? target : request.path, 0);
        const auto found = answers.constFind(key);
        if (found == answers.constEnd())
            return std::nullopt;
        return *found;
    }

protected:
    void run() override
    {
        std::vector<std::unique_ptr<QTcpServer>> listeners = listen();
        for (const auto &listener : listeners) {
            QTcpServer *server = listener.get();
            QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
                // One signal may stand for several queued connections, so they are all taken here.
                while (QTcpSocket *socket = server->nextPendingConnection())
                    serve(socket);
            });
        }
        // Released even when no listener could be opened, so the constructor never waits for ever.
        // run() then returns at once and port stays 0.
        ready.release();
        if (!listeners.empty())
            exec();
        // The listeners own every connection still open (silent ones included): they go with them.
    }

private:
    std::vector<std::unique_ptr<QTcpServer>> listen()
    {
        std::vector<std::unique_ptr<QTcpServer>> listeners;
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Destroying the previous attempt's listeners closes them and frees their port.
            listeners.clear();
            auto v4 = std::make_unique<QTcpServer>();
            if (!v4->listen(QHostAddress::LocalHost, 0))
                continue;
            const quint16 chosen = v4->serverPort();
            listeners.push_back(std::move(v4));
            // Clients may try ::1 first for "localhost": the same port there must be ours too,
            // or nobody's. A machine without IPv6 loopback needs only the IPv4 one.
            auto v6 = std::make_unique<QTcpServer>();
            if (v6->listen(QHostAddress::LocalHostIPv6, chosen)) {
                listeners.push_back(std::move(v6));
            } else if (v6->serverError() == QAbstractSocket::AddressInUseError) {
                continue;
            }
            port = chosen;
            return listeners;
        }
        listeners.clear();
        return listeners;
    }

    void serve(QTcpSocket *socket)
    {
        // The buffer and handled flag are per connection and live as long as the readyRead lambda
        // that holds them.
        auto buffer = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, handled] {
            buffer->append(socket->readAll());
            if (*handled)
                return; // a silent or delayed connection: whatever else comes is ignored
            // A CRLF blank line is looked for first, then a bare-LF one.
            qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            qsizetype separator = 4;
            if (headEnd < 0) {
                headEnd = buffer->indexOf("\n\n");
                separator = 2;
            }
            if (headEnd < 0) {
                // A head still unfinished after MaxHeadSize bytes gets a 400, and the connection
                // is closed.
                if (buffer->size() > MaxHeadSize) {
                    *handled = true;
                    socket->write(buildResponse(400, {}, {}, {}));
                    socket->disconnectFromHost();
                }
                return;
            }
            RecordedRequest request = parseHead(buffer->left(headEnd));
            // A missing or unparsable Content-Length counts as 0. With the head ending at 100, a
            // 4-byte separator and Content-Length 10, this waits until 114 bytes are buffered. The
            // body itself is not recorded.
            const qsizetype bodyLength = request.header("Content-Length").toLongLong();
            if (buffer->size() < headEnd + separator + bodyLength)
                return;
            *handled = true;
            answer(socket, std::move(request));
        });
    }

    // The Host is lowercased and any port is removed. "[::1]:8080" gives "[::1]", and "[::1]"
    // stays whole because it ends with ']'. A request without Host counts under the empty name.
    static QByteArray hostName(const RecordedRequest &request)
    {
        QByteArray host = request.header("Host").toLower();
        const qsizetype colon = host.lastIndexOf(':');
        if (colon >= 0 && !host.endsWith(']'))
            host.truncate(colon);
        return host;
    }

    // The request counts as open from now until its connection closes, whichever end closes it.
    void countOpen(QTcpSocket *socket, const QByteArray &host)
    {
        {
            QMutexLocker lock(&mutex);
            mostByHost[host] = std::max(mostByHost.value(host), ++openByHost[host]);
            mostInAll = std::max(mostInAll, ++openInAll);
        }
        // Both disconnected and destroyed lead here, so the counters drop whichever comes first.
        // The exchange keeps the second from decrementing again.
        auto closed = std::make_shared<bool>(false);
        auto close = [this, host, closed] {
            if (std::exchange(*closed, true))
                return;
            QMutexLocker lock(&mutex);
            --openByHost[host];
            --openInAll;
        };
        QObject::connect(socket, &QTcpSocket::disconnected, socket, close);
        QObject::connect(socket, &QObject::destroyed, socket, close);
    }

    void answer(QTcpSocket *socket, RecordedRequest request)
    {
        int delayMs = 0;
        const std::optional<Answer> found = answerFor(request, &delayMs);
        // Every request is counted open and logged, including silent ones and those answered 404.
        countOpen(socket, hostName(request));
        {
            QMutexLocker lock(&mutex);
            log.append(std::move(request));
        }
        const Answer reply = found.value_or(Answer(
            Answer::Kind::Response, buildResponse(404, "<html><body>Not Found</body></html>", "text/html", {}), true));
        // Nothing is written; the socket stays open until the client closes it or the listeners
        // are destroyed.
        if (reply.kind == Answer::Kind::Silent)
            return;
        if (reply.kind == Answer::Kind::Stream) {
            auto start = [socket, reply] { new StreamPump(socket, reply); };
            if (delayMs > 0)
                QTimer::singleShot(delayMs, socket, start);
            else
                start();
            return;
        }
        // The bytes are captured by value, so a route changed during the delay does not alter this
        // answer. Empty bytes with thenClose close the connection without an answer.
        auto send = [socket, bytes = reply.bytes, thenClose = reply.thenClose] {
            if (!bytes.isEmpty())
                socket->write(bytes);
            if (thenClose)
                socket->disconnectFromHost();
        };
        if (delayMs > 0)
            QTimer::singleShot(delayMs, socket, send);
        else
            send();
    }
};

TestHttpServer::TestHttpServer() : d(std::make_unique<Private>())
{
    // The serving thread runs an event loop, which Qt allows only once the application object
    // exists.
    if (!QCoreApplication::instance()) {
        qWarning("TestHttpServer: make the QCoreApplication first; the server does not run without it");
        return;
    }
    d->start();
    // Blocks until run() has set port, so port is written before anything here reads it.
    d->ready.acquire();
    if (d->port == 0)
        qWarning("TestHttpServer: no port could be opened on the loopback address");
}

TestHttpServer::~TestHttpServer()
{
    // quit() ends exec(); once run() returns, its listeners are destroyed, taking open connections
    // with them.
    d->quit();
    d->wait();
}

bool TestHttpServer::isListening() const
{
    return d->port != 0;
}

quint16 TestHttpServer::port() const
{
    return d->port;
}

QString TestHttpServer::hostAndPort() const
{
    // A name rather than the numeric address, so the Host header carries "localhost" or a
    // subdomain of it.
    return QStringLiteral("localhost:%1").arg(d->port);
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(path);
}

void TestHttpServer::setRoute(const QString &path, int status, const QByteArray &body, const QByteArray &contentType,
    const HttpHeaderList &extraHeaders)
{
    QMutexLocker lock(&d->mutex);
    // The whole response is built now. A later call on the same key replaces it, whatever kind it
    // was.
    d->answers.insert(
        path, Answer(Answer::Kind::Response, buildResponse(status, body, contentType, extraHeaders), true));
}

void TestHttpServer::setRedirect(const QString &path, const QString &location, int status)
{
    setRoute(path, status, "<html><body>Moved</body></html>", "text/html", {{"Location", location.toUtf8()}});
}

void TestHttpServer::setSilent(const QString &path)
{
    QMutexLocker lock(&d->mutex);
    d->answers.insert(path, Answer(Answer::Kind::Silent, {}, false));
}

void TestHttpServer::setRawResponse(const QString &path, const QByteArray &bytes, bool thenClose)
{
    QMutexLocker lock(&d->mutex);
    d->answers.insert(path, Answer(Answer::Kind::Raw, bytes, thenClose));
}

void TestHttpServer::setStream(
    const QString &path, const QByteArray &head, const QByteArray &chunk, int intervalMs, qint64 totalBytes)
{
    Answer answer(Answer::Kind::Stream, head, true);
    // An empty chunk would never advance m_sent, so it becomes a single "x".
    answer.chunk = chunk.isEmpty() ? QByteArray(1, 'x') : chunk;
    // A negative interval is clamped to 0, which means pacing by the client's reading.
    answer.intervalMs = qMax(0, intervalMs);
    answer.totalBytes = totalBytes;
    QMutexLocker lock(&d->mutex);
    d->answers.insert(path, answer);
}

void TestHttpServer::setDrip(const QString &path, const QByteArray &chunk, int intervalMs)
{
    setStream(path, streamHead(-1), chunk, intervalMs);
}

void TestHttpServer::setEndless(const QString &path)
{
    setStream(path, streamHead(-1), QByteArray(64 * 1024, 'x'), 0);
}

void TestHttpServer::setLargeBody(const QString &path, qint64 bytes, const QByteArray &chunk)
{
    QByteArray piece = chunk.isEmpty() ? QByteArray("y") : chunk;
    // Large pieces, so that a body of hundreds of megabytes goes out in few writes.
    piece = piece.repeated(qMax<qsizetype>(1, 64 * 1024 / piece.size()));
    setStream(path, streamHead(bytes), piece, 0, bytes);
}

void TestHttpServer::setDelay(const QString &path, int milliseconds)
{
    QMutexLocker lock(&d->mutex);
    if (milliseconds > 0)
        d->delays.insert(path, milliseconds);
    else
        d->delays.remove(path);
}

void TestHttpServer::removeRoute(const QString &path)
{
    QMutexLocker lock(&d->mutex);
    // Keys match exactly: removing "/p" leaves any route set on "/p?x=1".
    d->answers.remove(path);
    d->delays.remove(path);
}

QList<RecordedRequest> TestHttpServer::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->log;
}

int TestHttpServer::requestCount(const QString &path) const
{
    QMutexLocker lock(&d->mutex);
    // Counts by path, with the query dropped, unlike routing, which tries the whole target first.
    return int(std::count_if(
        d->log.cbegin(), d->log.cend(), [&path](const RecordedRequest &request) { return request.path == path; }));
}

int TestHttpServer::requestCount() const
{
    QMutexLocker lock(&d->mutex);
    return int(d->log.size());
}

void TestHttpServer::clearRequests()
{
    QMutexLocker lock(&d->mutex);
    d->log.clear();
}

int TestHttpServer::mostAtOnce(const QByteArray &hostName) const
{
    QMutexLocker lock(&d->mutex);
    // Lowercased to match the keys hostName() records.
    return d->mostByHost.value(hostName.toLower());
}

int TestHttpServer::mostAtOnce() const
{
    QMutexLocker lock(&d->mutex);
    return d->mostInAll;
}

int TestHttpServer::openRequests() const
{
    QMutexLocker lock(&d->mutex);
    return d->openInAll;
}
