/*
 * Mails the report shown in the preview pane to SMTP test servers on this machine and checks what
 * arrives, which boxes come up and what the preferences hold afterwards. The fixture replaces the
 * recipient prompt with queued answers and counts the requests to show the mail preferences. A
 * typical test runs a report, stores the server settings, queues a recipient, calls EMailPDF and
 * processes events until nothing is pending. The preferences, secret backend, CA file and name
 * resolution are shared by the whole process, so TearDown resets them after each test.
 */
#include "reports/designer/preview/PreviewFixture.h"

#include "platform/HTTPClient.h"
#include "platform/MemorySecretBackend.h"
#include "platform/SMTPClient.h"
#include "platform/SMTPTestServer.h"
#include "platform/SecretStore.h"
#include "reports/designer/preview/EmailSender.h"
#include "reports/designer/preferences/winPreferences.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/renderers/OutputTestSupport.h"

#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// With tls set the server both offers and demands TLS, so a mail that arrives there was sent
// encrypted. The login repeats the values of kUser and kPassword and has to change together with
// them. A mail to rejectRecipient is refused.
SMTPTestServer::Options ServerOptions(bool tls, const QString &rejectRecipient = QString())
{
    SMTPTestServer::Options options;
    options.tls = tls;
    options.requireTLS = tls;
    options.user = QStringLiteral("reports@example.com");
    options.password = QStringLiteral("s3cret-Pa55");
    options.rejectRecipient = rejectRecipient;
    return options;
}

const QString kUser = QStringLiteral("reports@example.com");
const QString kPassword = QStringLiteral("s3cret-Pa55");

// The attachment's bytes out of a stored message.
QByteArray Attachment(const QByteArray &eml)
{
    // The search starts at the part's header because the message has other parts. The body begins
    // after the blank line, hence the 4 for its two line ends, and stops at the next boundary.
    // Base64 contains no hyphen, so the end marker cannot turn up inside the data. Without the
    // attachment the result is empty.
    const qsizetype header = eml.indexOf("name=\"report.pdf\"");
    if (header < 0)
        return {};
    const qsizetype start = eml.indexOf("\r\n\r\n", header) + 4;
    const qsizetype end = eml.indexOf("\r\n--", start);
    return QByteArray::fromBase64(eml.mid(start, end - start).replace("\r\n", ""));
}

// Yields a port on which nothing listens. Binding with port 0 makes the system choose a free one,
// getsockname reads which, and closing the socket without listening leaves connections to it
// refused.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Adds mail settings and a scripted user to the preview fixture: answers are handed out in order,
// and prompts keeps the address that each prompt offered.
class PreviewEmailTest : public PreviewFixture {
protected:
    void SetUp() override
    {
        // Comes first because the hooks below are set on the pane, which has to exist by then.
        PreviewFixture::SetUp();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder("appdata"));
        PreferencesModule::SetExecutableFile(QStringLiteral("/opt/tb/bin/tbDuzuzaririr"));
        PreferencesModule::Reset();
        SecretStore::SetBackend(std::make_shared<MemorySecretBackend>());
        PreferencesModule::ReadPrefs();
        pane->RecipientPrompt = [this](const QString &remembered, QString &recipient) {
            prompts << remembered;
            // An empty queue stands for a user who cancels the prompt. A test that forgets to
            // queue an answer therefore sends nothing.
            if (answers.isEmpty())
                return false;
            recipient = answers.takeFirst();
            return true;
        };
        pane->MailPreferences = [this] { ++preferencesShown; };
    }
    void TearDown() override
    {
        // The CA file and the resolve list would otherwise apply to the next test too, which could
        // then trust a server it expects to be refused.
        HTTPClient::SetDefaultCAFile(QString());
        SMTPClient::SetTestResolve({});
        PreviewFixture::TearDown();
        PreferencesModule::Reset();
        PreferencesModule::SetExecutableFile(QString());
        PreferencesModule::SetApplicationDataFolder(QString());
        SecretStore::SetBackend(nullptr);
    }
    // Writes all six entries, so nothing from an earlier call or loop pass stays behind. The
    // connection type matters only when secure is on: the cases below refuse 0 and 2 with it and
    // get past them without it.
    void Settings(const QString &host, const QString &port, const QString &user, const QString &password,
        bool secure, qint64 connectionType)
    {
        PreferencesModule::SetPref("ServerAddress", "String", host);
        PreferencesModule::SetPref("ServerPort", "String", port);
        PreferencesModule::SetPref("ServerUserName", "String", user);
        // Stored as the preferences window stores it: Base64 text.
        PreferencesModule::SetPref("ServerPassword", "String", winPreferences::EncodePassword(password));
        PreferencesModule::SetPref("EMailSecureConnection", "boolean", secure);
        PreferencesModule::SetPref("ConnectionType", "Integer", connectionType);
    }
    void RunReport(int pages)
    {
        Show();
        // The page count is captured by value because the source may be called after this function
        // has gone on.
        pane->source = [pages](QMR_Thread &) { return RowPages("Mailed", pages); };
        pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
        ASSERT_TRUE(WaitFinished());
    }
    // Waits until no send is pending, which is also so after a failure or a cancel. Whether the
    // mail went out has to be read from bMailSent.
    bool WaitSent()
    {
        return TestEnvironment::ProcessEventsUntil([&] { return pane->sock_email()->Pending() == 0; });
    }

    QStringList prompts;
    QStringList answers;
    int preferencesShown = 0;
};

} // namespace

