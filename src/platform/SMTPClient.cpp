/*
 * Sends one mail over SMTP through a libcurl easy handle and turns the outcome into a Result. Send
 * first checks every text that could end up in a command, header or URL, then builds the whole
 * MIME message in memory and runs a blocking transfer. During that transfer libcurl calls back
 * into the object: one callback feeds the message out, one watches for cancelling and silence, and
 * one records activity and the server's refusals. These share plain members that Send resets
 * before each transfer, so one object carries one Send at a time; only the cancel flag is atomic.
 */
#include "platform/SMTPClient.h"

#include "platform/HTTPClient.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QUuid>

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Guards g_testResolve, which is shared by all clients: SetTestResolve may replace it on one
// thread while Send reads it on another.
QMutex g_resolveMutex;
QStringList g_testResolve;

// A steady clock, so that a change of the system time in mid-transfer can neither fake a silence
// nor hide one.
qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool hasLineBreakOrNul(const QString &text)
{
    for (QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return true;
    return false;
}

bool isPrintableAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Base64 in lines of 76 characters, each ended by CR LF, the last one too. 100 bytes encode to 136
// characters, giving lines of 76 and 60. Empty input gives no line at all.
QByteArray base64Lines(const QByteArray &bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    // Room for the text, a line end per full line and one more for a short last line: 136 + 2 + 2
    // = 140 bytes in the example above, so appending does not reallocate.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        out += encoded.mid(at, 76);
        out += "\r\n";
    }
    return out;
}

// A header text in RFC 2047 encoded words when it is not plain ASCII, each
// word short enough for a header line.
QByteArray headerText(const QString &text)
{
    if (isPrintableAscii(text))
        return text.toLatin1();
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    qsizetype at = 0;
    while (at < utf8.size()) {
        // 45 bytes become 60 base64 characters, 72 with the 12 characters of framing, within the
        // 75 that RFC 2047 allows a word. Backing off a split sequence takes at most three bytes,
        // so each turn of the loop still advances.
        qsizetype len = qMin<qsizetype>(45, utf8.size() - at);
        // Never split a UTF-8 sequence between two words.
        while (at + len < utf8.size() && (uchar(utf8[at + len]) & 0xC0) == 0x80)
            --len;
        // A line end followed by a space folds the header: the next word continues it instead of
        // starting a new one.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(at, len).toBase64() + "?=";
        at += len;
    }
    return out;
}

// A MIME quoted string: a quote or backslash gets a backslash before it, so a"b becomes "a\"b" and
// cannot end the parameter early. Line breaks are not handled here; Send refuses names that hold
// them.
QByteArray quoted(const QString &text)
{
    QByteArray out = "\"";
    for (char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The text part's headers, blank line and content. The result ends with a line end in both
// encodings, which MIMEText relies on: the boundary that follows must start its own line.
QByteArray bodyPart(const QString &body)
{
    QString text = body;
    // CR LF has to be replaced before the lone CR, otherwise each CR LF would turn into two line
    // breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool plain = true;
    // One unsuitable line puts the whole body into base64: a character outside printable ASCII
    // (tabs aside), or more than 900 characters, since base64 wraps its output into short lines
    // whatever the input.
    for (const QString &line : lines)
        if (line.size() > 900 || !isPrintableAscii(QString(line).remove(QLatin1Char('\t'))))
            plain = false;
    QByteArray out = "Content-Type: text/plain; charset=UTF-8\r\n";
    if (plain)
        return out + "Content-Transfer-Encoding: 7bit\r\n\r\n" + lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
    return out + "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(text.toUtf8());
}

// Owns a libcurl URL handle for one scope. curl_url gives null when out of memory, so users test
// the handle before setting parts.
struct CurlURL {
    CURLU *handle = curl_url();
    ~CurlURL() { curl_url_cleanup(handle); }
};

struct CurlList {
    curl_slist *list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
    bool append(const QByteArray &text)
    {
        // On failure libcurl returns null and leaves the old list as it was. Keeping the result
        // apart until it is tested means the destructor can still free the entries added so far.
        curl_slist *next = curl_slist_append(list, text.constData());
        if (!next)
            return false;
        list = next;
        return true;
    }
};

// The URL host form of a host text: IPv6 addresses in brackets.
QString urlHost(const QString &host)
{
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        return QLatin1Char('[') + host + QLatin1Char(']');
    return host;
}

}  // namespace

// Date, Message-ID and boundary are made afresh on each call, so two calls on the same message
// give different bytes. Without attachments the text part's own headers directly continue the
// message headers.
QByteArray EmailMessage::MIMEText() const
{
    QByteArray out;
    out += "From: " + headerText(FromAddress) + "\r\n";
    out += "To: " + headerText(Recipients.join(QStringLiteral(", "))) + "\r\n";
    out += "Subject: " + headerText(Subject) + "\r\n";
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@tbDuzuzaririr>\r\n";
    out += "MIME-Version: 1.0\r\n";
    if (Attachments.empty())
        return out + bodyPart(BodyPlainText);
    // Base64 contains no underscore, so this marker cannot turn up in an encoded part; in a 7bit
    // body the random part guards against a clash.
    const QByteArray boundary = "=_tb_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + bodyPart(BodyPlainText);
    for (const EmailAttachment &a : Attachments) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + a.MIMEType.toLatin1() + "; name=" + quoted(a.Name) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; filename=" + quoted(a.Name) + "\r\n\r\n";
        out += base64Lines(a.Content);
    }
    // The two dashes after the boundary mark the end of the multipart; without them a reader would
    // take the message as cut short.
    return out + "--" + boundary + "--\r\n";
}

