#include "reports/designer/inspector/winEditTextProperty.h"

#include "platform/WindowLayout.h"
#include "reports/designer/scripteditor/ScriptArea.h"
#include "reports/params/ccOKCancel.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"

#include <QLabel>

winEditTextProperty::winEditTextProperty()
{
    // A title bar that moves the window and a zoom box; no close box, so the
    // window ends only through OK or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(mStrings::Edit_Property());
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(646, 345);

    m_txtEdit = new ScriptArea(this);
    m_txtEdit->setObjectName(QStringLiteral("txtEdit"));
    m_txtEdit->setGeometry(20, 32, 606, 261);
    m_txtEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_txtEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_txtEdit->setTabChangesFocus(false);

    m_ccOKCancel = new ccOKCancel(this);
    m_ccOKCancel->setObjectName(QStringLiteral("ccOKCancelInstance"));
    m_ccOKCancel->setGeometry(454, 305, 172, 27);
    m_ccOKCancel->setFocusPolicy(Qt::NoFocus);
    connect(m_ccOKCancel, &ccOKCancel::CancelClicked, this, &winEditTextProperty::ccOKCancelInstance_CancelClicked);
    connect(m_ccOKCancel, &ccOKCancel::OKClicked, this, &winEditTextProperty::ccOKCancelInstance_OKClicked);

    m_lblScript = new QLabel(mStrings::Right_Click_in_the_Edito(), this);
    m_lblScript->setObjectName(QStringLiteral("lblScript"));
    m_lblScript->setGeometry(20, 12, 606, 20);
    m_lblScript->setTextInteractionFlags(Qt::NoTextInteraction);

    setTabOrder(m_txtEdit, m_ccOKCancel);

    m_layout = new WindowLayout(this);
    m_layout->Lock(m_txtEdit, true, true, true, true);
    m_layout->Lock(m_ccOKCancel, false, false, true, true);
    m_layout->Lock(m_lblScript, true, true, false, false);

    m_ccOKCancel->OpenPane();
}

QString winEditTextProperty::EditText(const DID_UdadezodEro::DBWrapperRef &connection,
                                      const std::vector<DEZ_PrintKit::PrintBandRef> &bands, const QString &value,
                                      const QString &propertyName)
{
    msReturnValue = value;
    m_txtEdit->setPlainText(msReturnValue);
    const bool script = propertyName == QLatin1String("Script");
    if (!script && m_lblScript) {
        delete m_lblScript;
        m_lblScript = nullptr;
        const QRect editor = m_txtEdit->geometry();
        m_txtEdit->setGeometry(editor.x(), 12, editor.width(), editor.height() + 20);
        m_layout->Remeasure(m_txtEdit);
    }
    m_txtEdit->oDBWrapper = connection;
    m_txtEdit->aroBand = bands;
    if (script)
        m_txtEdit->EditorType = QStringLiteral("Script");

    QString edit = mStrings::Edit();
    if (const qsizetype mark = edit.indexOf(QLatin1Char('&')); mark >= 0)
        edit.remove(mark, 1);
    setWindowTitle(edit + QLatin1Char(' ') + propertyName + QLatin1Char(' ') + mDesignerStrings::Prop());

    m_txtEdit->setFocus();
    exec();
    return msReturnValue;
}

void winEditTextProperty::ccOKCancelInstance_OKClicked()
{
    msReturnValue = m_txtEdit->toPlainText();
    close();
}

void winEditTextProperty::ccOKCancelInstance_CancelClicked()
{
    close();
}