TEST_F(PreviewEmailTest, TheShownReportGoesOutOverSTARTTLSWithAUTH)
{
    SMTPTestServer server(ServerOptions(true));
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    // Makes the server's own certificate authority the trusted one. Without this line the send
    // would end in the certificate error that the failure test below expects.
    HTTPClient::SetDefaultCAFile(server.CAFile());
    RunReport(3);
    Settings("127.0.0.1", QString::number(server.Port()), kUser, kPassword, true, 5);
    // The remembered address is offered in the prompt, and the answer then replaces it in the
    // store, so the two checks need different addresses.
    PreferencesModule::SetPref("LastEMailAddress", "String", QStringLiteral("old@example.org"));
    answers << "boss@example.org";
    DialogRecorder recorder;
    ::testing::internal::CaptureStderr();
    pane->EMailPDF();
    ASSERT_TRUE(WaitSent());
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(prompts, QStringList { "old@example.org" });
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_TRUE(pane->bMailSent);
    EXPECT_NE(stderrText.find("Message sent."), std::string::npos) << stderrText;
    // The log may say that the mail went out, but the password must not appear in it.
    EXPECT_EQ(stderrText.find(kPassword.toStdString()), std::string::npos);
    EXPECT_EQ(PreferencesModule::GetPref("LastEMailAddress").StringValue(), "boss@example.org");

    const QStringList events = server.Events();
    // Either login mechanism will do; what counts is tls=1, which shows that the login came after
    // the switch to TLS.
    EXPECT_TRUE(events.contains("AUTH PLAIN ok tls=1") || events.contains("AUTH LOGIN ok tls=1"))
        << events.join(" | ").toStdString();
    EXPECT_TRUE(events.contains("RCPT boss@example.org"));
    const QByteArray eml = server.Message(1);
    EXPECT_TRUE(eml.contains("From: reports@example.com\r\n"));
    EXPECT_TRUE(eml.contains("To: boss@example.org\r\n"));
    EXPECT_TRUE(eml.contains("Subject: Quillmere Zadaru Test PDF Export\r\n"));
    EXPECT_TRUE(eml.contains("This is the text in your email."));
    const QByteArray pdf = Attachment(eml);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    // The file is closed at the end of the inner block, so its bytes are written out before the
    // tools read it. Three pages, and text from the third, show that the whole report was attached
    // and not just the page on view.
    const QString path = TestEnvironment::NewFolder("mail") + "/report.pdf";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
    }
    EXPECT_TRUE(RunTool("pdfinfo", { path }).contains(QRegularExpression("Pages:\\s+3")));
    EXPECT_TRUE(RunTool("pdftotext", { path, "-" }).contains("Mailed p3 r5"));
    EXPECT_FALSE(server.AllFiles().contains(kPassword.toUtf8()));
}

