/*
 * Sends small report mails with SMTPClient to an SMTPTestServer on the loopback and compares the
 * client's result with what the server noted. Most tests build server options from ServerKind
 * flags, start the server, take its port into the settings and then call Send(). The server's
 * event list shows how far the dialogue came, and its stored message shows what arrived. The CA
 * file and the test resolver are shared by the whole process, so they are set before a send and
 * cleared after each fixture test. The last test calls the static text checks without a server.
 */
#include "platform/HTTPClient.h"
#include "platform/SMTPClient.h"
#include "platform/SMTPTestServer.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Serves as both login name and sender address, so it is expected in the MAIL event and in the
// From header.
const QString kUser = QStringLiteral("reports@example.com");
// An unusual text, so that finding it in the error output, the server's files or an error detail
// can only mean that it leaked.
const QString kPassword = QStringLiteral("s3cret-Pa55word");

// A one-page PDF made here, so that the test can read back what arrived.
QByteArray onePagePDF()
{
    const QString path = TestEnvironment::NewFolder(QStringLiteral("pdf")) + QStringLiteral("/in.pdf");
    {
        // The painter and then the writer are destroyed at the end of this block, which completes
        // the file before it is read below.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        p.drawText(100, 100, QStringLiteral("Week report"));
    }
    QFile f(path);
    // An unreadable file gives empty bytes, which the caller notices by the missing %PDF mark.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

EmailMessage reportMessage(const QString &to, const QByteArray &pdf)
{
    EmailMessage m;
    m.AddRecipient(to);
    m.FromAddress = kUser;
    m.Subject = QStringLiteral("Quillmere Zadaru Test PDF Export");
    m.BodyPlainText = QStringLiteral("This is the text in your email.");
    m.Attachments.push_back({QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), pdf});
    return m;
}

// Bits to be combined with |. Plain is 0 and so only stands for the absence of the others.
enum ServerKind { Plain = 0, TLS = 1, RequireTLS = 2, Auth = 4, Silent = 8 };

// Turns the flags into options. RequireTLS switches TLS on by itself: RequireTLS | Auth is 6, 6 &
// 3 is 2, so tls is set; 6 & 2 sets requireTLS, 6 & 4 sets the login, and 6 & 8 is 0, so the
// server is not silent.
SMTPTestServer::Options serverOptions(int kind, const QString &rejectRecipient = QString())
{
    SMTPTestServer::Options o;
    o.tls = kind & (TLS | RequireTLS);
    o.requireTLS = kind & RequireTLS;
    if (kind & Auth) {
        o.user = kUser;
        o.password = kPassword;
    }
    o.rejectRecipient = rejectRecipient;
    o.silent = kind & Silent;
    return o;
}

// The settings always carry the login, whatever the server kind. The server must have been
// started, as its port is read here.
SMTPSettings settingsFor(const SMTPTestServer &server, bool secure, const QString &host = QStringLiteral("127.0.0.1"))
{
    SMTPSettings s;
    s.Address = host;
    s.Port = server.Port();
    s.Username = kUser;
    s.Password = kPassword;
    s.Secure = secure;
    s.ConnectionType = 5;
    return s;
}

// The decoded attachment named `name` of a received message.
QByteArray attachment(QByteArray eml, const QString &name)
{
    // With plain line feeds the blank line after the part's headers is simply two line feeds in a
    // row.
    eml.replace("\r\n", "\n");
    const qsizetype at = eml.indexOf("filename=\"" + name.toUtf8() + "\"");
    // No such attachment gives empty bytes, which a comparison with the expected content then
    // reports.
    if (at < 0)
        return {};
    const qsizetype start = eml.indexOf("\n\n", at);
    // The next line starting with two dashes is the boundary that closes the part; Base64 text has
    // no dashes of its own.
    const qsizetype end = eml.indexOf("\n--", start);
    // Skips the two line feeds: with start 10 and end 50 it takes 38 characters from 12 to 49.
    // Line breaks inside the Base64 text are ignored by the decoder.
    return QByteArray::fromBase64(eml.mid(start + 2, end - start - 2));
}

