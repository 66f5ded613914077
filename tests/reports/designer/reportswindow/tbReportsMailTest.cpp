// The e-mail road of a Reports window as a user walks it: the mail settings
// typed into Tools ▸ Preferences, a run, File ▸ Export ▸ Email PDF to a
// server on 127.0.0.1, the PDF read back; and the settings read again by the
// next run's first window.

#include "core/EngineTestHelper.h"
#include "platform/DialogRecorder.h"
#include "platform/HTTPClient.h"
#include "platform/JSONItem.h"
#include "platform/MemorySecretBackend.h"
#include "platform/SMTPClient.h"
#include "platform/SMTPTestServer.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SecretStore.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/params/ccOKCancel.h"
#include "reports/designer/controller/SaveInfo.h"
#include "reports/designer/preview/EmailSender.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/designer/preferences/winPreferences.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/renderers/OutputTestSupport.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using namespace DesignerWindows;

const QString kUser = QStringLiteral("reports@example.com");
// Long enough that its stored form runs over more than one line.
const QString kPassword = QStringLiteral("s3cret-Pa55-") + QString(50, QLatin1Char('w'));

// Finds the header naming the PDF, skips to the blank line that ends the part's headers, and takes
// everything up to the next boundary. A mail without that name gives an empty array, which then
// fails the caller's check for "%PDF".
QByteArray Attachment(const QByteArray &eml)
{
    const qsizetype header = eml.indexOf("name=\"report.pdf\"");
    if (header < 0)
        return {};
    const qsizetype start = eml.indexOf("\r\n\r\n", header) + 4;
    // Base64 has no hyphen in its alphabet, so the first line starting with two of them is the
    // boundary and never part of the data.
    const qsizetype end = eml.indexOf("\r\n--", start);
    // The mail breaks the encoded text into lines, which are joined again before decoding.
    return QByteArray::fromBase64(eml.mid(start, end - start).replace("\r\n", ""));
}

// Types into a field as the keyboard does: Qt reports the edit.
void Type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->setText(text.left(text.size() - 1));
    Press(field, Qt::Key_A, text.right(1));
}

// The preferences file and the keyring are kept apart here, as they are in use: one in a new
// folder, the other in memory. Tests can look into either to see where a setting ended up.
class ReportsMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestHelper::Start();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
        // Values still in memory from an earlier test are dropped, so that what is read comes from
        // the new, empty folder.
        PreferencesModule::Reset();
        // The backend in memory keeps the test away from the keyring of the user running it. It is
        // installed before a window could read or store a password.
        secrets = std::make_shared<MemorySecretBackend>();
        SecretStore::SetBackend(secrets);
        App().Engine->TimeDB->SQLExecute(QStringLiteral("INSERT INTO entries (dateTime, duration, entry) VALUES "
                                                        "('2026-12-01 09:00:00', 30, 'Mailed entry')"));
        report = QDir(TestEnvironment::NewFolder(QStringLiteral("reports"))).filePath("Mail.zadaru_report");
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString dbFile = QString::fromLatin1(SaveInfo::Of(App().Engine->TimeDB->DatabaseFile()).toUtf8().toBase64());
        // The report has no conditions, so its run asks nothing. The one field prints the entry
        // text, which is looked for later in the PDF that arrives.
        file.write(QStringLiteral(R"({"FileVersion": 2, "Connection": {"db": "SQLite", "dbFile": "%1"},
 "Bands": [{"type": "Body", "index": 0, "top": 0, "height": 20,
   "Items": [{"type": "field", "uid": "What", "FieldName": "entries.entry", "position": [0, 0, 200, 14]}]}]})")
                       .arg(dbFile)
                       .toUtf8());
    }
    void TearDown() override
    {
        // The window goes before the settings it uses. The CA file, the folder and the secret
        // backend are shared by the whole process and are put back so the next test does not
        // inherit them.
        window.reset();
        HTTPClient::SetDefaultCAFile(QString());
        PreferencesModule::Reset();
        PreferencesModule::SetApplicationDataFolder(QString());
        SecretStore::SetBackend(nullptr);
        EngineTestHelper::Stop();
    }

    void NewWindow()
    {
        window = std::make_unique<tbReports>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        WaitForExposed(window.get());
    }

    // Tools ▸ Preferences…, with `steps` done in the window while it is up.
    void Preferences(const std::function<void(winPreferences &)> &steps)
    {
        // The timer keeps ticking while the steps run, and they may process events themselves. The
        // flag is set before anything else is done, so the steps are carried out once.
        bool seen = false;
        // trigger() does not return while the modal window is open, so the work is done from timer
        // ticks inside its event loop.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *preferences = qobject_cast<winPreferences *>(QApplication::activeModalWidget());
            if (!preferences || seen)
                return;
            seen = true;
            WaitForExposed(preferences);
            steps(*preferences);
            // Steps that only look at the settings leave the window open; it is closed here
            // without saving, which lets trigger() return.
            if (preferences->isVisible())
                preferences->reject();
        });
        poll.start(10);
        window->Event_EnableMenuItems();
        QAction *item = window->MenuItem(QStringLiteral("ToolsPreferences"));
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        // Without this a window that never came up would skip the steps, and with them their
        // checks, unnoticed.
        EXPECT_TRUE(seen);
    }

    // The fixture shares the keyring backend with SecretStore, so a test can read directly what
    // the preferences stored.
    QString report;
    std::unique_ptr<tbReports> window;
    std::shared_ptr<MemorySecretBackend> secrets;
};

}  // namespace

