#pragma once

#include "platform/HttpClient.h"
#include "platform/HttpSettings.h"

#include <atomic>
#include <chrono>
#include <curl/curl.h>

// One libcurl handle set up to make requests as HttpSettings say, with the callbacks that keep a
// request within its limits. It only prepares a request and reads its end: whoever owns it runs
// the transfer itself, alone (HttpClient) or beside others (HttpFetchPool). A part of the
// platform's HTTP code, not meant for use elsewhere.
//
// Threads: used by one thread at a time; the libcurl callbacks run on the thread that drives the
// transfer.
class HttpTransfer
{
public:
    explicit HttpTransfer(const HttpSettings &settings);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer &) = delete;
    HttpTransfer &operator=(const HttpTransfer &) = delete;

    CURL *handle() const { return m_handle; }

    // Takes settings for the next request.
    void apply(const HttpSettings &settings);
    const HttpSettings &settings() const { return m_settings; }
    void setCancelFlag(const std::atomic<bool> *flag) { m_cancelFlag = flag; }

    // Sets the handle up for a GET of the address. Throws HttpError (BadAddress) when the address
    // cannot be parsed.
    void prepare(const QString &url);
    // The request's end as libcurl gave it: the final response, or HttpError saying what went wrong.
    HttpResponse finish(CURLcode code);

private:
    // Why a callback stopped the transfer: libcurl itself only reports that one did.
    enum class Stop { None, ReadTimeout, TooLarge, OutOfMemory, Cancelled, Cut };

    template <typename T> void setOption(CURLoption option, T value);
    void rebuildHeaders();
    void dataArrived() { m_lastData = std::chrono::steady_clock::now(); }

    static size_t onBody(char *data, size_t size, size_t count, void *self) noexcept;
    static size_t onHeader(char *line, size_t size, size_t count, void *self) noexcept;
    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept;
    static curl_socket_t onOpenSocket(void *self, curlsocktype purpose, curl_sockaddr *address) noexcept;
    static int onRequestReady(void *self, char *, char *, int, int) noexcept;

    CURL *m_handle = nullptr;
    curl_slist *m_headers = nullptr;
    char m_errorText[CURL_ERROR_SIZE] = {};
    HttpSettings m_settings;
    const std::atomic<bool> *m_cancelFlag = nullptr;

    // The request in progress, touched by the callbacks.
    QByteArray m_url; // as sent
    QByteArray m_body;
    QList<HttpHeader> m_responseHeaders; // of the answer being received
    qsizetype m_headerBytes = 0;
    bool m_waitingForData = false; // the request is out and its answer is awaited
    Stop m_stop = Stop::None;
    std::chrono::steady_clock::time_point m_lastData;
};