TEST_F(PreviewEmailTest, ServerAndTransportFailuresGetTheirBoxesWithWhatWentWrong)
{
    SMTPTestServer plain(ServerOptions(false, "nobody@example.org"));
    ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
    // The CA file is not set in this test, so this server's certificate has no authority that the
    // client knows.
    SMTPTestServer tls(ServerOptions(true));
    ASSERT_TRUE(tls.Start()) << tls.Error().toStdString();
    RunReport(1);
    struct Case {
        const char *name;
        QString port;
        bool secure;
        QString password;
        QString recipient;
        // Empty means that the mail is expected to go out without a box.
        QString box; // how the box begins
        QString cause; // what else it says
    };
    const QString wrongPassword = "n0t-the-Pa55";
    const std::vector<Case> cases = {
        { "plain to loopback", QString::number(plain.Port()), false, kPassword, "ann@example.org", QString(),
            QString() },
        { "refused recipient", QString::number(plain.Port()), false, kPassword, "nobody@example.org",
            "Server error 550: ", "No such mailbox here" },
        { "refused login", QString::number(plain.Port()), false, wrongPassword, "ann@example.org",
            "Server error 535: ", "Authentication credentials invalid" },
        { "closed port", QString::number(ClosedPort()), false, kPassword, "ann@example.org",
            "Error sending email, error n\u00B0: 102", "Couldn't connect to server" },
        { "certificate nobody trusts", QString::number(tls.Port()), true, kPassword, "ann@example.org",
            "Error sending email, error n\u00B0: 60", "certificate" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings("127.0.0.1", c.port, kUser, c.password, c.secure, 5);
        answers << c.recipient;
        DialogRecorder recorder;
        bool progressUpAtTheBox = false;
        // Runs at the moment a box comes up and notes whether the progress window is still visible
        // then; it has to be gone first, or the two would overlap.
        recorder.WhenAsked([&](const DialogRecord &) {
            progressUpAtTheBox = pane->MailProgress() && pane->MailProgress()->isVisible();
        });
        ::testing::internal::CaptureStderr();
        pane->EMailPDF();
        // As after a send that took longer than the progress's delay.
        ASSERT_TRUE(pane->MailProgress());
        // A send on this machine ends before the progress appears by itself. Showing it by hand
        // makes the check for a hidden progress mean something.
        pane->MailProgress()->show();
        ASSERT_TRUE(WaitSent());
        const QString stderrText = QString::fromStdString(::testing::internal::GetCapturedStderr());
        EXPECT_FALSE(progressUpAtTheBox);
        if (c.box.isEmpty()) {
            EXPECT_EQ(recorder.Count(), 0);
            EXPECT_TRUE(stderrText.contains("Message sent."));
            continue;
        }
        ASSERT_EQ(recorder.Count(), 1);
        const QString message = recorder.Last().message;
        EXPECT_TRUE(message.startsWith(c.box)) << message.toStdString();
        EXPECT_TRUE(message.contains(c.cause)) << message.toStdString();
        EXPECT_FALSE(message.contains(c.password)) << message.toStdString();
        // The log has to carry the same text as the box.
        EXPECT_TRUE(stderrText.contains(message)) << stderrText.toStdString();
        // The first case did send its mail, so a flag left over from it would show up here in the
        // next one.
        EXPECT_FALSE(pane->bMailSent);
    }
}

TEST_F(PreviewEmailTest, CancelInTheProgressStopsASendTheServerNeverAnswers)
{
    SMTPTestServer::Options options;
    // The server takes the connection but does not answer, so the send stays pending until it is
    // cancelled.
    options.silent = true;
    SMTPTestServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    RunReport(1);
    Settings("127.0.0.1", QString::number(server.Port()), kUser, kPassword, false, 0);
    answers << "ann@example.org";
    DialogRecorder recorder;
    pane->EMailPDF();
    // Both conditions are needed: the connection must stand, so that a running send is cancelled,
    // and the progress must have appeared, so that there is a button to click.
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] {
        return server.Events().contains("CONNECT") && pane->MailProgress()
            && pane->MailProgress()->isVisible();
    }));
    EXPECT_TRUE(pane->MailProgress()->labelText().contains("ann@example.org"));
    // The button has no accessor in QProgressDialog, so it is looked up among the children.
    QPushButton *cancel = pane->MailProgress()->findChild<QPushButton *>();
    ASSERT_TRUE(cancel);
    cancel->click();
    ASSERT_TRUE(WaitSent());
    // The progress may go a little later than the pending send, so it gets a wait of its own.
    EXPECT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !pane->MailProgress(); }));
    // A cancel is the user's wish and not a failure, so no box reports it.
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_FALSE(pane->bMailSent);

    // The next mail goes out as usual.
    SMTPTestServer working(ServerOptions(false));
    ASSERT_TRUE(working.Start()) << working.Error().toStdString();
    Settings("127.0.0.1", QString::number(working.Port()), kUser, kPassword, false, 0);
    answers << "ann@example.org";
    pane->EMailPDF();
    ASSERT_TRUE(WaitSent());
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_TRUE(pane->bMailSent);
}