SMTPClient::SMTPClient()
{
    // libcurl's global set-up has to come before the first handle and must not race, so the first
    // client in the process does it once for all. If no handle can be made, m_curl stays null and
    // Send answers with kErrorRefusedInput.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl = curl_easy_init();
}

SMTPClient::~SMTPClient()
{
    curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

void SMTPClient::SetTestResolve(const QStringList &entries)
{
    QMutexLocker lock(&g_resolveMutex);
    g_testResolve = entries;
}

int SMTPClient::PortFromText(const QString &text)
{
    const QString t = text.trimmed();
    // Five digits at most keep toInt far from overflow. Leading zeros count towards the five:
    // "00025" gives 25, "000025" gives 0.
    if (t.isEmpty() || t.size() > 5)
        return 0;
    // Digits only, so signs are refused: "+25" gives 0. "65536" passes here and fails the range
    // test below.
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    const int port = t.toInt();
    return port >= 1 && port <= 65535 ? port : 0;
}

// Returns the host unchanged or an empty string. Beyond the character checks it does a round trip:
// build a URL from the host, parse that URL afresh, and compare the host found with the one put
// in.
QString SMTPClient::CheckedHost(const QString &host)
{
    if (host.isEmpty() || hasLineBreakOrNul(host))
        return QString();
    for (QChar c : host)
        if (c.isSpace() || QStringLiteral("/@?#\\").contains(c))
            return QString();
    CurlURL url;
    if (!url.handle)
        return QString();
    if (curl_url_set(url.handle, CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK
        || curl_url_set(url.handle, CURLUPART_HOST, urlHost(host).toUtf8().constData(), 0) != CURLUE_OK)
        return QString();
    // Read back: the parser must see exactly one host and nothing else.
    char *full = nullptr;
    if (curl_url_get(url.handle, CURLUPART_URL, &full, 0) != CURLUE_OK)
        return QString();
    CurlURL check;
    const bool ok = check.handle && curl_url_set(check.handle, CURLUPART_URL, full, 0) == CURLUE_OK;
    curl_free(full);
    char *parsed = nullptr;
    if (!ok || curl_url_get(check.handle, CURLUPART_HOST, &parsed, 0) != CURLUE_OK)
        return QString();
    // A host that the parser reads as something else, or rewrites to another spelling, is refused.
    // Send and IsLoopbackHost therefore judge the same text that libcurl will connect to. Letter
    // case is ignored.
    const bool same = QString::fromUtf8(parsed).compare(urlHost(host), Qt::CaseInsensitive) == 0;
    curl_free(parsed);
    return same ? host : QString();
}

QString SMTPClient::CheckedUserName(const QString &userName)
{
    return hasLineBreakOrNul(userName) ? QString() : userName;
}

bool SMTPClient::IsValidAddress(const QString &address)
{
    return !address.isEmpty() && !hasLineBreakOrNul(address);
}

bool SMTPClient::IsLoopbackHost(const QString &host)
{
    QString h = host;
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || h == QLatin1String("::1"))
        return true;
    const QStringList parts = h.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (p.toInt() > 255)
            return false;
    }
    return parts[0].toInt() == 127;
}

bool SMTPClient::IsAcceptedConnectionType(int connectionType)
{
    return connectionType == 1 || connectionType == 3 || connectionType == 4 || connectionType == 5;
}

