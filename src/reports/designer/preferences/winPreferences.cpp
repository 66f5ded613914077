/*
 * Shows each designer preference in a control and carries every user change straight to
 * PreferencesModule. The constructor builds the controls, connects the change handlers and then
 * runs one _Open handler per setting, which reads the entry through GetPref; the matching _Action,
 * _Change or _TextChange handler passes the new value to SetPref. OK calls WritePrefs, and a
 * failed write leaves the dialog open. Both handlers of a pair must agree on the entry's name and
 * form: the sorting entry is stored inverted, the password as Base64, the connection type as a
 * tag.
 */
#include "reports/designer/preferences/winPreferences.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "platform/WindowLayout.h"
#include "reports/params/modPopupMenuExtends.h"
#include "reports/params/ccOKCancel.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"
#include "core/helpers/ControlHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Reads an entry as text. A value that StringValue rejects with a RuntimeException counts as empty
// text, so one bad entry does not keep the window from opening.
QString entryText(const QString &name)
{
    const Variant v = PreferencesModule::GetPref(name);
    try {
        return v.StringValue();
    } catch (const RuntimeException &) {
        return QString();
    }
}

QLabel *rowLabel(const QString &text, int top, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(12, top, 150, 22);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

winPreferences::winPreferences(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(mDesignerStrings::Preferences());
    resize(440, 320);
    setMinimumSize(64, 64);
    setSizeGripEnabled(false);

    chkSortDBColumns = new QCheckBox(QStringLiteral("Sort database columns alphabetically in source list"), this);
    chkSortDBColumns->setGeometry(20, 242, 400, 20);
    ccOKCancelInstance = new ccOKCancel(this);
    ccOKCancelInstance->move(440 - 20 - 172, 320 - 20 - 27);
    grpEmailSettings = new QGroupBox(QStringLiteral("Mail Server"), this);
    grpEmailSettings->setGeometry(20, 12, 400, 218);

    // The mail controls are children of the group, so their positions count from its corner, not
    // from the dialog's.
    QWidget *g = grpEmailSettings;
    chkUseSecureConnection = new QCheckBox(mStrings::EMail_Secure_Connection(), g);
    chkUseSecureConnection->setGeometry(12, 188, 250, 20);
    pmConnectionType = new QComboBox(g);
    pmConnectionType->setGeometry(168, 156, 184, 24);
    txtServerPassword = new QLineEdit(g);
    txtServerPassword->setEchoMode(QLineEdit::Password);
    txtServerPassword->setGeometry(168, 124, 210, 22);
    txtServerUserName = new QLineEdit(g);
    txtServerUserName->setGeometry(168, 92, 210, 22);
    txtServerPort = new QLineEdit(g);
    txtServerPort->setGeometry(168, 60, 52, 22);
    txtServerAddress = new QLineEdit(g);
    txtServerAddress->setGeometry(168, 28, 220, 22);
    lblEmailConnectionType = rowLabel(mStrings::EMail_Connection_Type(), 157, g);
    lblEmailPassword = rowLabel(mStrings::EMail_Password(), 124, g);
    lblEmailUsername = rowLabel(mStrings::EMail_Username(), 92, g);
    lblEmailPort = rowLabel(mStrings::EMail_Server_Port(), 60, g);
    lblEmailServer = rowLabel(mStrings::EMail_Server_Address(), 28, g);

    // The fields were created from the bottom up and tab order follows creation, so the chain is
    // set by hand. Each call places its second control behind its first, so the calls have to run
    // from the top down.
    setTabOrder(txtServerAddress, txtServerPort);
    setTabOrder(txtServerPort, txtServerUserName);
    setTabOrder(txtServerUserName, txtServerPassword);
    setTabOrder(txtServerPassword, pmConnectionType);
    setTabOrder(pmConnectionType, chkUseSecureConnection);
    setTabOrder(chkUseSecureConnection, chkSortDBColumns);
    setTabOrder(chkSortDBColumns, ccOKCancelInstance->pbLeft());
    setTabOrder(ccOKCancelInstance->pbLeft(), ccOKCancelInstance->pbRight());

    // Only the pane follows the window, keeping its bottom-right corner.
    m_layout = new WindowLayout(this);
    m_layout->Lock(ccOKCancelInstance, false, false, true, true);

    // Changes the user makes, never the values the open handlers show.
    connect(chkSortDBColumns, &QCheckBox::clicked, this, [this] { chkSortDBColumns_Action(); });
    connect(chkUseSecureConnection, &QCheckBox::clicked, this, [this] { chkUseSecureConnection_Action(); });
    connect(pmConnectionType, &QComboBox::activated, this, [this] { pmConnectionType_Change(); });
    connect(txtServerAddress, &QLineEdit::textEdited, this, [this] { txtServerAddress_TextChange(); });
    connect(txtServerPort, &QLineEdit::textEdited, this, [this] { txtServerPort_TextChange(); });
    connect(txtServerUserName, &QLineEdit::textEdited, this, [this] { txtServerUserName_TextChange(); });
    connect(txtServerPassword, &QLineEdit::textEdited, this, [this] { txtServerPassword_TextChange(); });
    connect(ccOKCancelInstance, &ccOKCancel::OKClicked, this, [this] { ccOKCancelInstance_OKClicked(); });
    connect(ccOKCancelInstance, &ccOKCancel::CancelClicked, this, [this] { ccOKCancelInstance_CancelClicked(); });

    // The controls exist: their open handlers run, then the pane opens.
    chkSortDBColumns_Open();
    chkUseSecureConnection_Open();
    pmConnectionType_Open();
    txtServerAddress_Open();
    txtServerPort_Open();
    txtServerUserName_Open();
    txtServerPassword_Open();
    ccOKCancelInstance->OpenPane();
    txtServerAddress->setFocus();
}

// Splits one run of Base64 into lines: 60 bytes of UTF-8 give 80 characters, so a line of 76, a
// line feed and a line of 4. There is no line feed at the end, and an empty password gives an
// empty string.
QString winPreferences::EncodePassword(const QString &password)
{
    const QByteArray base64 = password.toUtf8().toBase64();
    QString out;
    for (qsizetype i = 0; i < base64.size(); i += 76) {
        if (i > 0)
            out += QLatin1Char('\n');
        out += QString::fromLatin1(base64.mid(i, 76));
    }
    return out;
}

// Reverses EncodePassword. The line breaks go first, then fromBase64 skips whatever else is
// outside its alphabet instead of failing, so a damaged entry yields some text rather than an
// error.
QString winPreferences::DecodePassword(const QString &stored)
{
    QByteArray bytes = stored.toLatin1();
    bytes.replace('\r', QByteArray()).replace('\n', QByteArray());
    return QString::fromUtf8(QByteArray::fromBase64(bytes));
}

// The entry says not to sort and the box says to sort, so the value is turned round here and again
// in the action handler. An entry that reads as empty text is not "True" and leaves the box
// checked, which makes sorting the default.
void winPreferences::chkSortDBColumns_Open()
{
    const QSignalBlocker quiet(chkSortDBColumns);
    chkSortDBColumns->setChecked(!TextEquals(entryText(QStringLiteral("DontSortFieldnames")), QStringLiteral("True")));
}

void winPreferences::chkSortDBColumns_Action()
{
    PreferencesModule::SetPref(QStringLiteral("DontSortFieldnames"), QStringLiteral("boolean"),
                               !chkSortDBColumns->isChecked());
}

// Sets the enabled state of the type list by hand, because no signal links the two controls; the
// action handler repeats this after each click. Disabling does not change the list's choice.
void winPreferences::chkUseSecureConnection_Open()
{
    const QSignalBlocker quiet(chkUseSecureConnection);
    chkUseSecureConnection->setChecked(TextEquals(entryText(QStringLiteral("EMailSecureConnection")), QStringLiteral("True")));
    pmConnectionType->setEnabled(chkUseSecureConnection->isChecked());
}

void winPreferences::chkUseSecureConnection_Action()
{
    PreferencesModule::SetPref(QStringLiteral("EMailSecureConnection"), QStringLiteral("boolean"),
                               chkUseSecureConnection->isChecked());
    pmConnectionType->setEnabled(chkUseSecureConnection->isChecked());
}

// Selects the row by its tag, since tags and row numbers differ: a stored 4 selects row 2, "TLS
// v1.1". A nil entry becomes 0, which no row carries, and like any unknown tag it falls back to
// the last row, "TLS v1.2".
void winPreferences::pmConnectionType_Open()
{
    const QSignalBlocker quiet(pmConnectionType);
    pmConnectionType->clear();
    AddRowAndTag(pmConnectionType, QStringLiteral("SSL v2.3"), 1);
    AddRowAndTag(pmConnectionType, QStringLiteral("TLS v1"), 3);
    AddRowAndTag(pmConnectionType, QStringLiteral("TLS v1.1"), 4);
    AddRowAndTag(pmConnectionType, QStringLiteral("TLS v1.2"), 5);
    const Variant stored = PreferencesModule::GetPref(QStringLiteral("ConnectionType"));
    const qint64 wanted = stored.IsNil() ? 0 : stored.Int64Value();
    int row = pmConnectionType->count() - 1;
    for (int i = 0; i < pmConnectionType->count(); ++i)
        if (ControlHelpers::TagOf(pmConnectionType->itemData(i)).Int64Value() == wanted) {
            row = i;
            break;
        }
    pmConnectionType->setCurrentIndex(row);
}

void winPreferences::pmConnectionType_Change()
{
    const int row = pmConnectionType->currentIndex();
    if (row < 0)
        return;
    // Stores the tag rather than the row, so rows can be added or reordered without changing what
    // a stored entry means.
    PreferencesModule::SetPref(QStringLiteral("ConnectionType"), QStringLiteral("Integer"),
                               ControlHelpers::TagOf(pmConnectionType->itemData(row)).Int64Value());
}

// setText does not emit textEdited, so showing the entry cannot write it back; the same holds for
// the other text fields.
void winPreferences::txtServerAddress_Open()
{
    txtServerAddress->setText(entryText(QStringLiteral("ServerAddress")));
}

void winPreferences::txtServerAddress_TextChange()
{
    PreferencesModule::SetPref(QStringLiteral("ServerAddress"), QStringLiteral("String"), txtServerAddress->text());
}

void winPreferences::txtServerPort_Open()
{
    txtServerPort->setText(entryText(QStringLiteral("ServerPort")));
}

// The port is stored as text, so a cleared field is stored as empty instead of turning into 0.
void winPreferences::txtServerPort_TextChange()
{
    PreferencesModule::SetPref(QStringLiteral("ServerPort"), QStringLiteral("String"), txtServerPort->text());
}

void winPreferences::txtServerUserName_Open()
{
    txtServerUserName->setText(entryText(QStringLiteral("ServerUserName")));
}

void winPreferences::txtServerUserName_TextChange()
{
    PreferencesModule::SetPref(QStringLiteral("ServerUserName"), QStringLiteral("String"), txtServerUserName->text());
}

void winPreferences::txtServerPassword_Open()
{
    txtServerPassword->setText(DecodePassword(entryText(QStringLiteral("ServerPassword"))));
}

void winPreferences::txtServerPassword_TextChange()
{
    PreferencesModule::SetPref(QStringLiteral("ServerPassword"), QStringLiteral("String"),
                               EncodePassword(txtServerPassword->text()));
}

void winPreferences::ccOKCancelInstance_OKClicked()
{
    // None is passed here, and the error box below names the file and the reason. Either kind of
    // failure skips accept, so the user can press OK again.
    const PreferencesModule::WriteResult result = PreferencesModule::WritePrefs(PreferencesModule::FailureNotice::None);
    if (result.ok) {
        accept();
        return;
    }
    // The user was told of a missing data folder already.
    if (!result.systemError)
        modGlobals::ErrorBox(mStrings::Preferences_not_saved(),
                             QDir::toNativeSeparators(result.file) + QLatin1Char('\n') + result.reason, this);
}

void winPreferences::ccOKCancelInstance_CancelClicked()
{
    reject();
}
