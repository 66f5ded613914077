#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <utility>

// One HTTP(S) transfer at a time over libcurl, synchronous on the calling
// thread. Peer verification is always on; a test points the client at the CA
// file of its own loopback server. A redirect from https to plain http is
// refused, since a request that started encrypted may carry credentials.
class HTTPClient {
public:
    // Seconds used when a caller passes 0 or less (libcurl would wait for
    // ever), and the longest wait any caller may ask for.
    static constexpr int kDefaultTimeout = 60;
    static constexpr int kMaxTimeout = 300;
    static constexpr int kMaxRedirects = 5;
    // The largest reply body kept when a caller sets no cap of its own: a
    // peer must not be able to exhaust our memory.
    static constexpr qint64 kDefaultMaxBody = 64 * 1024 * 1024;
    // The trace keeps at most this much; a longer one ends with a cut mark.
    static constexpr qsizetype kMaxTrace = 256 * 1024;

    // Called on the transfer's own thread with the bytes received so far and
    // the number announced (0 while unknown); it must be quick.
    using ProgressHandler = std::function<void(qint64 received, qint64 expected)>;

    HTTPClient();
    ~HTTPClient();
    HTTPClient(const HTTPClient &) = delete;
    HTTPClient &operator=(const HTTPClient &) = delete;

    // The CA bundle new clients use (empty: the system's). Tests only.
    static void SetDefaultCAFile(const QString &path);
    static QString DefaultCAFile();

    void SetCAFile(const QString &path) { m_caFile = path; }
    // Empty: libcurl's own rules (the proxy environment variables).
    void SetProxy(const QString &proxy) { m_proxy = proxy; m_noProxy = false; }
    // A direct connection whatever the environment says.
    void SetNoProxy() { m_proxy.clear(); m_noProxy = true; }

    // Settings that hold for every later request of this client. Their
    // defaults keep the behaviour callers have always had.
    //
    // Protocols the request and its redirects may use, in libcurl's spelling
    // ("https", "http,https"). Empty: http and https. Whatever is allowed, a
    // request that starts on https never follows a redirect to plain http.
    // A URL or redirect outside the list fails with result 1.
    void SetAllowedProtocols(const QString &protocols) { m_protocols = protocols; }
    void SetMaxRedirects(int count) { m_maxRedirects = count < 0 ? 0 : count; }
    // Seconds to establish the connection; 0: the request's time-out.
    void SetConnectTimeout(int seconds) { m_connectTimeout = seconds < 0 ? 0 : seconds; }
    // false: the request's time-out does not bound the whole transfer (a large
    // download on a slow line may take as long as it keeps moving); only the
    // connect time-out and the low-speed limit apply.
    void SetTotalTimeout(bool enabled) { m_totalTimeout = enabled; }
    // The transfer fails with result 28 when fewer than bytesPerSecond arrive
    // for `seconds` in a row. 0: no such limit.
    void SetLowSpeedLimit(int bytesPerSecond, int seconds);
    // The most body bytes kept; one more fails the transfer (result 23,
    // BodyTooLarge()). Negative: kDefaultMaxBody.
    void SetMaxBodySize(qint64 bytes) { m_maxBody = bytes < 0 ? kDefaultMaxBody : bytes; }
    qint64 MaxBodySize() const { return m_maxBody; }
    void SetProgressHandler(ProgressHandler handler) { m_progressHandler = std::move(handler); }
    // Collects libcurl's verbose text and the header lines of each request and
    // reply, for a diagnostic log. Bodies never reach it, nor do the lines
    // that carry credentials (Authorization, Proxy-Authorization).
    void SetTraceEnabled(bool enabled) { m_traceEnabled = enabled; }

    void ClearRequestHeaders() { m_headers.clear(); }
    void SetRequestHeader(const QString &name, const QString &value);
    void SetRequestContent(const QByteArray &content, const QString &contentType);

    // Both return true when a reply arrived, whatever its status.
    bool Get(const QString &url, int timeoutSeconds);
    bool Post(const QString &url, int timeoutSeconds);

    // Thread-safe: aborts the transfer under way (or the next one) as soon
    // as libcurl reports progress.
    void Cancel() { m_cancel.store(true); }
    void ResetCancel() { m_cancel.store(false); }
    bool Cancelled() const { return m_cancel.load(); }
    // Asked during a transfer as well; true aborts it (a run's cancel flag).
    void SetCancelCheck(std::function<bool()> check) { m_cancelCheck = std::move(check); }

    int Status() const { return m_status; }            // HTTP status, 0 when none
    // How many redirects the last request followed, and the address its last
    // hop went to (the request's own when none).
    int RedirectCount() const { return m_redirectCount; }
    const QString &EffectiveURL() const { return m_effectiveURL; }
    const QByteArray &Body() const { return m_body; }
    // Hands the body over without copying it; Body() is empty afterwards.
    QByteArray TakeBody() { return std::exchange(m_body, QByteArray()); }
    // The reply passed the body cap and the transfer was cut off.
    bool BodyTooLarge() const { return m_bodyTooLarge; }
    // The trace of the last request (empty unless enabled).
    const QByteArray &Trace() const { return m_trace; }
    bool Failed() const { return m_errorCode != 0; }  // transport failure
    int ErrorCode() const { return m_errorCode; }      // CURLcode, 0 when none
    const QString &ErrorMessage() const { return m_errorMessage; }
    bool TimedOut() const;
    bool WasCancelled() const;

    static int EffectiveTimeout(int seconds);
    // The URL without user name, password, query and fragment, for logs.
    static QString RedactURL(const QString &url);

private:
    bool Perform(const QString &url, bool post, int timeoutSeconds);
    static int ProgressCallback(void *client, long long, long long, long long, long long);
    static size_t WriteCallback(char *data, size_t size, size_t count, void *client);
    static int DebugCallback(void *handle, int type, char *data, size_t size, void *client);
    void AppendTrace(const char *data, size_t size, bool headers);

    void *m_curl = nullptr;
    QList<QPair<QString, QString>> m_headers;
    QByteArray m_content;
    QString m_contentType;
    QString m_caFile;
    QString m_proxy;
    bool m_noProxy = false;
    QString m_protocols;
    int m_maxRedirects = kMaxRedirects;
    int m_connectTimeout = 0;
    bool m_totalTimeout = true;
    long m_lowSpeedBytes = 0;
    long m_lowSpeedSeconds = 0;
    qint64 m_maxBody = kDefaultMaxBody;
    ProgressHandler m_progressHandler;
    bool m_traceEnabled = false;
    QByteArray m_trace;
    bool m_bodyTooLarge = false;
    bool m_bodyReserved = false;
    std::atomic<bool> m_cancel{false};
    std::function<bool()> m_cancelCheck;
    int m_status = 0;
    int m_redirectCount = 0;
    QString m_effectiveURL;
    QByteArray m_body;
    int m_errorCode = 0;
    QString m_errorMessage;
};