// libcurl calls this regularly during a transfer, also while no data moves, on the thread that
// runs Send. A non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK; m_stalled then
// tells Send that silence was the cause and not Cancel.
int SMTPClient::progressCallback(void *client, long long, long long, long long, long long)
{
    auto *self = static_cast<SMTPClient *>(client);
    if (self->m_cancel.load())
        return 1;
    if (self->m_silenceMs > 0 && monotonicMs() - self->m_lastActivityMs > self->m_silenceMs) {
        self->m_stalled = true;
        return 1;
    }
    return 0;
}

// Hands libcurl the next piece of m_upload, at most as much as its buffer holds. Once everything
// is sent n is 0, and returning 0 is what tells libcurl that the message is complete.
size_t SMTPClient::readCallback(char *buffer, size_t size, size_t count, void *client)
{
    auto *self = static_cast<SMTPClient *>(client);
    const qsizetype room = qsizetype(size * count);
    const qsizetype n = qMin(room, self->m_upload.size() - self->m_uploaded);
    if (n > 0)
        std::memcpy(buffer, self->m_upload.constData() + self->m_uploaded, size_t(n));
    self->m_uploaded += n;
    return size_t(n);
}

// Only the server's replies are kept: what we send includes AUTH, which
// carries the password.
int SMTPClient::debugCallback(void *, int type, char *data, size_t size, void *client)
{
    auto *self = static_cast<SMTPClient *>(client);
    // Everything but libcurl's own remarks went over the connection.
    if (type != CURLINFO_TEXT)
        self->m_lastActivityMs = monotonicMs();
    if (type != CURLINFO_HEADER_IN)
        return 0;
    // A reply may arrive in pieces or several lines at once, so bytes gather here until a line end
    // shows up; an unfinished rest waits for the next call.
    self->m_pendingLine.append(data, qsizetype(size));
    qsizetype end;
    while ((end = self->m_pendingLine.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(self->m_pendingLine.left(end)).trimmed();
        self->m_pendingLine.remove(0, end + 1);
        // A refusal is followed by our QUIT and the server's goodbye: keep
        // the last refusal, which is what the reply code speaks of.
        if (line.size() >= 3 && line.left(3).toInt() >= 400)
            self->m_lastLine = line;
    }
    return 0;
}

SMTPClient::Result SMTPClient::Send(const SMTPSettings &settings, const EmailMessage &message)
{
    Result result;
    CURL *curl = static_cast<CURL *>(m_curl);
    // Every text is checked before anything is built from it. CheckedUserName gives back its input
    // only when it is acceptable, hence the comparison; an empty user name passes and means a send
    // without login.
    const QString host = CheckedHost(settings.Address);
    bool acceptable = curl && !host.isEmpty() && settings.Port >= 1 && settings.Port <= 65535
                      && CheckedUserName(settings.Username) == settings.Username
                      && !hasLineBreakOrNul(message.FromAddress) && !message.Recipients.isEmpty()
                      && !hasLineBreakOrNul(message.Subject);
    for (const QString &r : message.Recipients)
        acceptable = acceptable && IsValidAddress(r);
    for (const EmailAttachment &a : message.Attachments)
        acceptable = acceptable && !hasLineBreakOrNul(a.Name) && !hasLineBreakOrNul(a.MIMEType);
    if (!acceptable) {
        result.code = kErrorRefusedInput;
        return result;
    }

    CurlURL url;
    if (!url.handle || curl_url_set(url.handle, CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK
        || curl_url_set(url.handle, CURLUPART_HOST, urlHost(host).toUtf8().constData(), 0) != CURLUE_OK
        || curl_url_set(url.handle, CURLUPART_PORT, QByteArray::number(settings.Port).constData(), 0) != CURLUE_OK) {
        result.code = kErrorRefusedInput;
        return result;
    }
    CurlList recipients;
    for (const QString &r : message.Recipients)
        if (!recipients.append(r.toUtf8())) {
            result.code = CURLE_OUT_OF_MEMORY;
            return result;
        }
    CurlList resolve;
    {
        // The entries are copied into a list of this call, so the lock is not held during the
        // transfer.
        QMutexLocker lock(&g_resolveMutex);
        for (const QString &entry : g_testResolve)
            resolve.append(entry.toUtf8());
    }

    m_upload = message.MIMEText();
    m_uploaded = 0;
    m_pendingLine.clear();
    m_lastLine.clear();
    const QByteArray user = settings.Username.toUtf8();
    const QByteArray password = settings.Password.toUtf8();
    const QByteArray from = settings.Username.toUtf8();
    const QByteArray caFile = QFile::encodeName(HTTPClient::DefaultCAFile());

    // The handle is reused between sends; starting from defaults keeps one send's options, such as
    // a login or a TLS minimum, out of the next.
    curl_easy_reset(curl);
    // libcurl keeps pointers to the URL handle, both lists and the error buffer instead of copying
    // them. All are locals of this function, so they outlive the transfer, and the reset after it
    // drops the pointers before they go.
    curl_easy_setopt(curl, CURLOPT_CURLU, url.handle);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Both conditions must hold. With Secure off and a remote host, CURLUSESSL_ALL still applies,
    // and the transfer fails if the server does not offer the upgrade.
    const bool plainAllowed = !settings.Secure && IsLoopbackHost(host);
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(plainAllowed ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    switch (settings.ConnectionType) {
    case 3: curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_0)); break;
    case 4: curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_1)); break;
    case 5: curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2)); break;
    default: break;
    }
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // The envelope sender is the account name; FromAddress appears only in the message's From
    // header.
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.list);
    if (resolve.list)
        curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve.list);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &SMTPClient::readCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, this);
    // A server that stops answering counts as a lost connection. libcurl
    // waits two minutes for each reply of its own accord: a server silent
    // after MAIL held a send for three minutes before it was given up.
    // libcurl's connect time-out also bounds the whole login (greeting,
    // EHLO, STARTTLS, AUTH), so a server that pauses before each reply (a
    // greeting delay, a tarpit) lost the send although it answered every
    // command in time: the silence is watched here instead, on every byte
    // either way, the connect itself included.
    const long silence = qMax(1, settings.SilenceSeconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, silence);
    m_silenceMs = qint64(silence) * 1000;
    m_lastActivityMs = monotonicMs();
    m_stalled = false;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &SMTPClient::progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // Verbose mode prints nothing here, because the debug function takes its output; without it
    // libcurl would not call that function, and both the silence watch and m_lastLine would go
    // without data.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &SMTPClient::debugCallback);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);

    const CURLcode rc = curl_easy_perform(curl);
    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    // Nothing of the request outlives it: the handle keeps no password.
    curl_easy_reset(curl);
    m_upload.clear();

    // Success is tested first: a Cancel that comes after the server accepted the message does not
    // hide that it was sent. Send does not clear the cancel flag, so later sends are stopped too
    // until ResetCancel.
    if (rc == CURLE_OK) {
        result.outcome = Outcome::MessageSent;
        return result;
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK && m_cancel.load()) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK && m_stalled) {
        result.code = kErrorLost;
        result.detail
            = QStringLiteral("timeout: nothing moved on the connection for %1 seconds").arg(silence);
        return result;
    }
    // The code alone tells the user nothing; libcurl's own words say what
    // failed (refused, timed out, the certificate, ...). They may quote what
    // the server sent, which never holds the password unless the server
    // echoed it.
    result.detail = QString::fromUtf8(errorText).trimmed();
    if (result.detail.isEmpty())
        result.detail = QString::fromUtf8(curl_easy_strerror(rc));
    // The password is masked before the detail leaves this function. An empty one is skipped, as
    // replacing an empty text would put the mark between all characters.
    if (!settings.Password.isEmpty())
        result.detail.replace(settings.Password, QStringLiteral("…"));
    // A refusal by the server takes precedence over libcurl's own code, which would only say which
    // step failed. With no reply at all the code is 0 and the switch below decides.
    if (reply >= 400) {
        result.outcome = Outcome::ServerError;
        result.code = int(reply);
        QString text = m_lastLine;
        const QString code = QString::number(reply);
        // "550 No such user" becomes "No such user"; a dash after the code, as in a multi-line
        // reply, goes as well. A line with a different code is kept whole.
        if (text.startsWith(code)) {
            text.remove(0, code.size());
            if (text.startsWith(QLatin1Char(' ')) || text.startsWith(QLatin1Char('-')))
                text.remove(0, 1);
        }
        result.text = text;
        return result;
    }
    // Failures to connect and broken connections share kErrorLost, the same code as a silence
    // found by progressCallback. Any code not named here is passed on as libcurl's own number.
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST: result.code = kErrorUnresolved; break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: result.code = kErrorLost; break;
    default: result.code = int(rc); break;
    }
    return result;
}
