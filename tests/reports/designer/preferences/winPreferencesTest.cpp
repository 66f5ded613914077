// The designer preferences window on the X server: what it shows for the
// store's entries, what each change stores, OK, Cancel, Return and Escape.

#include "reports/designer/DesignerWindows.h"
#include "platform/MessageDialog.h"
#include "reports/model/PreferencesFixture.h"

#include "reports/params/ccOKCancel.h"
#include "reports/designer/preferences/winPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace DesignerWindows;

// Drives real windows with clicks and key presses, then looks at the PreferencesModule store, the
// file or the recorded dialogs. The store outlives a window, so a test can open a second one to
// see what the first left behind.
class winPreferencesTest : public PreferencesFixture {
protected:
    void SetUp() override
    {
        PreferencesFixture::SetUp();
        PreferencesModule::ReadPrefs();
    }
    // The caller owns the window, which goes away at the end of the caller's scope. The exposure
    // check is an EXPECT because gtest's fatal ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<winPreferences> open()
    {
        auto w = std::make_unique<winPreferences>();
        w->show();
        EXPECT_TRUE(WaitForExposed(w.get()));
        return w;
    }
    // Sends one key press per character, so each character is a user edit of its own. The key code
    // is only Key_Space or Key_A; what gets inserted is the text carried by the event, so "25"
    // goes as two Key_A presses with "2" and "5". The field is not cleared first.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        for (QChar c : text)
            Press(field, c.unicode() == ' ' ? Qt::Key_Space : Qt::Key_A, QString(c));
    }
    // Tells a missing entry from one that holds an empty text or false, which a check of the value
    // alone could not.
    static bool nil(const char *name) { return PreferencesModule::GetPref(QString::fromLatin1(name)).IsNil(); }
};

