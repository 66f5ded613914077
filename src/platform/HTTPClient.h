#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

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

    HTTPClient();
    ~HTTPClient();
    HTTPClient(const HTTPClient &) = delete;
    HTTPClient &operator=(const HTTPClient &) = delete;

    // The CA bundle new clients use (empty: the system's). Tests only.
    static void SetDefaultCAFile(const QString &path);
    static QString DefaultCAFile();

    void SetCAFile(const QString &path) { m_caFile = path; }
    // Empty: libcurl's own rules (the proxy environment variables).
    void SetProxy(const QString &proxy) { m_proxy = proxy; }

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
    const QByteArray &Body() const { return m_body; }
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

    void *m_curl = nullptr;
    QList<QPair<QString, QString>> m_headers;
    QByteArray m_content;
    QString m_contentType;
    QString m_caFile;
    QString m_proxy;
    std::atomic<bool> m_cancel{false};
    std::function<bool()> m_cancelCheck;
    int m_status = 0;
    QByteArray m_body;
    int m_errorCode = 0;
    QString m_errorMessage;
};
