/*
 * Runs blocking GET and POST requests through one libcurl easy handle that the client keeps for
 * its whole life. Setters only store values; the shared request routine clears the previous
 * result, resets the handle, applies the stored settings anew and then performs the transfer.
 * While it runs, libcurl calls back into static functions that receive the client as their user
 * pointer and fill its body and trace or abort the transfer. The outcome stays in the client's
 * fields until the next request, so callers read or take it before starting another. The default
 * CA path is shared by all clients and guarded by a mutex.
 */
#include "platform/HTTPClient.h"

#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace {

// Guards s_defaultCAFile, so one thread may change the default while another constructs a client.
QMutex s_defaultsLock;
QString s_defaultCAFile;

// Sets libcurl up once per process, however many threads construct clients at the same moment; it
// has to happen before the first easy handle is made.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Addresses are often joined from what a user typed (an account name with a
// blank, a rate with "%"), and libcurl refuses such a URL outright. The bytes
// no URL may hold go out percent-encoded, as a browser sends them; reserved
// characters keep their meaning and escapes already made stay as they are.
// The host is left alone: libcurl converts a host beyond ASCII itself.
QByteArray WireURL(const QString &url)
{
    const QByteArray bytes = url.toUtf8();
    const qsizetype scheme = bytes.indexOf("://");
    qsizetype from = 0;
    if (scheme >= 0) {
        from = bytes.size();
        for (qsizetype i = scheme + 3; i < bytes.size(); ++i) {
            if (bytes[i] == '/' || bytes[i] == '?' || bytes[i] == '#') {
                from = i;
                break;
            }
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    static const QByteArray unsafe("\"<>\\^`{|}");
    QByteArray out = bytes.left(from);
    out.reserve(bytes.size() + 16);
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const auto code = static_cast<unsigned char>(c);
        // A '%' counts as an existing escape only when two hex digits follow it. "%20" therefore
        // passes unchanged, while "50%" at the end becomes "50%25" and "%zz" becomes "%25zz". The
        // length test comes first to keep the two look-aheads inside the array.
        const bool escape = c == '%' && i + 2 < bytes.size() && IsHexDigit(bytes[i + 1]) && IsHexDigit(bytes[i + 2]);
        // Blanks, control bytes, DEL and bytes from 0x80 up fail the range test. A UTF-8 "é" (C3
        // A9) thus goes out as "%C3%A9", one escape per byte.
        if (code > 0x20 && code < 0x7F && !unsafe.contains(c) && (c != '%' || escape)) {
            out += c;
        } else {
            // The high four bits give the first digit and the low four the second: a blank, 0x20,
            // becomes "%20".
            out += '%';
            out += hex[code >> 4];
            out += hex[code & 0x0F];
        }
    }
    return out;
}

}  // namespace

// The default CA path is copied here, so a later SetDefaultCAFile does not reach clients that
// already exist. A handle that could not be created stays null and is reported by Perform.
HTTPClient::HTTPClient()
{
    GlobalInit();
    m_curl = curl_easy_init();
    m_caFile = DefaultCAFile();
}

HTTPClient::~HTTPClient()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

void HTTPClient::SetDefaultCAFile(const QString &path)
{
    QMutexLocker lock(&s_defaultsLock);
    s_defaultCAFile = path;
}

QString HTTPClient::DefaultCAFile()
{
    QMutexLocker lock(&s_defaultsLock);
    return s_defaultCAFile;
}

// Either argument at 0 or below switches off both halves, so (100, 0) stores 0 and 0. Perform
// relies on this, as it tests only the byte count.
void HTTPClient::SetLowSpeedLimit(int bytesPerSecond, int seconds)
{
    const bool off = bytesPerSecond <= 0 || seconds <= 0;
    m_lowSpeedBytes = off ? 0 : bytesPerSecond;
    m_lowSpeedSeconds = off ? 0 : seconds;
}

