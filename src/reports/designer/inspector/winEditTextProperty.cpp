/*
 * Runs the modal dialog in which a property's text is edited at length. The constructor lays out
 * the editor, hint and buttons; EditText loads the value, waits in exec() and returns
 * msReturnValue after a button slot has closed the window. That member alone carries the result:
 * it starts as the old value, OK replaces it, and Cancel leaves it, so cancelling hands back the
 * input unchanged. A band script is also compiled on OK, and an error can send the author back to
 * the editor.
 */
#include "reports/designer/inspector/winEditTextProperty.h"

#include "platform/WindowLayout.h"
#include "reports/designer/scripteditor/ScriptArea.h"
#include "reports/params/ccOKCancel.h"
#include "reports/engine/ScriptContext.h"
#include "reports/engine/ScriptMaster.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"

#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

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
    // The Tab key types a tab into the text instead of moving the focus away.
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
    // The hint is for scripts only. Without it the editor moves from 32 up to 12 and grows from
    // 261 to 281, so its lower edge stays at 293. The null pointer keeps a second call from doing
    // this again.
    if (!script && m_lblScript) {
        delete m_lblScript;
        m_lblScript = nullptr;
        const QRect editor = m_txtEdit->geometry();
        m_txtEdit->setGeometry(editor.x(), 12, editor.width(), editor.height() + 20);
        // The layout locked the editor at its former geometry, so it has to measure it again after
        // the move.
        m_layout->Remeasure(m_txtEdit);
    }
    m_txtEdit->oDBWrapper = connection;
    m_txtEdit->aroBand = bands;
    if (script)
        m_txtEdit->EditorType = QStringLiteral("Script");

    QString edit = mStrings::Edit();
    // Drops the keyboard mark of a menu text, so "&Edit" becomes "Edit"; a text without one stays
    // as it is.
    if (const qsizetype mark = edit.indexOf(QLatin1Char('&')); mark >= 0)
        edit.remove(mark, 1);
    setWindowTitle(edit + QLatin1Char(' ') + propertyName + QLatin1Char(' ') + mDesignerStrings::Prop());

    m_txtEdit->setFocus();
    exec();
    return msReturnValue;
}

namespace {

// Compiles a band script against the run's calls, as the run will, and keeps
// the first error with its line instead of logging it: the author is told in
// the editor, where the text can still be mended.
class BandScriptCheck : public ScriptEngine {
public:
    QString Error;
    int Line = 0;

protected:
    bool CompilerError(const ScriptLocation &location, qint64 code, const QMap<QString, QString> &) override
    {
        if (Error.isEmpty()) {
            Line = location.Line;
            Error = ScriptMaster::ErrorCodeToString(code) + QStringLiteral(" Line (") + QString::number(Line)
                    + QLatin1Char(')');
        }
        return false;
    }
};

}  // namespace

void winEditTextProperty::ccOKCancelInstance_OKClicked()
{
    const QString text = m_txtEdit->toPlainText();
    // A script of nothing but white space skips the check and is stored as typed.
    if (m_txtEdit->EditorType == QLatin1String("Script") && !text.trimmed().isEmpty()) {
        // Declared before the checker that is given its address, so it is destroyed after it.
        ScriptContext calls;
        BandScriptCheck check;
        check.SetContext(&calls);
        check.SetSource(text);
        if (!check.Precompile(0)) {
            const int answer = modGlobals::Alert(
                modGlobals::Stop, QStringLiteral("The band script has an error."),
                check.Error + QStringLiteral("\n\nUntil it is mended the band prints without its script."),
                QStringLiteral("Edit Script"), QString(), QStringLiteral("Keep As Is"), this);
            // Any answer but 3 returns to the editor with msReturnValue untouched; 3 falls through
            // and stores the text in spite of the error.
            if (answer != 3) {
                // Back to the editor, on the line the error is on.
                const QTextBlock block = m_txtEdit->document()->findBlockByNumber(std::max(0, check.Line - 1));
                if (block.isValid()) {
                    QTextCursor cursor(block);
                    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                    m_txtEdit->setTextCursor(cursor);
                }
                m_txtEdit->setFocus();
                return;
            }
        }
    }
    msReturnValue = text;
    close();
}

void winEditTextProperty::ccOKCancelInstance_CancelClicked()
{
    close();
}