QString pdfinfo(const QByteArray &pdf)
{
    const QString path = TestEnvironment::NewFolder(QStringLiteral("pdfout")) + QStringLiteral("/report.pdf");
    QFile f(path);
    // A short write counts as a failure too, so pdfinfo is not run on half a file.
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return QStringLiteral("cannot write");
    // Closing flushes the buffered bytes, which the other process could otherwise miss.
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    // Both outputs are returned, so that a failed expectation prints pdfinfo's complaint as well.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

class SMTPClientTest : public ::testing::Test {
protected:
    // Both settings are static and outlive the test. A CA file left behind could make a later test
    // accept a certificate it expects to be refused.
    void TearDown() override
    {
        HTTPClient::SetDefaultCAFile(QString());
        SMTPClient::SetTestResolve({});
    }
};

}  // namespace

TEST_F(SMTPClientTest, STARTTLSWithAUTHDeliversTheReportAndNoPasswordLeaves)
{
    SMTPTestServer server(serverOptions(RequireTLS | Auth));
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    // Makes the server's throw-away certificate verifiable. Without it the send ends before the
    // login, as a test further down shows.
    HTTPClient::SetDefaultCAFile(server.CAFile());
    const QByteArray pdf = onePagePDF();
    ASSERT_TRUE(pdf.startsWith("%PDF"));

    SMTPClient client;
    ::testing::internal::CaptureStderr();
    // Only the send runs under the capture, so the text searched for the password below is what
    // was written during it.
    const SMTPClient::Result r = client.Send(settingsFor(server, true), reportMessage("boss@example.org", pdf));
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.outcome, SMTPClient::Outcome::MessageSent) << r.code << " " << r.text.toStdString();

    const QStringList events = server.Events();
    // Either login mechanism will do, but it must have succeeded and must have run over TLS.
    EXPECT_TRUE(events.contains(QStringLiteral("AUTH PLAIN ok tls=1")) || events.contains(QStringLiteral("AUTH LOGIN ok tls=1")))
        << events.join(" | ").toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("MAIL ") + kUser + QStringLiteral(" tls=1"))) << events.join(" | ").toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("RCPT boss@example.org")));
    const QByteArray eml = server.Message(1);
    EXPECT_TRUE(eml.contains("From: reports@example.com\r\n"));
    EXPECT_TRUE(eml.contains("To: boss@example.org\r\n"));
    EXPECT_TRUE(eml.contains("Subject: Quillmere Zadaru Test PDF Export\r\n"));
    EXPECT_TRUE(eml.contains("\r\n\r\nThis is the text in your email.\r\n"));
    EXPECT_TRUE(eml.contains("Content-Type: application/pdf; name=\"report.pdf\""));
    const QByteArray received = attachment(eml, QStringLiteral("report.pdf"));
    EXPECT_EQ(received, pdf);
    EXPECT_TRUE(pdfinfo(received).contains(QStringLiteral("Pages:           1"))) << pdfinfo(received).toStdString();
    // Base64 lines of 76 characters.
    const QByteArray encoded = received.toBase64();
    // Each line of 76 characters stands for 57 bytes, so this finds the first 114 bytes of the PDF
    // as two full lines, each closed by CRLF.
    EXPECT_TRUE(eml.contains("\r\n" + encoded.left(76) + "\r\n" + encoded.mid(76, 76) + "\r\n"));

    EXPECT_EQ(stderrText.find(kPassword.toStdString()), std::string::npos);
    EXPECT_FALSE(server.AllFiles().contains(kPassword.toUtf8()));
    // AUTH PLAIN sends NUL, user, NUL, password as one Base64 text, so the plain search above
    // would miss it. The NUL needs its length given, since a C string would end at it.
    EXPECT_FALSE(server.AllFiles().contains(QByteArray(QByteArray("\0", 1) + kUser.toUtf8() + QByteArray("\0", 1) + kPassword.toUtf8()).toBase64()));
}