TEST_F(ReportsMailTest, SettingsFromThePreferencesSendTheShownReportToTheServer)
{
    // The server insists on encryption and on this very login, so a mail can only arrive if the
    // address, port, name, password and secure connection typed below were all put to use.
    SMTPTestServer::Options options;
    options.tls = true;
    options.requireTLS = true;
    options.user = kUser;
    options.password = kPassword;
    SMTPTestServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    // The client has to verify the server's certificate against the CA file the server provides,
    // so it is set before the mail is sent.
    HTTPClient::SetDefaultCAFile(server.CAFile());

    ::testing::internal::CaptureStderr();
    NewWindow();
    Preferences([&](winPreferences &preferences) {
        Type(preferences.txtServerAddress, QStringLiteral("127.0.0.1"));
        Type(preferences.txtServerPort, QString::number(server.Port()));
        Type(preferences.txtServerUserName, kUser);
        Type(preferences.txtServerPassword, kPassword);
        preferences.chkUseSecureConnection->click();
        // The user picks "TLS v1.2" in the list.
        preferences.pmConnectionType->setFocus();
        // Up and then Down makes the choice by key events, as a user would; the check after it
        // makes sure of the entry they end on.
        Press(preferences.pmConnectionType, Qt::Key_Up);
        Press(preferences.pmConnectionType, Qt::Key_Down);
        EXPECT_EQ(preferences.pmConnectionType->currentText(), QStringLiteral("TLS v1.2"));
        Screenshot(&preferences, QStringLiteral("reports-tools-preferences-mail"));
        preferences.ccOKCancelInstance->pbRight()->click();
    });
    // The settings are on disk, the password in the keyring only.
    const QString prefsFile = PreferencesModule::GetPreferencesFile();
    QFile stored(prefsFile);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray prefsText = stored.readAll();
    EXPECT_TRUE(prefsText.contains("127.0.0.1"));
    EXPECT_TRUE(prefsText.contains(kUser.toUtf8()));
    // Not even the name of the setting may be in the file. The next check shows the password was
    // not just dropped but went to the keyring.
    EXPECT_FALSE(prefsText.contains("ServerPassword"));
    ASSERT_TRUE(secrets->Read(PreferencesModule::PasswordKey()).has_value());

    // File ▸ Open, Report ▸ Run, File ▸ Export ▸ Email PDF.
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(report);
        window->MenuItem(QStringLiteral("FileOpen"))->trigger();
    }
    auto finished = std::make_shared<bool>(false);
    QObject::connect(window->ctlPreview(), &PreviewCC::ReportFinished, [finished] { *finished = true; });
    window->Event_EnableMenuItems();
    window->MenuItem(QStringLiteral("ReportRun"))->trigger();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return *finished; }, 60000));
    QStringList remembered;
    // Answers the question for a recipient, which would otherwise wait for a person; true means
    // the mail is to be sent.
    window->ctlPreview()->RecipientPrompt = [&](const QString &last, QString &recipient) {
        remembered << last;
        recipient = QStringLiteral("boss@example.org");
        return true;
    };
    // Lives until the end of the test, so a box shown at any time during the sending is kept for
    // the check.
    DialogRecorder boxes;
    window->Event_EnableMenuItems();
    QAction *mail = window->MenuItem(QStringLiteral("ExportPDFinEMail"));
    ASSERT_TRUE(mail->isEnabled());
    mail->trigger();
    // Sending goes on in the event loop after trigger() has returned, so the mail is done only
    // when none is pending.
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return window->ctlPreview()->sock_email()->Pending() == 0; }));
    // The capture ends before the next ASSERT can leave the test. The text serves twice: as the
    // explanation if the mail failed, and in the search for the password.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.Count(), 0) << boxes.Last().title.toStdString() << ": " << boxes.Last().explanation.toStdString();
    EXPECT_TRUE(window->ctlPreview()->bMailSent) << errors;

    const QStringList events = server.Events();
    // Either way of logging in will do, but both must have happened over TLS.
    EXPECT_TRUE(events.contains("AUTH PLAIN ok tls=1") || events.contains("AUTH LOGIN ok tls=1"))
        << events.join(" | ").toStdString();
    const QByteArray pdf = Attachment(server.Message(1));
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    // The text tool reads from a file, and the block around the writing closes it first so that
    // all of it is on disk.
    const QString path = TestEnvironment::NewFolder(QStringLiteral("received")) + QStringLiteral("/report.pdf");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
    }
    EXPECT_TRUE(RunTool("pdftotext", {path, "-"}).contains(QStringLiteral("Mailed entry")));

    // The password, in either form, is in no file of the test's home, in no
    // log line and nowhere the server wrote.
    const QByteArray plain = kPassword.toUtf8();
    // The password has 62 bytes, which make 84 characters in base64. The first 40 of them are
    // searched for, as the whole could be broken over two lines and then be missed.
    const QByteArray encoded = kPassword.toUtf8().toBase64().left(40);
    // Hidden files and subfolders are included, as settings and logs are often kept there.
    QDirIterator files(TestEnvironment::HomeFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = f.readAll();
        EXPECT_FALSE(text.contains(plain)) << f.fileName().toStdString();
        EXPECT_FALSE(text.contains(encoded)) << f.fileName().toStdString();
    }
    EXPECT_EQ(errors.find(plain.toStdString()), std::string::npos);
    EXPECT_EQ(errors.find(encoded.toStdString()), std::string::npos);
    // The engine's own messages are a separate place from the error output and are searched as
    // well.
    for (const QString &line : EngineTestHelper::Messages(*App().Engine)) {
        EXPECT_FALSE(line.contains(kPassword));
        EXPECT_FALSE(line.contains(QString::fromLatin1(encoded)));
    }
}