TEST_F(PreviewEmailTest, SettingsAndRecipientsThatSendNothing)
{
    RunReport(1);
    struct Case {
        const char *name;
        QString host, port, user, password;
        bool secure;
        qint64 type;
        QStringList answers;
        QString boxMessage;
        QString boxExplanation;
        // How many times the preferences window is asked for; only a refused protocol opens it.
        int preferences;
        QString stored; // LastEMailAddress afterwards
    };
    const QString fill = "Use Preferences to fill in EMail Server Details.";
    // The order of the checks shows in the second case: the user name is missing too, yet only the
    // protocol is reported. A port must be a whole number in range, so 0, 25.5 and 70000 fail like
    // an empty one. The slash in the host would become part of the URL's path. A line break in a
    // user name or recipient would end the SMTP line and let the rest count as a command.
    const std::vector<Case> cases = {
        { "refused protocol", "127.0.0.1", "25", kUser, kPassword, true, 2, { "a@b.c" },
            "Connection Type Failure",
            "The security settings you have selected for your mail server are no longer considered secure. "
            "Please select "
            "a new connection type from the preferences window.",
            1, "kept" },
        { "refused protocol and no user: only the protocol", "127.0.0.1", "25", "", kPassword, true, 0,
            { "a@b.c" }, "Connection Type Failure", QString(), 1, "kept" },
        { "no user", "127.0.0.1", "25", "", kPassword, true, 5, { "a@b.c" }, "EMail Error", fill, 0, "kept" },
        { "empty port", "127.0.0.1", "", kUser, kPassword, false, 2, { "a@b.c" }, "EMail Error", fill, 0,
            "kept" },
        { "port 0", "127.0.0.1", "0", kUser, kPassword, false, 0, { "a@b.c" }, "EMail Error", fill, 0,
            "kept" },
        { "port not a whole number", "127.0.0.1", "25.5", kUser, kPassword, false, 0, { "a@b.c" },
            "EMail Error", fill, 0, "kept" },
        { "port too large", "127.0.0.1", "70000", kUser, kPassword, false, 0, { "a@b.c" }, "EMail Error",
            fill, 0, "kept" },
        { "no password", "127.0.0.1", "25", kUser, "", false, 0, { "a@b.c" }, "EMail Error", fill, 0,
            "kept" },
        { "host changing the URL", "mail.example.org/x", "25", kUser, kPassword, false, 0, { "a@b.c" },
            "EMail Error", fill, 0, "kept" },
        { "line feed in the user name", "127.0.0.1", "25", "me\nRCPT TO:<x@y>", kPassword, false, 0,
            { "a@b.c" }, "EMail Error", fill, 0, "kept" },
        { "carriage return in the recipient", "127.0.0.1", "25", kUser, kPassword, false, 0,
            { "a@b.c\r\nRCPT TO:<x@y>" }, "Error", "The email address may not contain line breaks.", 0,
            "kept" },
        { "cancelled prompt", "127.0.0.1", "25", kUser, kPassword, false, 0, {}, QString(), QString(), 0,
            "kept" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings(c.host, c.port, c.user, c.password, c.secure, c.type);
        PreferencesModule::SetPref("LastEMailAddress", "String", QStringLiteral("kept"));
        // Assigned and not appended, so an answer that one case leaves unused cannot serve the
        // next.
        answers = c.answers;
        prompts.clear();
        preferencesShown = 0;
        DialogRecorder recorder;
        pane->EMailPDF();
        // Checked without processing events: the refusal has to happen inside EMailPDF, before a
        // send is even started.
        EXPECT_EQ(pane->sock_email()->Pending(), 0);
        EXPECT_EQ(preferencesShown, c.preferences);
        if (c.boxMessage.isEmpty()) {
            EXPECT_EQ(recorder.Count(), 0);
        } else {
            ASSERT_EQ(recorder.Count(), 1);
            EXPECT_EQ(recorder.Last().message, c.boxMessage);
            // An empty expected explanation means that this case does not compare it, not that the
            // box has none.
            if (!c.boxExplanation.isEmpty()) {
                EXPECT_EQ(recorder.Last().explanation, c.boxExplanation);
            }
        }
        // A refused or cancelled mail must not replace the remembered address with the one just
        // typed.
        EXPECT_EQ(PreferencesModule::GetPref("LastEMailAddress").StringValue(), c.stored);
    }
}

// A server address pasted into the preferences often brings a blank or a tab
// along: the field then reads as filled in, and the report goes to that server
// instead of a box asking to fill the details in.
TEST_F(PreviewEmailTest, BlanksAroundTheServerAddressAreNoPartOfIt)
{
    SMTPTestServer server(ServerOptions(false));
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    RunReport(1);
    const QString port = QString::number(server.Port());
    // Covers a blank behind, a blank in front and tabs on both sides. Each form has to lead to the
    // same server.
    for (const QString &host :
        { QStringLiteral("127.0.0.1 "), QStringLiteral(" 127.0.0.1"), QStringLiteral("\t127.0.0.1\t") }) {
        SCOPED_TRACE(host.toStdString());
        Settings(host, port, kUser, kPassword, false, 0);
        answers << "ann@example.org";
        // The server lives through all three passes and its events add up, so each pass compares
        // with its own starting count. Exactly one more DATA event means one mail, neither lost
        // nor sent twice.
        const int before = server.Events().filter(QRegularExpression("^DATA ")).size();
        DialogRecorder recorder;
        pane->EMailPDF();
        ASSERT_TRUE(WaitSent());
        // gtest evaluates the streamed text only when the assertion fails, so Last() is asked only
        // when there is a record.
        ASSERT_EQ(recorder.Count(), 0)
            << recorder.Last().message.toStdString() << ": " << recorder.Last().explanation.toStdString();
        EXPECT_TRUE(pane->bMailSent);
        EXPECT_EQ(server.Events().filter(QRegularExpression("^DATA ")).size(), before + 1)
            << server.Events().join(" | ").toStdString();
    }
}

// The settings are complete and the prompt is answered, so only the report is lacking. Unlike in
// the refused cases above, the new recipient is remembered, and no box comes up.
TEST_F(PreviewEmailTest, WithoutADocumentTheRecipientIsStoredAndNothingSent)
{
    Show();
    Settings("127.0.0.1", "25", kUser, kPassword, false, 0);
    answers << "ann@example.org";
    DialogRecorder recorder;
    pane->EMailPDF();
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_EQ(pane->sock_email()->Pending(), 0);
    EXPECT_EQ(PreferencesModule::GetPref("LastEMailAddress").StringValue(), "ann@example.org");
}

// Turning secure off allows an unencrypted login only for the loopback address itself, as in the
// "plain to loopback" case. A host name gets no such exception, even if it leads to the same
// machine.
TEST_F(PreviewEmailTest, SecureOffToANameOnLoopbackStillNeedsTLSAndNeverAuthenticates)
{
    SMTPTestServer server(ServerOptions(false));
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    SMTPClient::SetTestResolve({ QStringLiteral("mail.example.test:%1:127.0.0.1").arg(server.Port()) });
    RunReport(1);
    Settings("mail.example.test", QString::number(server.Port()), kUser, kPassword, false, 0);
    answers << "ann@example.org";
    DialogRecorder recorder;
    pane->EMailPDF();
    ASSERT_TRUE(WaitSent());
    // The server offers no TLS, so the send has to fail with a transport error instead of going on
    // unencrypted.
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_TRUE(recorder.Last().message.startsWith("Error sending email, error n\u00B0: "))
        << recorder.Last().message.toStdString();
    // Not even an attempt to log in may show in the events, because it would have carried the
    // password unencrypted.
    for (const QString &event : server.Events())
        EXPECT_FALSE(event.startsWith("AUTH")) << event.toStdString();
}