// Names compare without regard to case. Setting an existing name again replaces its value but
// keeps its place in the list and its first spelling.
void HTTPClient::SetRequestHeader(const QString &name, const QString &value)
{
    for (auto &header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    m_headers.append({name, value});
}

// The content stays stored after a request: each later Post sends it again until it is replaced,
// and Get ignores it.
void HTTPClient::SetRequestContent(const QByteArray &content, const QString &contentType)
{
    m_content = content;
    m_contentType = contentType;
}

bool HTTPClient::Get(const QString &url, int timeoutSeconds)
{
    return Perform(url, false, timeoutSeconds);
}

bool HTTPClient::Post(const QString &url, int timeoutSeconds)
{
    return Perform(url, true, timeoutSeconds);
}

// Libcurl uses one code for the total time-out, the connect time-out and the low-speed limit, so
// this does not tell them apart.
bool HTTPClient::TimedOut() const
{
    return m_errorCode == CURLE_OPERATION_TIMEDOUT;
}

// Also true when the request was cancelled before it started, since Perform stores the same code
// then.
bool HTTPClient::WasCancelled() const
{
    return m_errorCode == CURLE_ABORTED_BY_CALLBACK;
}

// Maps any request to 1 .. kMaxTimeout: 0 gives 60, 45 stays 45 and 500 gives 300.
int HTTPClient::EffectiveTimeout(int seconds)
{
    if (seconds <= 0)
        return kDefaultTimeout;
    return seconds > kMaxTimeout ? kMaxTimeout : seconds;
}

QString HTTPClient::RedactURL(const QString &url)
{
    QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        // Not a URL we can take apart: keep only what precedes a query.
        QString text = url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
        // Drops a user part in front of the host: "me@host/a?b=1" has already lost its query here
        // and ends as "host/a".
        const int at = text.indexOf(QLatin1Char('@'));
        if (at >= 0)
            text = text.mid(at + 1);
        return text;
    }
    return parsed.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Receives the body piece by piece and returns the number of bytes taken; any other number makes
// libcurl stop.
size_t HTTPClient::WriteCallback(char *data, size_t size, size_t count, void *client)
{
    auto *self = static_cast<HTTPClient *>(client);
    const size_t bytes = size * count;
    // Checked before appending, so the body never grows past the cap. A body of exactly m_maxBody
    // bytes passes. The sum is done in 64 bits.
    if (qint64(self->m_body.size()) + qint64(bytes) > self->m_maxBody) {
        self->m_bodyTooLarge = true;
        return 0;  // makes libcurl fail the transfer with a write error
    }
    if (!self->m_bodyReserved) {
        // Grow once to the announced size, so a large body is not copied
        // over and over as it arrives (and never held twice at the end).
        self->m_bodyReserved = true;
        // Stays at or below 0 when no length is known; then nothing is reserved and the body grows
        // as it arrives. A length above the cap reserves nothing either, so a peer cannot claim
        // memory by announcing it.
        curl_off_t announced = -1;
        curl_easy_getinfo(static_cast<CURL *>(self->m_curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                          &announced);
        if (announced > 0 && announced <= self->m_maxBody)
            self->m_body.reserve(qsizetype(announced));
    }
    self->m_body.append(data, qsizetype(bytes));
    return bytes;
}

// A result other than 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. The handler
// runs before the cancel tests, so a Cancel() made inside it takes effect in this same call.
// Libcurl passes the total first, the handler expects the received bytes first.
int HTTPClient::ProgressCallback(void *client, long long downloadTotal, long long downloadNow,
                                 long long, long long)
{
    auto *self = static_cast<HTTPClient *>(client);
    if (self->m_progressHandler)
        self->m_progressHandler(downloadNow, downloadTotal);
    if (self->m_cancel.load())
        return 1;
    if (self->m_cancelCheck && self->m_cancelCheck())
        return 1;
    return 0;
}

// Sorts libcurl's verbose output by type; only header blocks go through the credential filter in
// AppendTrace.
int HTTPClient::DebugCallback(void *, int type, char *data, size_t size, void *client)
{
    auto *self = static_cast<HTTPClient *>(client);
    switch (type) {
    case CURLINFO_TEXT:
        self->AppendTrace(data, size, false);
        break;
    case CURLINFO_HEADER_IN:
    case CURLINFO_HEADER_OUT:
        self->AppendTrace(data, size, true);
        break;
    default:
        break;  // bodies and TLS records stay out of the trace
    }
    return 0;
}

void HTTPClient::AppendTrace(const char *data, size_t size, bool headers)
{
    static const QByteArray cutMark = "[trace cut off]\n";
    // Once the limit is reached, later pieces are dropped before any work is done on them.
    if (m_trace.size() >= kMaxTrace)
        return;
    QByteArray text(data, qsizetype(size));
    if (headers) {
        // A request's headers arrive as one block; drop each line that
        // carries credentials, however it is spelled.
        QByteArray kept;
        for (QByteArray line : text.split('\n')) {
            // Trimming and lower-casing make " AUTHORIZATION : x" match as well.
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            if (name == "authorization" || name == "proxy-authorization")
                continue;
            kept += line + '\n';
        }
        // Splitting "A: 1\r\n" yields "A: 1\r" and an empty last part, and each gets a line feed
        // back. That is one more than the input had, so the last one goes.
        kept.chop(1);
        text = kept;
    }
    // With 4 bytes of room and 10 to add, 4 are kept and the mark follows. The mark lifts the
    // trace past kMaxTrace, which makes the test at the top refuse further text, so it is added
    // only once.
    if (m_trace.size() + text.size() > kMaxTrace) {
        text.truncate(kMaxTrace - m_trace.size());
        text += cutMark;
    }
    m_trace += text;
}

// Returns true for any completed exchange, a 404 included; callers judge the reply by Status().
bool HTTPClient::Perform(const QString &url, bool post, int timeoutSeconds)
{
    // All results are cleared before the early exits below, so a request that fails at once does
    // not show the previous reply. m_cancel is left as it is: a set flag stops every request until
    // ResetCancel().
    m_status = 0;
    m_redirectCount = 0;
    m_effectiveURL = url;
    m_body.clear();
    m_errorCode = 0;
    m_errorMessage.clear();
    m_trace.clear();
    m_bodyTooLarge = false;
    m_bodyReserved = false;

    auto *curl = static_cast<CURL *>(m_curl);
    if (!curl) {
        m_errorCode = CURLE_FAILED_INIT;
        m_errorMessage = QStringLiteral("Could not create an HTTP transfer");
        return false;
    }
    if (m_cancel.load() || (m_cancelCheck && m_cancelCheck())) {
        m_errorCode = CURLE_ABORTED_BY_CALLBACK;
        m_errorMessage = QStringLiteral("Cancelled");
        return false;
    }

    // Puts every option back to its default, so nothing set for the last request (a POST body, a
    // proxy) leaks into this one. Open connections survive a reset and can be reused. All options
    // must be set after it.
    curl_easy_reset(curl);
    const QByteArray urlBytes = WireURL(url);
    // Taken from the starting address; it decides both the redirect rule below and the wording of
    // a refused redirect.
    const bool secure = url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    const QByteArray protocols = m_protocols.isEmpty() ? QByteArray("http,https") : m_protocols.toLatin1();
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols.constData());
    // Once encrypted, stay encrypted: no redirect may downgrade to http.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : protocols.constData());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(m_maxRedirects));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for time-outs, which would be unsuitable in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    const long timeout = EffectiveTimeout(timeoutSeconds);
    // 0 means no limit on the whole transfer. The connect limit below still applies then, and
    // falls back to the request's time-out when none was set.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, m_totalTimeout ? timeout : 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                     m_connectTimeout > 0 ? long(EffectiveTimeout(m_connectTimeout)) : timeout);
    if (m_lowSpeedBytes > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_lowSpeedBytes);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_lowSpeedSeconds);
    }
    if (m_traceEnabled) {
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &HTTPClient::DebugCallback);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HTTPClient::WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // Libcurl calls the progress function only when this is 0, and without those calls a running
    // transfer could not be cancelled.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HTTPClient::ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");

    QByteArray caFile;
    if (!m_caFile.isEmpty()) {
        caFile = m_caFile.toLocal8Bit();
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    }
    QByteArray proxy;
    // A named proxy comes first, then the direct connection; with neither, the option is left
    // unset and libcurl follows the environment.
    if (!m_proxy.isEmpty()) {
        proxy = m_proxy.toUtf8();
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
    } else if (m_noProxy) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");  // overrides the proxy variables
    }

    bool haveContentType = false;
    curl_slist *headers = nullptr;
    for (const auto &header : m_headers) {
        // A header line may not smuggle further lines into the request.
        if (header.first.contains(QLatin1Char('\r')) || header.first.contains(QLatin1Char('\n'))
            || header.second.contains(QLatin1Char('\r')) || header.second.contains(QLatin1Char('\n')))
            continue;
        if (header.first.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            haveContentType = true;
        const QByteArray line = header.first.toUtf8() + ": " + header.second.toUtf8();
        headers = curl_slist_append(headers, line.constData());
    }
    if (post) {
        // A Content-Type set through SetRequestHeader wins over the one given with the content, so
        // only one goes out.
        if (!haveContentType && !m_contentType.isEmpty()) {
            const QByteArray line = "Content-Type: " + m_contentType.toUtf8();
            headers = curl_slist_append(headers, line.constData());
        }
        // No "Expect: 100-continue" round trip; peers differ in handling it.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The explicit size lets the content hold zero bytes, where libcurl would otherwise
        // measure it as a C string. Libcurl does not copy what POSTFIELDS points at, so m_content
        // must stay unchanged until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_content.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_content.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode rc = curl_easy_perform(curl);
    // Read after failures too: a reply cut at the size cap can leave status 200 although the
    // request failed.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    m_status = int(status);
    long redirects = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
    m_redirectCount = int(redirects);
    const char *effective = nullptr;
    // The string belongs to the handle, hence the copy. Without a redirect, m_effectiveURL keeps
    // the address as the caller wrote it, not its encoded form.
    if (redirects > 0 && curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        m_effectiveURL = QString::fromUtf8(effective);
    // The handle used the list without copying it, so it can be freed only once the transfer is
    // over.
    curl_slist_free_all(headers);
    // The buffer lives on this stack frame while the handle lives on; it is detached so that
    // libcurl cannot write to it after the return.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    if (rc != CURLE_OK) {
        m_errorCode = int(rc);
        // The flag separates the size cap from other write errors. The general texts come last,
        // libcurl's detailed message before the fixed one for the code.
        if (rc == CURLE_WRITE_ERROR && m_bodyTooLarge)
            m_errorMessage = QStringLiteral("Reply too large");
        else if (rc == CURLE_ABORTED_BY_CALLBACK)
            m_errorMessage = QStringLiteral("Cancelled");
        else if (rc == CURLE_UNSUPPORTED_PROTOCOL && m_redirectCount > 0)
            // libcurl's words ("not supported or disabled in libcurl") blame
            // the build; it is this client that would not follow.
            m_errorMessage = secure && m_effectiveURL.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
                ? QStringLiteral("Refused a redirect from https to unencrypted http (%1)")
                      .arg(RedactURL(m_effectiveURL))
                : QStringLiteral("Refused a redirect to a protocol that is not allowed (%1)")
                      .arg(RedactURL(m_effectiveURL));
        else if (errorBuffer[0])
            m_errorMessage = QString::fromUtf8(errorBuffer);
        else
            m_errorMessage = QString::fromUtf8(curl_easy_strerror(rc));
        // What arrived before the failure is no reply: a reply cut at the
        // size cap or by a time-out must not be taken for the whole answer.
        m_body.clear();
        return false;
    }
    return true;
}