TEST_F(winPreferencesTest, AnEmptyStoreOpensWithItsDefaultsAndStoresNothing)
{
    auto w = open();
    Screenshot(w.get(), QStringLiteral("winPreferences-empty-store"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(w->size(), QSize(440, 320));
    EXPECT_EQ(w->grpEmailSettings->geometry(), QRect(20, 12, 400, 218));
    EXPECT_EQ(w->ccOKCancelInstance->geometry(), QRect(248, 273, 172, 27));
    EXPECT_TRUE(w->chkSortDBColumns->isChecked());
    EXPECT_FALSE(w->chkUseSecureConnection->isChecked());
    EXPECT_FALSE(w->pmConnectionType->isEnabled());
    EXPECT_EQ(w->pmConnectionType->currentText(), QStringLiteral("TLS v1.2"));
    EXPECT_EQ(w->pmConnectionType->count(), 4);
    for (QLineEdit *f : {w->txtServerAddress, w->txtServerPort, w->txtServerUserName, w->txtServerPassword})
        EXPECT_TRUE(f->text().isEmpty());
    EXPECT_EQ(w->txtServerPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->lblEmailServer->text(), QStringLiteral("EMail Server Address:"));
    EXPECT_EQ(w->chkUseSecureConnection->text(), QStringLiteral("Use Secure Connection"));
    EXPECT_EQ(w->ccOKCancelInstance->DefaultButtonCaption(), QStringLiteral("OK"));
    // Showing defaults must not write them: after opening, each of the seven entries is still
    // missing, so a later change of a default would still reach this user.
    for (const char *name : {"DontSortFieldnames", "EMailSecureConnection", "ConnectionType", "ServerAddress",
                             "ServerPort", "ServerUserName", "ServerPassword"})
        EXPECT_TRUE(nil(name)) << name;

    // Only the pane follows a resize, keeping its corner.
    w->resize(600, 400);
    // Lets the resize events run before the geometry is read. The window grew by 160 x 80, so the
    // pane moves from 248, 273 to 408, 353 with its size unchanged.
    Settle();
    EXPECT_EQ(w->ccOKCancelInstance->geometry(), QRect(408, 353, 172, 27));
    EXPECT_EQ(w->grpEmailSettings->geometry(), QRect(20, 12, 400, 218));
}

TEST_F(winPreferencesTest, StoredEntriesAreShownAndEveryUserChangeStoredAtOnce)
{
    // The entry has the opposite sense of the check box: a stored true means that "sort" is shown
    // unchecked.
    PreferencesModule::SetPref(QStringLiteral("DontSortFieldnames"), QStringLiteral("boolean"), true);
    // The value is the text "True" although the type says boolean, and the port below is no
    // number; both must still be shown as stored.
    PreferencesModule::SetPref(QStringLiteral("EMailSecureConnection"), QStringLiteral("boolean"), QStringLiteral("True"));
    PreferencesModule::SetPref(QStringLiteral("ConnectionType"), QStringLiteral("Integer"), QStringLiteral("3"));
    PreferencesModule::SetPref(QStringLiteral("ServerPort"), QStringLiteral("String"), QStringLiteral("twenty"));
    auto w = open();
    EXPECT_FALSE(w->chkSortDBColumns->isChecked());
    EXPECT_TRUE(w->chkUseSecureConnection->isChecked());
    EXPECT_TRUE(w->pmConnectionType->isEnabled());
    EXPECT_EQ(w->pmConnectionType->currentText(), QStringLiteral("TLS v1"));
    EXPECT_EQ(w->txtServerPort->text(), QStringLiteral("twenty"));

    w->chkSortDBColumns->click();
    // The click checked the box, so the inverted entry turns from true to false.
    EXPECT_FALSE(PreferencesModule::GetPref(QStringLiteral("DontSortFieldnames")).BooleanValue());
    // Clearing the secure box disables the menu; its row and entry stay.
    w->chkUseSecureConnection->click();
    EXPECT_FALSE(w->pmConnectionType->isEnabled());
    EXPECT_EQ(w->pmConnectionType->currentText(), QStringLiteral("TLS v1"));
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ConnectionType")).Int64Value(), 3);
    EXPECT_FALSE(PreferencesModule::GetPref(QStringLiteral("EMailSecureConnection")).BooleanValue());
    w->chkUseSecureConnection->click();
    EXPECT_TRUE(w->pmConnectionType->isEnabled());
    w->pmConnectionType->setFocus();
    // One row down from "TLS v1", stored as 3, is "TLS v1.1", stored as 4. The key press changes
    // the row as a user would, without opening the list.
    Press(w->pmConnectionType, Qt::Key_Down);
    EXPECT_EQ(w->pmConnectionType->currentText(), QStringLiteral("TLS v1.1"));
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ConnectionType")).Int64Value(), 4);

    // Each keystroke stores the whole text, blanks kept.
    type(w->txtServerAddress, QStringLiteral(" smtp "));
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ServerAddress")).StringValue(), QStringLiteral(" smtp "));
    // The field already held "twenty", so the typed character is added at its end and the stored
    // text becomes "twentyx".
    type(w->txtServerPort, QStringLiteral("x"));
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ServerPort")).StringValue(), QStringLiteral("twentyx"));
    Screenshot(w.get(), QStringLiteral("winPreferences-filled"));
}

TEST_F(winPreferencesTest, TrueIsReadInAnyCaseAndAnythingElseIsNotTrue)
{
    PreferencesModule::SetPref(QStringLiteral("DontSortFieldnames"), QStringLiteral("String"), QStringLiteral("true"));
    PreferencesModule::SetPref(QStringLiteral("EMailSecureConnection"), QStringLiteral("String"), QStringLiteral("TRUE"));
    auto w = open();
    EXPECT_FALSE(w->chkSortDBColumns->isChecked());
    EXPECT_TRUE(w->chkUseSecureConnection->isChecked());
    // The first window is still open here. The second one reads the store when it is created, so
    // it shows these later values: "1" and "yes" count as not true, which checks the inverted sort
    // box and clears the secure one.
    PreferencesModule::SetPref(QStringLiteral("DontSortFieldnames"), QStringLiteral("String"), QStringLiteral("1"));
    PreferencesModule::SetPref(QStringLiteral("EMailSecureConnection"), QStringLiteral("String"), QStringLiteral("yes"));
    auto again = open();
    EXPECT_TRUE(again->chkSortDBColumns->isChecked());
    EXPECT_FALSE(again->chkUseSecureConnection->isChecked());
    EXPECT_FALSE(again->pmConnectionType->isEnabled());
}

TEST_F(winPreferencesTest, AnUnofferedConnectionTypeShowsTheLastRow)
{
    // Numbers without a row and text that is no number both fall back to the last row on screen.
    // The entry itself must stay as it was: 2 and 99 read back unchanged, and "abc" reads as 0
    // because it has no integer value.
    for (const QString &stored : {QStringLiteral("2"), QStringLiteral("abc"), QStringLiteral("99")}) {
        PreferencesModule::SetPref(QStringLiteral("ConnectionType"), QStringLiteral("Integer"), stored);
        auto w = open();
        EXPECT_EQ(w->pmConnectionType->currentText(), QStringLiteral("TLS v1.2")) << stored.toStdString();
        EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ConnectionType")).Int64Value(),
                  stored == QStringLiteral("abc") ? 0 : stored.toLongLong());
    }
}

TEST_F(winPreferencesTest, ALongPasswordIsStoredAsBase64LinesAndShownWholeNextTime)
{
    // Nine characters, two of them two bytes long in UTF-8, and 60 more make 71 bytes. Base64
    // turns these into 96 characters, more than one line of 76 can hold, so the stored text has to
    // be broken.
    const QString password = QStringLiteral("pässwörd-") + QString(60, QLatin1Char('x'));
    {
        auto w = open();
        w->txtServerPassword->setFocus();
        // Qt does not count setText as a user's edit (it emits no textEdited), so the last
        // character is typed to make the window store the whole password.
        w->txtServerPassword->setText(password.left(password.size() - 1));
        type(w->txtServerPassword, password.right(1));
    }
    const QString stored = PreferencesModule::GetPref(QStringLiteral("ServerPassword")).StringValue();
    EXPECT_TRUE(stored.contains(QLatin1Char('\n')));
    for (const QString &line : stored.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 76);
    // QByteArray::fromBase64 skips characters outside its alphabet, so the line feeds need not be
    // removed first. The comparison with the UTF-8 bytes pins the encoding under the Base64.
    EXPECT_EQ(QByteArray::fromBase64(stored.toLatin1()), password.toUtf8());
    auto w = open();
    EXPECT_EQ(w->txtServerPassword->text(), password);
    // A carriage return and line feed between the groups must not matter: "cGFz" is "pas" and
    // "c3dk" is "swd".
    EXPECT_EQ(winPreferences::DecodePassword(QStringLiteral("cGFz\r\nc3dk")), QStringLiteral("passwd"));
    EXPECT_EQ(winPreferences::EncodePassword(QString()), QString());
}

TEST_F(winPreferencesTest, OKWritesTheFileAndClosesReturnDoesTheSame)
{
    auto w = open();
    type(w->txtServerUserName, QStringLiteral("me"));
    // The right button of the pane is OK and the left one Cancel; the tests reach them by
    // position.
    w->ccOKCancelInstance->pbRight()->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(fileBytes().contains("\"ServerUserName\""));

    auto again = open();
    type(again->txtServerAddress, QStringLiteral("mail"));
    Screenshot(again.get(), QStringLiteral("winPreferences-before-return"));
    // The focus is in a text field, so Return has to get from there to the default button, which
    // writes and closes as a click does.
    Press(again->txtServerAddress, Qt::Key_Return);
    EXPECT_FALSE(again->isVisible());
    EXPECT_TRUE(fileBytes().contains("\"mail\""));
    EXPECT_EQ(dialogs.Count(), 0);
}

TEST_F(winPreferencesTest, CancelAndEscapeCloseKeepingTheEditsInMemoryOnly)
{
    auto w = open();
    type(w->txtServerAddress, QStringLiteral("a"));
    w->ccOKCancelInstance->pbLeft()->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
    auto again = open();
    // Edits go to the store while typing and Cancel does not take them back, so a new window shows
    // the cancelled text.
    EXPECT_EQ(again->txtServerAddress->text(), QStringLiteral("a"));
    type(again->txtServerPort, QStringLiteral("25"));
    Screenshot(again.get(), QStringLiteral("winPreferences-before-escape"));
    Press(again->txtServerPort, Qt::Key_Escape);
    EXPECT_FALSE(again->isVisible());
    // Neither way of closing wrote anything, so the file does not exist yet.
    EXPECT_FALSE(QFileInfo::exists(file()));
    // The next write of any caller takes them to the file.
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    EXPECT_TRUE(fileBytes().contains("\"25\""));
}

TEST_F(winPreferencesTest, AFailedWriteIsShownEachTimeAndTheWindowStaysOpenUntilOKSucceeds)
{
    auto w = open();
    type(w->txtServerAddress, QStringLiteral("smtp"));
    QDir().mkpath(file());  // a folder where the file belongs
    // After the first failed OK the count is 1, after the second 2: each attempt brings exactly
    // one message, and an earlier failure does not silence the next.
    for (int i = 1; i <= 2; ++i) {
        w->ccOKCancelInstance->pbRight()->click();
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(dialogs.Count(), i);
        EXPECT_EQ(dialogs.Last().message, QStringLiteral("The designer preferences could not be saved."));
        EXPECT_EQ(dialogs.Last().icon, int(MessageDialog::IconType::Stop));  // a failure, as the other ones
        EXPECT_TRUE(dialogs.Last().explanation.startsWith(file()));
    }
    Screenshot(w.get(), QStringLiteral("winPreferences-after-failed-write"));
    // With the folder gone the path is free again, so the same window can now write the edit it
    // still holds.
    QDir(file()).removeRecursively();
    w->ccOKCancelInstance->pbRight()->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(fileBytes().contains("\"smtp\""));
}

// A plain TEST, because the fixture's recorder would take the message instead of letting the box
// appear. It therefore sets up the module and the secret store by hand and puts them back at the
// end.
TEST(winPreferencesScreens, TheFailureMessageAsShown)
{
    // The real message box over the window, photographed and closed by a
    // timer (no recorder): what the user reads after a failed OK.
    const QString root = TestEnvironment::NewFolder(QStringLiteral("appdata"));
    PreferencesModule::SetApplicationDataFolder(root);
    PreferencesModule::SetExecutableFile(QStringLiteral("tbDuzuzaririr"));
    PreferencesModule::Reset();
    SecretStore::SetBackend(std::make_shared<MemorySecretBackend>());
    PreferencesModule::ReadPrefs();
    QDir().mkpath(PreferencesModule::GetPreferencesFile());
    auto w = std::make_unique<winPreferences>();
    w->show();
    ASSERT_TRUE(WaitForExposed(w.get()));
    bool seen = false;
    QTimer poll;
    // The click on OK does not return while the modal box is open. The timer still fires in the
    // box's own event loop, so only this handler can check the box and close it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before the waiting below, so that a further tick cannot enter the handler a
        // second time for the same box.
        poll.stop();
        WaitForExposed(box);
        seen = box->text() == QStringLiteral("The designer preferences could not be saved.");
        Screenshot(box, QStringLiteral("winPreferences-failure-message"));
        box->accept();
    });
    poll.start(100);
    w->ccOKCancelInstance->pbRight()->click();
    // Stays false if no box came up or if its text was another one.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(w->isVisible());
    w->close();
    // These settings belong to the process and not to this test, so later tests would otherwise
    // start with this folder and backend.
    PreferencesModule::Reset();
    PreferencesModule::SetApplicationDataFolder(QString());
    PreferencesModule::SetExecutableFile(QString());
    SecretStore::SetBackend(nullptr);
}

}  // namespace