// Two windows with a Reset() between them stand for two runs of the program; the preferences
// folder and the keyring backend are all that carries over.
TEST_F(ReportsMailTest, TheNextRunsFirstWindowShowsTheStoredSettings)
{
    NewWindow();
    Preferences([&](winPreferences &preferences) {
        Type(preferences.txtServerAddress, QStringLiteral("mail.example.org"));
        Type(preferences.txtServerPassword, kPassword);
        // Unticked: the field lists keep the database's order.
        preferences.chkSortDBColumns->click();
        preferences.ccOKCancelInstance->pbRight()->click();
    });
    // The first window is gone before the values in memory are dropped, so it cannot put any of
    // them back.
    window.reset();

    // A new run: nothing in memory, the file and the keyring as left.
    PreferencesModule::Reset();
    NewWindow();
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ServerAddress")).StringValue(),
              QStringLiteral("mail.example.org"));
    // The stored setting is the opposite of the tick box: unticking the sorting stores true.
    EXPECT_TRUE(PreferencesModule::GetPref(QStringLiteral("DontSortFieldnames")).BooleanValue());
    Preferences([&](winPreferences &preferences) {
        EXPECT_EQ(preferences.txtServerAddress->text(), QStringLiteral("mail.example.org"));
        // Shows that the password finds its way back from the keyring into the field, in full.
        EXPECT_EQ(preferences.txtServerPassword->text(), kPassword);
        EXPECT_FALSE(preferences.chkSortDBColumns->isChecked());
    });
}
