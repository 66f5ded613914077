/*
 * Asks the user for a line of text through one shared dialog that is set up afresh for each
 * question. The ShowDialog variants fill in defaults and end in ShowDialog, which moves to the
 * main thread and calls Run. Run sets parent, size, position, texts and optional rows in that
 * order, since each step measures what the one before left. It then waits until a button handler
 * sets m_Canceled and hides the window, and builds the answer from the controls. A recorder or a
 * responder can stand in for the user.
 */
#include "core/windows/InputBox.h"

#include "core/helpers/modVisualBasic.h"
#include "platform/DialogRecorder.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Becomes null by itself when a parent window is destroyed and takes the dialog along, so Instance
// can tell that a new one is needed.
QPointer<InputBox> g_instance;
InputBox::Responder g_responder;

// Geometry arithmetic is done in floating point and truncated toward zero;
// the clamp keeps absurd inputs (huge x or y) from overflowing the cast.
int TruncToInt(double value)
{
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    // Ordinary values lose their fraction: 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(std::trunc(value));
}

int ClampToInt(qint64 value)
{
    // The detour through double is exact for every value in int's range, and larger ones are
    // clamped anyway.
    return TruncToInt(static_cast<double>(value));
}

// The field tells the dialog after its own focus handling has run, so the
// whole-text selection is not undone by it.
class ValueField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> gotFocus;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        if (gotFocus)
            gotFocus();
    }
};

// CustomizeWindowHint turns off the default title bar hints, so just the title and the minimize
// button are asked for. The same flags must be passed at each setParent call, which replaces the
// window flags.
constexpr Qt::WindowFlags kFrameFlags = Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                        | Qt::WindowMinimizeButtonHint;

}  // namespace

InputBox &InputBox::Instance()
{
    if (!g_instance)
        g_instance = new InputBox();
    return *g_instance;
}

void InputBox::SetResponder(Responder responder)
{
    g_responder = std::move(responder);
}

InputBox::InputBox() : QDialog(nullptr, Qt::Dialog | kFrameFlags)
{
    // The size must be set before the controls are made: their coordinates are laid out for 388 by
    // 158, and ResizeAnchored later measures changes from there.
    Layout();
    CreateControls();
}

void InputBox::Layout()
{
    setObjectName(QStringLiteral("InputBox"));
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    setWindowTitle(QStringLiteral("  [TITLE]"));
    setSizeGripEnabled(false);
    resize(388, 158);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // Centres the window in the usable area: 1920 wide from x 0 gives (1920 - 388) / 2 = 766.
        // The 388 and 158 must match the resize above.
        move(avail.x() + (avail.width() - 388) / 2, avail.y() + (avail.height() - 158) / 2);
    }
}

void InputBox::CreateControls()
{
    _CreateControls0();
}