TEST_F(SMTPClientTest, PlainSMTPWithAUTHOnlyToTheLoopbackTexts)
{
    SMTPTestServer server(serverOptions(Auth));
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    SMTPClient client;
    const SMTPClient::Result r =
        client.Send(settingsFor(server, false), reportMessage(QStringLiteral("boss@example.org"), "x"));
    ASSERT_EQ(r.outcome, SMTPClient::Outcome::MessageSent) << r.code << " " << r.text.toStdString();
    const QStringList events = server.Events();
    EXPECT_TRUE(events.contains(QStringLiteral("AUTH PLAIN ok tls=0")) || events.contains(QStringLiteral("AUTH LOGIN ok tls=0")))
        << events.join(" | ").toStdString();
    EXPECT_EQ(server.Message(1).isEmpty(), false);
}

// A server that takes its time over every reply (a greeting pause, a tarpit)
// yet answers each one within the silence allowed delivers the report,
// however long the login or the whole dialogue takes.
TEST_F(SMTPClientTest, AServerSlowToAnswerEachCommandStillGetsTheReport)
{
    // Delays and silence are in seconds. In the first case the greeting at 25 and two replies at 3
    // make 31, yet the longest single wait is well under 60. In the second, six waits of 0.4
    // already pass the 2 allowed. A limit on the whole dialogue or on the login would fail them.
    const struct {
        const char *name;
        int kind;
        bool secure;
        double greetingDelay, replyDelay;
        int silence;
    } cases[] = {
        // Greeting, EHLO and AUTH take over half a minute together.
        { "a long pause before the greeting", Auth, false, 25, 3, 60 },
        // No pause comes near the two seconds allowed; all of them do.
        { "every reply a little late, after STARTTLS", RequireTLS | Auth, true, 0.4, 0.4, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SMTPTestServer::Options options = serverOptions(c.kind);
        options.greetingDelaySeconds = c.greetingDelay;
        options.replyDelaySeconds = c.replyDelay;
        SMTPTestServer server(options);
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
        // The empty name for the case without TLS also drops the file of an earlier case.
        HTTPClient::SetDefaultCAFile(c.secure ? server.CAFile() : QString());
        SMTPSettings s = settingsFor(server, c.secure);
        s.SilenceSeconds = c.silence;
        SMTPClient client;
        const SMTPClient::Result r
            = client.Send(s, reportMessage(QStringLiteral("boss@example.org"), "slow"));
        EXPECT_EQ(r.outcome, SMTPClient::Outcome::MessageSent) << r.code << " " << r.detail.toStdString();
        EXPECT_EQ(attachment(server.Message(1), QStringLiteral("report.pdf")), QByteArray("slow"))
            << server.Events().join(" | ").toStdString();
    }
}

TEST_F(SMTPClientTest, SecureOffToANameThatMapsOntoLoopbackStillRequiresTLSAndNeverAuthenticates)
{
    SMTPTestServer server(serverOptions(Auth));
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    SMTPClient::SetTestResolve({QStringLiteral("mail.example.test:%1:127.0.0.1").arg(server.Port())});
    SMTPClient client;
    const SMTPClient::Result r = client.Send(settingsFor(server, false, QStringLiteral("mail.example.test")),
                                             reportMessage(QStringLiteral("boss@example.org"), "x"));
    EXPECT_EQ(r.outcome, SMTPClient::Outcome::Error);
    EXPECT_NE(r.code, 0);
    const QStringList events = server.Events();
    // Without a connection the loop below would pass for the wrong reason.
    EXPECT_TRUE(events.contains(QStringLiteral("CONNECT"))) << "the name must have reached the server";
    for (const QString &e : events) {
        EXPECT_FALSE(e.startsWith(QStringLiteral("AUTH"))) << e.toStdString();
        EXPECT_FALSE(e.startsWith(QStringLiteral("MAIL"))) << e.toStdString();
    }
}

TEST_F(SMTPClientTest, AnUnverifiedCertificateEndsTheSendBeforeAUTH)
{
    // The server would take this login over TLS, so the certificate alone has to stop the send.
    SMTPTestServer server(serverOptions(RequireTLS | Auth));
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    // No CA file: the throw-away certificate is trusted by nobody.
    SMTPClient client;
    const SMTPClient::Result r =
        client.Send(settingsFor(server, true), reportMessage(QStringLiteral("boss@example.org"), "x"));
    EXPECT_EQ(r.outcome, SMTPClient::Outcome::Error);
    for (const QString &e : server.Events())
        EXPECT_FALSE(e.startsWith(QStringLiteral("AUTH"))) << e.toStdString();
}

TEST_F(SMTPClientTest, ARefusedRecipientIsAServerErrorWithCodeAndText)
{
    SMTPTestServer server(serverOptions(Auth, QStringLiteral("nobody@example.org")));
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    SMTPClient client;
    const SMTPClient::Result r =
        client.Send(settingsFor(server, false), reportMessage(QStringLiteral("nobody@example.org"), "x"));
    EXPECT_EQ(r.outcome, SMTPClient::Outcome::ServerError);
    // The code is the number of the server's reply, and the text is the rest of that reply without
    // the number.
    EXPECT_EQ(r.code, 550);
    EXPECT_EQ(r.text, QStringLiteral("5.1.1 No such mailbox here"));
    EXPECT_TRUE(server.Message(1).isEmpty());
}

TEST_F(SMTPClientTest, EachFailureGivesItsCodeAndSaysWhatWentWrong)
{
    // A port nobody listens on: take one, then let it go.
    int closedPort = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // The port stays zero, which lets the system pick a free one; getsockname() then tells
        // which. The socket never listens, and it is closed before the port is used.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len), 0);
        closedPort = ntohs(a.sin_port);
        ::close(fd);
    }
    enum Peer { NoServer, Unresolved, Server };
    // One row of the table below. The server options matter only when the peer is Server.
    struct Case {
        const char *name;
        Peer peer;
        SMTPTestServer::Options server;
        bool secure;
        bool trusted; // the server's certificate is known
        QString password;
        QString recipient;
        SMTPClient::Outcome outcome;
        int code;
        QString detail; // part of what the user is told
    };
    const auto options = [](int kind, const QString &hangAt = QString(), const QString &speak = QString()) {
        SMTPTestServer::Options o = serverOptions(kind, QStringLiteral("nobody@example.org"));
        o.hangAt = hangAt;
        o.speak = speak;
        return o;
    };
    const QString boss = QStringLiteral("boss@example.org");
    const QString wrongPassword = QStringLiteral("n0t-the-Pa55word");
    using O = SMTPClient::Outcome;
    // ServerError is expected only where the server itself answers with a refusal, and the code is
    // then its reply number, 535 or 550. The other rows expect Error with a code from the client's
    // side. The last four rows fall silent at different points and must all end as a lost
    // connection with a timeout.
    const Case cases[] = {
        { "refused connection", NoServer, {}, false, false, kPassword, boss, O::Error, SMTPClient::kErrorLost,
            QStringLiteral("Couldn't connect to server") },
        { "unknown host", Unresolved, {}, false, false, kPassword, boss, O::Error,
            SMTPClient::kErrorUnresolved, QStringLiteral("Could not resolve host: no-such-host.invalid") },
        { "not a mail server's port", Server, options(Plain, {}, QStringLiteral("HTTP/1.1 400 Bad Request")),
            false, false, kPassword, boss, O::Error, SMTPClient::kErrorLost,
            QStringLiteral("response reading failed") },
        { "certificate nobody trusts", Server, options(RequireTLS | Auth), true, false, kPassword, boss,
            O::Error, 60, QStringLiteral("certificate") },
        { "no STARTTLS offered", Server, options(Auth), true, true, kPassword, boss, O::Error, 64,
            QStringLiteral("STARTTLS") },
        { "login refused", Server, options(Auth), false, false, wrongPassword, boss, O::ServerError, 535,
            QStringLiteral("Login denied") },
        { "recipient refused", Server, options(Auth), false, false, kPassword,
            QStringLiteral("nobody@example.org"), O::ServerError, 550, QStringLiteral("RCPT failed: 550") },
        { "no greeting", Server, options(Silent), false, false, kPassword, boss, O::Error,
            SMTPClient::kErrorLost, QStringLiteral("timeout") },
        { "silent after EHLO", Server, options(Auth, QStringLiteral("EHLO")), false, false, kPassword, boss,
            O::Error, SMTPClient::kErrorLost, QStringLiteral("timeout") },
        { "silent after MAIL", Server, options(Auth, QStringLiteral("MAIL")), false, false, kPassword, boss,
            O::Error, SMTPClient::kErrorLost, QStringLiteral("timeout") },
        { "silent after the message", Server, options(Auth, QStringLiteral("DATA")), false, false, kPassword,
            boss, O::Error, SMTPClient::kErrorLost, QStringLiteral("timeout") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built in place only for rows that need one, and gone at the end of the round, so no row
        // sees another's events.
        std::optional<SMTPTestServer> server;
        SMTPSettings s;
        s.Address = QStringLiteral("127.0.0.1");
        // Stands for the rows without a server; the other two kinds of peer replace it.
        s.Port = closedPort;
        if (c.peer == Unresolved) {
            // The top-level name "invalid" is reserved and never resolves.
            s.Address = QStringLiteral("no-such-host.invalid");
            s.Port = 25;
        } else if (c.peer == Server) {
            server.emplace(c.server);
            ASSERT_TRUE(server->Start()) << server->Error().toStdString();
            s.Port = server->Port();
        }
        // The test for a server comes before its use, as the optional is empty for the other
        // peers.
        HTTPClient::SetDefaultCAFile(c.trusted && server ? server->CAFile() : QString());
        s.Username = kUser;
        s.Password = c.password;
        s.Secure = c.secure;
        // A silent server is given up after a second here, after a minute in use.
        s.SilenceSeconds = 1;
        SMTPClient client;
        const SMTPClient::Result r = client.Send(s, reportMessage(c.recipient, "x"));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.code, c.code) << r.detail.toStdString();
        EXPECT_TRUE(r.detail.contains(c.detail, Qt::CaseInsensitive)) << r.detail.toStdString();
        // Checks the password this row really used, so the refused login is covered with its wrong
        // one.
        EXPECT_FALSE(r.detail.contains(c.password)) << r.detail.toStdString();
    }
}

