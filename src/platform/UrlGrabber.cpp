#include "platform/UrlGrabber.h"

#include "platform/CurlGlobal.h"

#include <QSaveFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <mutex>

// Everything the download thread uses. The thread gets its own reference, so it never reads
// the grabber, which may be destroyed before the thread has noticed the cancellation.
struct UrlGrabberTransfer
{
    // The request, copied at start.
    QByteArray url;
    QByteArray userAgent;
    QString fileName;
    long timeoutMs = 0;
    std::chrono::milliseconds readTimeout{0};
    qsizetype maxBodySize = 0;

    // Cancellation: the owner sets the flag and wakes the transfer loop out of its wait.
    // The mutex keeps the multi handle alive while the owner wakes it.
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    CURLM *multi = nullptr;

    // The outcome, written by the thread and read by the owner once the thread has finished.
    bool setUpFailed = false;
    QString message;
    bool succeeded = false;
    qint64 bytes = 0;
    int statusCode = 0;
    QString transferError;
};

namespace {

// What the callbacks of one transfer share, on the download thread.
struct Reception
{
    const UrlGrabberTransfer *transfer = nullptr;
    QByteArray body;
    bool waitingForData = false; // the request is out: the read time-out runs
    std::chrono::steady_clock::time_point lastData;
    // Why a callback ended the transfer: libcurl itself only reports that one did.
    enum class Stop { None, TooLarge, OutOfMemory, Silent };
    Stop stop = Stop::None;

    void dataArrived() { lastData = std::chrono::steady_clock::now(); }
};

// A return value other than the length given makes libcurl end the transfer with an error. No
// exception may leave these functions: libcurl's C code calls them.
size_t collectBody(char *data, size_t size, size_t count, void *userData) noexcept
{
    auto *reception = static_cast<Reception *>(userData);
    const size_t length = size * count;
    reception->dataArrived();
    const qsizetype cap = reception->transfer->maxBodySize;
    if (cap > 0 && length > size_t(cap - reception->body.size())) {
        reception->body = QByteArray();
        reception->stop = Reception::Stop::TooLarge;
        return 0;
    }
    try {
        reception->body.append(data, static_cast<qsizetype>(length));
    } catch (...) {
        reception->body = QByteArray();
        reception->stop = Reception::Stop::OutOfMemory;
        return 0;
    }
    return length;
}

size_t noteHeader(char *, size_t size, size_t count, void *userData) noexcept
{
    static_cast<Reception *>(userData)->dataArrived();
    return size * count;
}

int requestReady(void *userData, char *, char *, int, int) noexcept
{
    auto *reception = static_cast<Reception *>(userData);
    reception->waitingForData = true;
    reception->dataArrived();
    return CURL_PREREQFUNC_OK;
}

int watchSilence(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    auto *reception = static_cast<Reception *>(userData);
    const auto limit = reception->transfer->readTimeout;
    if (limit.count() <= 0 || !reception->waitingForData)
        return 0;
    if (std::chrono::steady_clock::now() - reception->lastData < limit)
        return 0;
    reception->stop = Reception::Stop::Silent;
    return 1;
}

// A failure of this kind means that no request went out at all, not that the server was
// unreachable or unhelpful: the caller learns of it through error() rather than done().
bool isSetUpFailure(CURLcode code)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_FAILED_INIT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_OUT_OF_MEMORY:
        return true;
    default:
        return false;
    }
}

QString describe(CURLcode code, const char *errorBuffer)
{
    if (errorBuffer[0] != '\0')
        return QString::fromUtf8(errorBuffer).trimmed();
    return QString::fromUtf8(curl_easy_strerror(code));
}

// Runs the transfer through a multi handle, whose wait the owner can interrupt with
// curl_multi_wakeup(), so that a cancellation takes effect at once, not at the next timer.
CURLcode perform(UrlGrabberTransfer &transfer, CURL *easy)
{
    CURLM *multi = curl_multi_init();
    if (!multi)
        return CURLE_FAILED_INIT;
    {
        std::lock_guard lock(transfer.mutex);
        transfer.multi = multi;
    }
    curl_multi_add_handle(multi, easy);

    CURLcode result = CURLE_OK;
    while (!transfer.cancelled) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            }
            break;
        }
        // The wait also ends at libcurl's own next deadline (the time-out included) and
        // when the owner calls curl_multi_wakeup().
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }

    curl_multi_remove_handle(multi, easy);
    {
        std::lock_guard lock(transfer.mutex);
        transfer.multi = nullptr;
    }
    curl_multi_cleanup(multi);
    return result;
}

struct EasyHandle
{
    CURL *handle = curl_easy_init();
    curl_slist *headers = nullptr;
    ~EasyHandle()
    {
        if (handle)
            curl_easy_cleanup(handle);
        curl_slist_free_all(headers);
    }
};

