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
#include <optional>
#include <vector>

namespace {

// A request head larger than this is not a request any of our clients would send.
constexpr qsizetype MaxHeadSize = 64 * 1024;

struct Answer
{
    enum class Kind { Response, Silent, Raw };
    Kind kind = Kind::Response;
    QByteArray bytes; // the whole answer for Response and Raw
    bool thenClose = true;
};

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray buildResponse(int status, const QByteArray &body, const QByteArray &contentType,
                         const HttpHeaderList &extraHeaders)
{
    QByteArray out = "HTTP/1.0 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto &[name, value] : extraHeaders)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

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
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    request.requestLine = lines.value(0);
    const QList<QByteArray> parts = request.requestLine.split(' ');
    request.method = parts.value(0);
    request.target = parts.value(1);
    request.httpVersion = parts.value(2);
    request.path = pathOf(request.target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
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

class TestHttpServer::Private : public QThread
{
public:
    // Shared with the serving thread, guarded by mutex.
    mutable QMutex mutex;
    QHash<QString, Answer> answers;
    QHash<QString, int> delays;
    QList<RecordedRequest> log;

    // Written by the serving thread before ready is released, read-only afterwards.
    QSemaphore ready;
    quint16 port = 0;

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
                while (QTcpSocket *socket = server->nextPendingConnection())
                    serve(socket);
            });
        }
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
        auto buffer = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, handled] {
            buffer->append(socket->readAll());
            if (*handled)
                return; // a silent or delayed connection: whatever else comes is ignored
            qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            qsizetype separator = 4;
            if (headEnd < 0) {
                headEnd = buffer->indexOf("\n\n");
                separator = 2;
            }
            if (headEnd < 0) {
                if (buffer->size() > MaxHeadSize) {
                    *handled = true;
                    socket->write(buildResponse(400, {}, {}, {}));
                    socket->disconnectFromHost();
                }
                return;
            }
            RecordedRequest request = parseHead(buffer->left(headEnd));
            const qsizetype bodyLength = request.header("Content-Length").toLongLong();
            if (buffer->size() < headEnd + separator + bodyLength)
                return;
            *handled = true;
            answer(socket, std::move(request));
        });
    }

    void answer(QTcpSocket *socket, RecordedRequest request)
    {
        int delayMs = 0;
        const std::optional<Answer> found = answerFor(request, &delayMs);
        {
            QMutexLocker lock(&mutex);
            log.append(std::move(request));
        }
        const Answer reply = found.value_or(
            Answer{Answer::Kind::Response, buildResponse(404, "<html><body>Not Found</body></html>", "text/html", {}), true});
        if (reply.kind == Answer::Kind::Silent)
            return;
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
    d->ready.acquire();
    if (d->port == 0)
        qWarning("TestHttpServer: no port could be opened on the loopback address");
}

TestHttpServer::~TestHttpServer()
{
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
    return QStringLiteral("localhost:%1").arg(d->port);
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(path);
}

void TestHttpServer::setRoute(const QString &path, int status, const QByteArray &body,
                              const QByteArray &contentType, const HttpHeaderList &extraHeaders)
{
    QMutexLocker lock(&d->mutex);
    d->answers.insert(path, {Answer::Kind::Response, buildResponse(status, body, contentType, extraHeaders), true});
}

void TestHttpServer::setRedirect(const QString &path, const QString &location, int status)
{
    setRoute(path, status, "<html><body>Moved</body></html>", "text/html", {{"Location", location.toUtf8()}});
}

void TestHttpServer::setSilent(const QString &path)
{
    QMutexLocker lock(&d->mutex);
    d->answers.insert(path, {Answer::Kind::Silent, {}, false});
}

void TestHttpServer::setRawResponse(const QString &path, const QByteArray &bytes, bool thenClose)
{
    QMutexLocker lock(&d->mutex);
    d->answers.insert(path, {Answer::Kind::Raw, bytes, thenClose});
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
    return int(std::count_if(d->log.cbegin(), d->log.cend(),
                             [&path](const RecordedRequest &request) { return request.path == path; }));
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