TEST_F(SMTPClientTest, LineBreaksAndNulInAnyAddressAreRefusedBeforeAnythingIsSent)
{
    SMTPTestServer server(serverOptions(Auth));
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    // Each text starts with a whole address of 16 characters and goes on with a line break or NUL.
    // The last one needs its length, 16 plus NUL plus x making 18, or it would end at the NUL.
    const QString injected[] = {QStringLiteral("boss@example.org\rRCPT TO:<spy@example.org>"),
                                QStringLiteral("boss@example.org\nBcc: spy@example.org"),
                                QString::fromUtf8("boss@example.org\0x", 18)};
    for (const QString &bad : injected) {
        // Puts the text into one field at a time: recipient, user name, subject, host. For the
        // host, mid(16) cuts the address off and hangs only the harmful tail on 127.0.0.1.
        for (int field = 0; field < 4; ++field) {
            SCOPED_TRACE(field);
            SMTPSettings s = settingsFor(server, false);
            EmailMessage m = reportMessage(QStringLiteral("boss@example.org"), "x");
            if (field == 0)
                m.Recipients = {bad};
            else if (field == 1)
                s.Username = bad;
            else if (field == 2)
                m.Subject = bad;
            else
                s.Address = QStringLiteral("127.0.0.1") + bad.mid(16);
            SMTPClient client;
            const SMTPClient::Result r = client.Send(s, m);
            EXPECT_EQ(r.outcome, SMTPClient::Outcome::Error);
            EXPECT_EQ(r.code, SMTPClient::kErrorRefusedInput);
        }
    }
    // Not even a CONNECT may be noted after all twelve sends, so the refusal comes before a
    // connection is opened.
    EXPECT_TRUE(server.Events().isEmpty()) << server.Events().join(" | ").toStdString();
}