void runTransfer(UrlGrabberTransfer &transfer)
{
    ensureCurlInitialised();

    EasyHandle easy;
    if (!easy.handle) {
        transfer.setUpFailed = true;
        transfer.message
            = QObject::tr("The download of %1 could not be prepared.").arg(QString::fromUtf8(transfer.url));
        return;
    }

    // Ask every cache on the way for a fresh copy rather than a stored one.
    easy.headers = curl_slist_append(easy.headers, "Cache-Control: no-cache");
    easy.headers = curl_slist_append(easy.headers, "Pragma: no-cache");

    char errorBuffer[CURL_ERROR_SIZE] = {};
    Reception reception;
    reception.transfer = &transfer;

    CURL *h = easy.handle;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_USERAGENT, transfer.userAgent.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, transfer.timeoutMs);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reception);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, noteHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &reception);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, requestReady);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &reception);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watchSilence);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &reception);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    const CURLcode urlSet = curl_easy_setopt(h, CURLOPT_URL, transfer.url.constData());

    const CURLcode code = urlSet != CURLE_OK ? urlSet : perform(transfer, h);
    if (transfer.cancelled)
        return;

    if (isSetUpFailure(code)) {
        transfer.setUpFailed = true;
        transfer.message = QObject::tr("%1 cannot be downloaded: %2")
                               .arg(QString::fromUtf8(transfer.url), describe(code, errorBuffer));
        return;
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.statusCode = static_cast<int>(status);
    if (code != CURLE_OK) {
        switch (reception.stop) {
        case Reception::Stop::TooLarge:
            transfer.transferError = QStringLiteral("The answer is larger than %1 bytes").arg(transfer.maxBodySize);
            break;
        case Reception::Stop::OutOfMemory:
            transfer.transferError = QStringLiteral("Not enough memory for the answer");
            break;
        case Reception::Stop::Silent:
            transfer.transferError = QStringLiteral("No data for %1 ms").arg(transfer.readTimeout.count());
            break;
        case Reception::Stop::None:
            transfer.transferError = describe(code, errorBuffer);
            break;
        }
    }
    // Only a download that succeeded is written, and it replaces the file in one step through a
    // staged copy: a failed or cut-off transfer leaves no file, and never a broken one, behind,
    // and whatever stood there before stays as it was.
    if (code != CURLE_OK || status < 200 || status > 299) {
        if (code == CURLE_OK)
            transfer.transferError = QStringLiteral("HTTP status %1").arg(status);
        return;
    }
    const QByteArray &body = reception.body;
    QSaveFile file(transfer.fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        transfer.setUpFailed = true;
        transfer.message = QObject::tr("The file %1 cannot be written: %2").arg(transfer.fileName, file.errorString());
        return;
    }
    transfer.succeeded = true;
    transfer.bytes = body.size();
}

} // namespace

UrlGrabber::UrlGrabber(QObject *parent) : QObject(parent)
{ }

UrlGrabber::~UrlGrabber()
{
    cancelTransfer();
}

void UrlGrabber::setUrl(const QString &url)
{
    m_url = url;
}

void UrlGrabber::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

void UrlGrabber::setUserAgent(const QString &userAgent)
{
    m_userAgent = userAgent;
}

void UrlGrabber::setTimeout(std::chrono::milliseconds timeout)
{
    m_timeout = timeout;
}

bool UrlGrabber::isRunning() const
{
    return m_thread != nullptr;
}

void UrlGrabber::start()
{
    if (isRunning())
        return;

    QString problem;
    if (m_url.trimmed().isEmpty())
        problem = tr("No address was given to download.");
    else if (m_fileName.isEmpty())
        problem = tr("No file was given to save the download of %1 in.").arg(m_url);
    if (!problem.isEmpty()) {
        // Queued like every other outcome, so that the caller sees nothing before start() returns.
        QMetaObject::invokeMethod(
            this, [this, problem] { emit error(problem); }, Qt::QueuedConnection);
        return;
    }

    m_statusCode = 0;
    m_transferError.clear();
    m_succeeded = false;

    m_transfer = std::make_shared<UrlGrabberTransfer>();
    m_transfer->url = m_url.trimmed().toUtf8();
    m_transfer->userAgent = m_userAgent.toUtf8();
    m_transfer->fileName = m_fileName;
    m_transfer->timeoutMs = static_cast<long>(m_timeout.count());
    m_transfer->readTimeout = m_readTimeout;
    m_transfer->maxBodySize = m_maxBodySize;

    m_thread.reset(QThread::create([transfer = m_transfer] { runTransfer(*transfer); }));
    m_thread->setObjectName(QStringLiteral("UrlGrabber"));
    connect(m_thread.get(), &QThread::finished, this, &UrlGrabber::finishTransfer, Qt::QueuedConnection);
    m_thread->start();
}

void UrlGrabber::finishTransfer()
{
    if (!m_thread)
        return;
    m_thread->wait();
    m_thread.reset();
    const std::shared_ptr<UrlGrabberTransfer> transfer = std::move(m_transfer);

    m_statusCode = transfer->statusCode;
    m_transferError = transfer->transferError;
    m_succeeded = transfer->succeeded;
    // The receiver may destroy the grabber from its slot: nothing touches a member after this.
    if (transfer->setUpFailed)
        emit error(transfer->message);
    else
        emit done(transfer->fileName, transfer->bytes, QString::fromUtf8(transfer->url));
}

void UrlGrabber::cancelTransfer()
{
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_transfer->mutex);
        m_transfer->cancelled = true;
        if (m_transfer->multi)
            curl_multi_wakeup(m_transfer->multi);
    }
    m_thread->wait();
    m_thread.reset();
    m_transfer.reset();
}