void InputBox::_CreateControls0()
{
    // The bracketed texts here and below are placeholders that Run replaces before the dialog is
    // shown.
    auto *field = new ValueField(this);
    field->setObjectName(QStringLiteral("txtValue"));
    field->setGeometry(132, 89, 236, 22);
    field->setText(QStringLiteral("[DEFAULT]"));
    field->gotFocus = [this] { txtValue_GotFocus(); };
    m_txtValue = field;

    m_cmdOK = new QPushButton(QStringLiteral("[OK]"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setGeometry(299, 123, 69, 21);
    m_cmdOK->setDefault(true);
    m_cmdOK->setAutoDefault(true);

    m_cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setGeometry(218, 123, 69, 21);
    // Keeps Cancel from becoming the default button when it gets the focus, so OK stays the
    // default.
    m_cmdCancel->setAutoDefault(false);

    m_lblPrompt = new QLabel(QStringLiteral("[PROMPT]"), this);
    m_lblPrompt->setTextFormat(Qt::PlainText);
    m_lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    m_lblPrompt->setGeometry(20, 20, 348, 57);
    m_lblPrompt->setWordWrap(true);
    m_lblPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblPrompt->setTextInteractionFlags(Qt::NoTextInteraction);
    m_lblPrompt->setTextFormat(Qt::PlainText);

    m_lblListLabel = new QLabel(QStringLiteral("List label"), this);
    m_lblListLabel->setTextFormat(Qt::PlainText);
    m_lblListLabel->setObjectName(QStringLiteral("lblListLabel"));
    m_lblListLabel->setGeometry(20, 58, 100, 20);
    m_lblListLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lblListLabel->setTextFormat(Qt::PlainText);
    m_lblListLabel->setVisible(false);

    m_lblValueLabel = new QLabel(QStringLiteral("Value label"), this);
    m_lblValueLabel->setTextFormat(Qt::PlainText);
    m_lblValueLabel->setObjectName(QStringLiteral("lblValueLabel"));
    m_lblValueLabel->setGeometry(20, 90, 100, 20);
    m_lblValueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lblValueLabel->setTextFormat(Qt::PlainText);
    m_lblValueLabel->setVisible(false);

    m_popList = new QComboBox(this);
    m_popList->setObjectName(QStringLiteral("popList"));
    m_popList->setGeometry(132, 58, 236, 20);
    m_popList->setVisible(false);

    QWidget::setTabOrder(m_txtValue, m_cmdOK);
    QWidget::setTabOrder(m_cmdOK, m_cmdCancel);
    QWidget::setTabOrder(m_cmdCancel, m_popList);
    m_lblPrompt->setFocusPolicy(Qt::NoFocus);
    m_lblListLabel->setFocusPolicy(Qt::NoFocus);
    m_lblValueLabel->setFocusPolicy(Qt::NoFocus);

    // The flags are left, top, right, bottom. A control tied to two opposite edges stretches, and
    // one tied only to the far edge moves. The prompt takes up added height, while the buttons and
    // the field move down with the bottom edge.
    m_anchors = {
        {m_txtValue, true, false, true, true},
        {m_cmdOK, false, false, true, true},
        {m_cmdCancel, false, false, true, true},
        {m_lblPrompt, true, true, true, true},
        {m_lblListLabel, true, true, false, false},
        {m_lblValueLabel, true, true, false, false},
        {m_popList, true, true, false, false},
    };

    connect(m_cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Action(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Action(); });
}

void InputBox::ResizeAnchored(int width, int height)
{
    // Both differences are taken before setFixedSize changes the window's own size. From 388 to
    // 800 wide dw is 412: the field, tied left and right, grows from 236 to 648, and OK, tied
    // right, moves from x 299 to 711.
    const int dw = width - this->width();
    const int dh = height - this->height();
    for (const Anchored &a : m_anchors) {
        QRect g = a.control->geometry();
        if (a.right) {
            if (a.left)
                g.setWidth(g.width() + dw);
            else
                g.moveLeft(g.x() + dw);
        }
        if (a.bottom) {
            if (a.top)
                g.setHeight(g.height() + dh);
            else
                g.moveTop(g.y() + dh);
        }
        a.control->setGeometry(g);
    }
    // The user cannot resize the dialog; only ShowDialog sizes it.
    setFixedSize(width, height);
}

void InputBox::PlaceLabelled(QLabel *label, QWidget *field)
{
    // A third of the width for the label and the rest for its field, as laid
    // out; a label whose text needs more ("Destination Name:" at a large font)
    // gets it, and the dialog widens only when the field would become too
    // narrow to use.
    constexpr int kNarrowestField = 120;
    // With a width of 388 and the label at x 20, third is 109, the field starts at 149 and ends at
    // 367, so it is 218 wide. A label that needs 250 moves the start to 290 and leaves 77, less
    // than 120, so the window widens to 290 + 120 + 20 = 430 and the field ends at 410.
    const int l = label->x();
    const int third = TruncToInt(width() / 3.0 - l);
    const int labelWidth = std::max(third, label->sizeHint().width());
    const int fieldLeft = 2 * l + labelWidth;
    int fieldRight = 2 * l + third + TruncToInt(width() / 3.0 * 2.0 - 2.0 * l);
    if (fieldRight - fieldLeft < kNarrowestField) {
        ResizeAnchored(fieldLeft + kNarrowestField + l, height());
        fieldRight = width() - l;
    }
    // Set after the possible resize, because ResizeAnchored may have moved or stretched the field;
    // these values replace what it did.
    label->resize(labelWidth, std::max(label->height(), label->sizeHint().height()));
    field->setGeometry(fieldLeft, field->y(), fieldRight - fieldLeft, field->height());
}

QString InputBox::GetDefaultFont()
{
    return QStringLiteral("Helvetica");
}

QString InputBox::PackageInfo()
{
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? name : name + QLatin1Char(' ') + version;
}

void InputBox::txtValue_GotFocus()
{
    // Selects the whole text, so typing replaces the default answer.
    m_txtValue->setSelection(0, static_cast<int>(m_txtValue->text().size()));
}

void InputBox::cmdOK_Action()
{
    // Hiding a QDialog ends its exec loop, so Run goes on from there and reads this flag; the
    // dialog's result code is not used.
    m_Canceled = false;
    hide();
}

void InputBox::cmdCancel_Action()
{
    m_Canceled = true;
    hide();
}

void InputBox::reject()
{
    // QDialog calls this for Escape. Going through the Cancel handler sets the flag, which would
    // otherwise keep its value from an earlier use.
    cmdCancel_Action();
}

void InputBox::closeEvent(QCloseEvent *event)
{
    // The close is refused and turned into a hide, since the shared dialog is used again.
    event->ignore();
    cmdCancel_Action();
}

QString InputBox::ShowDialog(const QString &prompt, const QString &title, const QString &defaultText,
                             qint64 x, qint64 y, const QString &fontName, qint64 fontSize,
                             QWidget *parent, const QString &okCaption,
                             const std::optional<QStringList> &listItems, const QString &listLabel,
                             const QString &valueLabel)
{
    QString result;
    // A parent lives on the main thread; only its guarded pointer crosses
    // over, so a window closed meanwhile is not used.
    QPointer<QWidget> guardedParent(parent);
    // The lambda captures by reference, which relies on Run not returning before the work is done.
    const bool ran = MainThread::Run([&] {
        DialogRecorder *recorder = DialogRecorder::Active();
        // A responder takes precedence over a recorder: with both set, the real dialog is
        // configured and shown.
        if (recorder && !g_responder) {
            DialogRecord record;
            record.kind = QStringLiteral("InputBox");
            record.title = QStringLiteral("  ") + (title.isEmpty() ? PackageInfo() : title);
            record.message = prompt;
            record.explanation = defaultText;
            record.buttons = QStringList{okCaption, QStringLiteral("Cancel")};
            record.onMainThread = MainThread::IsMainThread();
            result = recorder->RecordTextDialog(record);
            return;
        }
        result = Instance().Run(prompt, title, defaultText, x, y, fontName, fontSize, guardedParent.data(),
                                okCaption, listItems, listLabel, valueLabel);
    });
    // The result is still empty here, so the caller sees the same as after Cancel.
    if (!ran)
        SystemLog::Write(QStringLiteral("Input box not shown (the application is quitting)"));
    return result;
}

QString InputBox::ShowDialog2(const QString &prompt, QWidget *parent)
{
    // A position of 0, 0 makes Run centre the dialog, or place it at the top of the parent when
    // there is one.
    return ShowDialog(prompt, PackageInfo(), QString(), 0, 0, QString(), 12, parent,
                      QStringLiteral("OK"), std::nullopt, QString(), QString());
}

QString InputBox::ShowDialog5(const QString &prompt, const QString &title, const QString &defaultText,
                              QWidget *parent, const QString &okCaption)
{
    return ShowDialog(prompt, title, defaultText, 0, 0, QString(), 12, parent, okCaption, std::nullopt,
                      QString(), QString());
}

QString InputBox::ShowDialog6(const QString &prompt, const QString &title, const QString &defaultText,
                              qint64 x, qint64 y, QWidget *parent)
{
    return ShowDialog(prompt, title, defaultText, x, y, QString(), 12, parent, QStringLiteral("OK"),
                      std::nullopt, QString(), QString());
}

QString InputBox::ShowDialog8(const QString &prompt, const QString &title, const QString &defaultText,
                              QWidget *parent, const QString &okCaption,
                              const std::optional<QStringList> &listItems, const QString &listLabel,
                              const QString &valueLabel)
{
    return ShowDialog(prompt, title, defaultText, 0, 0, QString(), 12, parent, okCaption, listItems,
                      listLabel, valueLabel);
}

QString InputBox::Run(const QString &prompt, const QString &titleIn, const QString &defaultText,
                      qint64 x, qint64 y, const QString &fontNameIn, qint64 fontSizeIn,
                      QWidget *parent, const QString &okCaption,
                      const std::optional<QStringList> &listItems, const QString &listLabel,
                      const QString &valueLabel)
{
    const QString title = titleIn.isEmpty() ? PackageInfo() : titleIn;

    // Stands in when there is no primary screen, so the arithmetic below still has an area to work
    // with.
    QRect avail(0, 0, 1024, 768);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        avail = screen->availableGeometry();
    const qint64 availWidth = avail.width();
    const qint64 availHeight = avail.height();
    // Pulls a position beyond the far edge back to 50 short of it: in an area 1024 wide, x 2000
    // becomes 974. The same is done for y.
    if (availWidth < x)
        x = availWidth - 50;
    if (availHeight < y)
        y = availHeight - 50;

    // Keeps the size usable and above zero, as setPixelSize requires: 0 becomes 7 and 200 becomes
    // 72.
    const int fontSize = static_cast<int>(std::clamp<qint64>(fontSizeIn, 7, 72));
    const QString fontName = modVisualBasic::DoesFontExist(fontNameIn) ? fontNameIn : GetDefaultFont();

    // The window is reparented for each use: a sheet on the parent, or a
    // free application-modal dialog.
    if (parent) {
        // Reparenting resets the window's position and hides it, so it comes before the geometry
        // is set and the dialog is shown.
        setParent(parent, Qt::Sheet | kFrameFlags);
        setWindowModality(Qt::WindowModal);
        // Two thirds of the parent's width: 900 gives 600. The height stays as the last use left
        // it.
        ResizeAnchored(TruncToInt(parent->width() / 3.0 * 2.0), height());
    } else {
        setParent(nullptr, Qt::Dialog | kFrameFlags);
        setWindowModality(Qt::ApplicationModal);
    }

    // Measured after the width is settled, since the wrapping depends on the label's width. A text
    // 97 high in a label of 57 turns a window of 158 into 97 + 158 - 57 = 198, and the anchored
    // label gains the same 40. A shorter text shrinks nothing.
    const qint64 h = modVisualBasic::TextHeight(prompt, m_lblPrompt->width(), fontName, fontSize);
    if (m_lblPrompt->height() < h)
        ResizeAnchored(width(), ClampToInt(h + height() - m_lblPrompt->height()));

    // Any position below 1 means centred, so 0 and negative values cannot be used as real
    // coordinates. It uses the final size, after both resizes above.
    if (x < 1)
        x = TruncToInt((availWidth - width()) / 2.0);
    if (y < 1)
        y = TruncToInt((availHeight - height()) / 2.0);
    if (!parent) {
        // Left and top are the content's, as geometry() reports them.
        setGeometry(ClampToInt(x), ClampToInt(y), width(), height());
    } else {
        // Sheet-like: centred on the parent's top edge.
        const QRect pg = parent->window()->geometry();
        // With the parent's window at x 100 and 900 wide, a dialog of 600 goes to 100 + 150 = 250.
        // The x and y passed in have no effect here.
        setGeometry(pg.x() + (pg.width() - width()) / 2, pg.y(), width(), height());
    }

    setWindowTitle(QStringLiteral("  ") + title);

    QFont font(fontName);
    font.setPixelSize(fontSize);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    m_txtValue->setFont(font);
    m_txtValue->setText(defaultText);
    m_lblPrompt->setFont(font);
    m_lblPrompt->setText(prompt);

    m_cmdOK->setText(okCaption);

    // Both the items and a label are needed; items without a label leave the list hidden. An empty
    // list with a label is still shown.
    if (listItems && !listLabel.isEmpty()) {
        m_lblListLabel->setText(listLabel);
        // The rows of the previous question are still in the shared combo box.
        m_popList->clear();
        for (const QString &item : *listItems)
            m_popList->addItem(item);
        // The combo box selects its first row by itself; the dialog selects none.
        m_popList->setCurrentIndex(-1);
        PlaceLabelled(m_lblListLabel, m_popList);
        m_lblListLabel->setVisible(true);
        m_popList->setVisible(true);
    } else {
        m_lblListLabel->setVisible(false);
        m_popList->setVisible(false);
    }

    if (!valueLabel.isEmpty()) {
        m_lblValueLabel->setText(valueLabel);
        m_lblValueLabel->setVisible(true);
        PlaceLabelled(m_lblValueLabel, m_txtValue);
    } else {
        // Without a label the field takes the prompt's left edge and width, which also undoes the
        // placement a labelled question left behind.
        m_txtValue->move(m_lblPrompt->x(), m_txtValue->y());
        m_txtValue->resize(m_lblPrompt->width(), m_txtValue->height());
        m_lblValueLabel->setVisible(false);
    }

    m_txtValue->setFocus(Qt::OtherFocusReason);

    // The parent can be destroyed while the dialog waits, and this object with it. No member may
    // be touched after the wait until self has been tested.
    QPointer<InputBox> self(this);
    if (g_responder) {
        show();
        // Activation is asynchronous on a real window system; the responder
        // must see the dialog as the user would, with the field focused.
        QApplication::setActiveWindow(this);
        g_responder(*this);
        // The responder may return without pressing a button; the window must not stay open for
        // the next use.
        if (self && isVisible())
            hide();
    } else {
        exec();
    }
    if (!self)
        return QString();  // the parent took the dialog with it

    // The dialog is hidden by now, so isVisible would be false for the list in any case. isHidden
    // reports whether the list itself was hidden.
    const bool listShown = !m_popList->isHidden();
    QString result;
    // A chosen row "Work" and the text "abc" give "Work|abc"; with no row chosen the answer is
    // "|abc". After Cancel the result stays empty, which a caller cannot tell from OK on an empty
    // field without a list.
    if (!m_Canceled)
        result = listShown ? m_popList->currentText() + QLatin1Char('|') + m_txtValue->text()
                           : m_txtValue->text();

    // Never stay a child of a window that may be closed before the next use.
    if (parent)
        setParent(nullptr, Qt::Dialog | kFrameFlags);
    return result;
}