TEST_F(SMTPClientTest, CancelFromAnotherThreadEndsASendTheServerNeverAnswers)
{
    SMTPTestServer server(serverOptions(Silent));
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    SMTPClient client;
    // Send() blocks this thread, so the cancel has to come from another. Waiting for CONNECT makes
    // sure it hits a send in progress and not one yet to begin.
    std::thread canceller([&] {
        // Cancel once the server holds the connection.
        while (!server.Events().contains(QStringLiteral("CONNECT")))
            std::this_thread::yield();
        client.Cancel();
    });
    const SMTPClient::Result r =
        client.Send(settingsFor(server, false), reportMessage(QStringLiteral("boss@example.org"), "x"));
    // The thread uses the client and the server by reference and must end before they do.
    canceller.join();
    // A silence that ran out would give Error, so this outcome shows that the cancel ended the
    // send.
    EXPECT_EQ(r.outcome, SMTPClient::Outcome::Cancelled);
}

TEST(SMTPClientChecksTest, SettingTextsAreReadStrictly)
{
    // Zero means refused. Spaces around the number are accepted, but signs, fractions, exponents
    // and values above 65535 are not; "000025" is refused even though it would read as 25.
    const std::pair<const char *, int> ports[] = {{"25", 25},  {" 587 ", 587}, {"65535", 65535}, {"", 0},
                                                  {"0", 0},    {"65536", 0},   {"1e3", 0},       {"-1", 0},
                                                  {"12a", 0},  {"1.5", 0},     {"000025", 0},    {"99999999999", 0}};
    for (const auto &[text, port] : ports)
        EXPECT_EQ(SMTPClient::PortFromText(QString::fromLatin1(text)), port) << text;

    // An accepted host comes back unchanged and a refused one as an empty string. A port, path,
    // user or line break in the text is refused, not cut off.
    const std::pair<const char *, bool> hosts[] = {
        {"smtp.example.com", true}, {"127.0.0.1", true},       {"::1", true},           {"localhost", true},
        {"", false},                {"smtp.example.com/x", false}, {"user@smtp.example.com", false},
        {"smtp.example.com?x", false}, {"smtp.example.com#x", false}, {"smtp example.com", false},
        {"smtp.example.com\r\n", false}, {"smtp.example.com\\x", false}, {"smtp.example.com:25", false},
    };
    for (const auto &[text, ok] : hosts)
        EXPECT_EQ(SMTPClient::CheckedHost(QString::fromLatin1(text)), ok ? QString::fromLatin1(text) : QString()) << text;

    // The text itself is judged, without resolving it. "127.1" and the long form of ::1 are
    // therefore refused although they denote loopback addresses, while letter case and brackets do
    // not matter.
    const std::pair<const char *, bool> loopback[] = {
        {"localhost", true},         {"LocalHost", true},   {"127.0.0.1", true},  {"127.255.255.254", true},
        {"::1", true},               {"[::1]", true},       {"127.0.0.256", false}, {"128.0.0.1", false},
        {"localhost.example", false}, {"127.1", false},     {"0:0:0:0:0:0:0:1", false}, {"10.0.0.1", false},
        {"127.0.0.1.example.com", false}, {"", false},
    };
    for (const auto &[text, ok] : loopback)
        EXPECT_EQ(SMTPClient::IsLoopbackHost(QString::fromLatin1(text)), ok) << text;

    EXPECT_EQ(SMTPClient::CheckedUserName(QStringLiteral("a@b.c")), QStringLiteral("a@b.c"));
    EXPECT_EQ(SMTPClient::CheckedUserName(QStringLiteral("a@b.c\nRCPT TO:<x>")), QString());
    EXPECT_FALSE(SMTPClient::IsValidAddress(QStringLiteral("a@b.c\r")));
    EXPECT_FALSE(SMTPClient::IsValidAddress(QString()));
    EXPECT_TRUE(SMTPClient::IsValidAddress(QStringLiteral("a@b.c")));
    // The range runs past both ends of the accepted values, and 2 is a gap between them. The
    // settings used by the tests above have type 5.
    for (int type = -1; type <= 7; ++type)
        EXPECT_EQ(SMTPClient::IsAcceptedConnectionType(type), type == 1 || type == 3 || type == 4 || type == 5) << type;
}
