#pragma once

#include "platform/TransferLimits.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QThread;
struct UrlGrabberTransfer;

// Downloads one address into a local file on a thread of its own, so that the caller never
// waits for the network.
//
// The request is an HTTP/1.0 GET that asks caches and proxies for a fresh copy; the proxy is
// whatever the environment names (http_proxy and friends). The body is collected in memory.
// When the transfer ends, done() is emitted. Only a download that succeeded (the transfer
// completed, the final status is 2xx) is written to the local file, through a staged copy that
// replaces it in one step, so that done() reports the bytes written; after any failure nothing
// is written, a file already there is left as it was, and done() reports 0 bytes (succeeded()
// and transferError() say what happened). A request that cannot even be made (no address, an
// address that is not http or https, no local file name, a file that cannot be written) emits
// error() instead. Both signals are delivered on the thread that owns the grabber, never before
// start() has returned.
//
// A transfer ends, as failed, when it takes longer than the time-out, when no data arrives for the
// read time-out once the request is out, and when the body grows past the largest size kept; the
// defaults are the TransferLimits.
//
// The grabber may be destroyed at any time: a transfer under way is cancelled at once, its
// thread is joined and nothing is emitted or written afterwards.
class UrlGrabber : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTimeout = TransferLimits::Overall;

    explicit UrlGrabber(QObject *parent = nullptr);
    ~UrlGrabber() override;

    UrlGrabber(const UrlGrabber &) = delete;
    UrlGrabber &operator=(const UrlGrabber &) = delete;

    void setUrl(const QString &url);
    QString url() const { return m_url; }

    void setFileName(const QString &fileName);
    QString fileName() const { return m_fileName; }

    void setUserAgent(const QString &userAgent);
    QString userAgent() const { return m_userAgent; }

    // The longest a whole transfer may take, connection included; a server that accepts the
    // connection and then stays silent is given up after this time.
    void setTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // The longest wait for the next byte once the request is out. 0 waits for ever.
    void setReadTimeout(std::chrono::milliseconds timeout) { m_readTimeout = timeout; }
    std::chrono::milliseconds readTimeout() const { return m_readTimeout; }

    // The largest body kept, in bytes. 0 keeps any size.
    void setMaxBodySize(qsizetype bytes) { m_maxBodySize = qMax<qsizetype>(0, bytes); }
    qsizetype maxBodySize() const { return m_maxBodySize; }

    // Starts the download with the settings above. Ignored while a download is under way.
    void start();
    bool isRunning() const;

    // Facts about the last finished transfer, valid from its done() on: whether it succeeded and
    // its file was written, the HTTP status of the last response (0 when no response came), and
    // what went wrong (empty when it succeeded).
    bool succeeded() const { return m_succeeded; }
    int statusCode() const { return m_statusCode; }
    QString transferError() const { return m_transferError; }

signals:
    void done(const QString &fileName, qint64 bytes, const QString &url);
    void error(const QString &message);

private:
    void finishTransfer();
    void cancelTransfer();

    QString m_url;
    QString m_fileName;
    QString m_userAgent;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    std::chrono::milliseconds m_readTimeout = TransferLimits::Silence;
    qsizetype m_maxBodySize = TransferLimits::MaxBodyBytes;
    bool m_succeeded = false;
    int m_statusCode = 0;
    QString m_transferError;

    std::shared_ptr<UrlGrabberTransfer> m_transfer;
    std::unique_ptr<QThread> m_thread;
};
