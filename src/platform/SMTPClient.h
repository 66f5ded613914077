#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

// One file attached to a message. The content is sent base64-encoded, in
// lines of 76 characters.
struct EmailAttachment {
    QString Name;                          // file name the recipient sees
    QString MIMEType = QStringLiteral("application/octet-stream");
    QByteArray Content;                    // the file's bytes, not encoded
};

// One outgoing message: plain text and attachments. Header values may not
// hold CR, LF or NUL (they would start new headers or SMTP commands);
// SMTPClient refuses a message that does.
struct EmailMessage {
    QStringList Recipients;
    QString FromAddress;
    QString Subject;
    QString BodyPlainText;
    std::vector<EmailAttachment> Attachments;

    void AddRecipient(const QString &address) { Recipients << address; }

    // The message as it goes over the wire (CR LF line ends, MIME multipart
    // when there are attachments), without the SMTP envelope.
    QByteArray MIMEText() const;
};

// Where and how to send. The password goes to libcurl's password option
// only: never into a URL, a log or a trace.
struct SMTPSettings {
    QString Address;         // host name or address of the server
    int Port = 0;            // 1-65535
    QString Username;        // also the envelope sender (MAIL FROM)
    QString Password;
    bool Secure = false;
    // The protocol choice of the designer's preferences: 3, 4, 5 ask for at
    // least TLS 1.0, 1.1, 1.2; any other value leaves libcurl's minimum.
    int ConnectionType = 0;
    // How long the server may leave a command unanswered, or a connection
    // without a byte moving, before the send is given up as lost. The QUIT
    // that follows may wait as long again: a silent server is given up
    // within a minute.
    int SilenceSeconds = 30;
};

// Sends mail over SMTP with libcurl, synchronously on the calling thread (run
// it on a worker; Cancel stops it from any thread).
//
// A connection is always upgraded with STARTTLS and the server's certificate
// verified (the system's CAs; a test may point HTTPClient::SetDefaultCAFile at
// its own). Plain SMTP is used only when the caller turns Secure off AND the
// host text is "localhost", an address in 127.0.0.0/8 or "::1": anywhere else
// the password would cross the network in the clear, so the upgrade is
// required regardless. The host is judged on its text because libcurl
// authenticates before anyone could look at the address it connected to.
class SMTPClient {
public:
    enum class Outcome { MessageSent, ServerError, Error, Cancelled };

    // Error codes of Outcome::Error besides libcurl's own.
    static constexpr int kErrorLost = 102;        // refused, lost or timed out
    static constexpr int kErrorUnresolved = 103;  // the host name did not resolve
    // A setting or message that may not be sent (CR/LF/NUL, a host that is no
    // host, no recipient): nothing went over the network. libcurl's
    // "malformed URL" code.
    static constexpr int kErrorRefusedInput = 3;

    struct Result {
        Outcome outcome = Outcome::Error;
        // ServerError: the server's reply code (400 and above). Error: see
        // above. Otherwise 0.
        int code = 0;
        // ServerError: the server's reply line with that code, without the code.
        QString text;
        // ServerError and Error: what the transfer said went wrong, in
        // libcurl's words (never the password).
        QString detail;
    };

    SMTPClient();
    ~SMTPClient();
    SMTPClient(const SMTPClient &) = delete;
    SMTPClient &operator=(const SMTPClient &) = delete;

    // Sends one message. MessageSent: the server accepted it.
    Result Send(const SMTPSettings &settings, const EmailMessage &message);

    // Thread-safe: the send under way (or the next one) ends as Cancelled.
    void Cancel() { m_cancel.store(true); }
    void ResetCancel() { m_cancel.store(false); }

    // ---- checks for the settings' texts ----
    // The port of a text holding a whole number 1-65535 (blanks around it
    // allowed), else 0.
    static int PortFromText(const QString &text);
    // The host text when it can name a server: not empty, no CR, LF, NUL,
    // blank, "/", "@", "?", "#" or "\\" (which would change the URL), and
    // accepted by libcurl's URL parser; "" otherwise.
    static QString CheckedHost(const QString &host);
    // The user name unless it holds CR, LF or NUL; "" otherwise.
    static QString CheckedUserName(const QString &userName);
    // False for an address holding CR, LF or NUL, or an empty one.
    static bool IsValidAddress(const QString &address);
    // "localhost", 127.0.0.0/8 in dotted form, or "::1" (letter case and
    // IPv6 brackets aside).
    static bool IsLoopbackHost(const QString &host);
    // 1, 3, 4 and 5: the protocol choices a secure connection may name.
    static bool IsAcceptedConnectionType(int connectionType);

    // Tests only: libcurl "name:port:address" entries that stand in for DNS.
    static void SetTestResolve(const QStringList &entries);

private:
    static int progressCallback(void *client, long long, long long, long long, long long);
    static size_t readCallback(char *buffer, size_t size, size_t count, void *client);
    static int debugCallback(void *handle, int type, char *data, size_t size, void *client);

    void *m_curl = nullptr;
    std::atomic<bool> m_cancel{false};
    QByteArray m_upload;
    qsizetype m_uploaded = 0;
    QByteArray m_pendingLine;  // incoming reply text not yet ended by a line end
    QString m_lastLine;        // the server's last refusal (code 400 and above)
    // When a byte last moved on the connection either way (a reply, a
    // command, message data, a TLS record), on a monotonic clock; the send
    // is given up once none has moved for m_silenceMs.
    qint64 m_lastActivityMs = 0;
    qint64 m_silenceMs = 0;
    bool m_stalled = false;
};
