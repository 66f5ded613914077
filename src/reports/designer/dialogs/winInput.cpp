/*
 * Asks for one line of text in a fixed-size modal window and hands it back to the caller. The
 * constructor builds the controls and wires their signals; GetInput then fills in the texts and
 * blocks in exec until a button handler closes the window. The text reaches the caller through
 * msReturnValue, which follows the field on each change, so it needs no reading when the window
 * closes.
 */
#include "reports/designer/dialogs/winInput.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "reports/params/ccOKCancel.h"
#include "reports/model/mStrings.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

namespace {

// The edit picture beside the prompt: a sheet of paper with a pencil across
// it, 64 x 64, drawn once.
const QPixmap &picEdit()
{
    // The static is filled on the first call rather than at program start, because a QPixmap needs
    // a running GUI application.
    static const QPixmap picture = [] {
        QPixmap p(64, 64);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(120, 120, 120), 1.5));
        g.setBrush(QColor(250, 250, 245));
        g.drawRect(QRectF(8.5, 4.5, 40, 52));
        g.setPen(QPen(QColor(170, 185, 210), 1.5));
        for (int y = 16; y <= 46; y += 8)
            g.drawLine(QPointF(14, y), QPointF(42, y));
        // With the origin moved and turned, the pencil is drawn flat along the x axis from 18 down
        // to its tip at -30. The turn puts that tip near (11, 55), the lower left of the sheet.
        g.translate(32, 34);
        g.rotate(-45);
        g.setPen(QPen(QColor(90, 70, 20), 1));
        g.setBrush(QColor(245, 190, 40));
        g.drawRect(QRectF(-22, -4, 34, 8));
        g.setBrush(QColor(230, 130, 140));
        g.drawRect(QRectF(12, -4, 6, 8));
        QPainterPath tip;
        tip.moveTo(-22, -4);
        tip.lineTo(-30, 0);
        tip.lineTo(-22, 4);
        tip.closeSubpath();
        g.setBrush(QColor(235, 215, 170));
        g.drawPath(tip);
        return p;
    }();
    return picture;
}

}  // namespace

winInput::winInput(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
    setModal(true);
    setFixedSize(458, 147);

    m_iconCvs = new QWidget(this);
    m_iconCvs->setGeometry(14, 14, 64, 64);
    m_iconCvs->setFocusPolicy(Qt::NoFocus);
    m_iconCvs->setAttribute(Qt::WA_TranslucentBackground);
    // The filter lets this class paint the plain child widget without a subclass for it.
    m_iconCvs->installEventFilter(this);
    m_txtInput = new QLineEdit(this);
    m_txtInput->setGeometry(93, 56, 345, 22);
    m_lblPrompt = new QLabel(this);
    m_lblPrompt->setGeometry(93, 14, 345, 32);
    QFont bold = m_lblPrompt->font();
    bold.setBold(true);
    bold.setPixelSize(12);
    m_lblPrompt->setFont(bold);
    m_lblPrompt->setWordWrap(true);
    m_lblPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblPrompt->setTextInteractionFlags(Qt::NoTextInteraction);
    m_ccOKCancelInstance = new ccOKCancel(this);
    m_ccOKCancelInstance->move(266, 100);

    connect(m_txtInput, &QLineEdit::textChanged, this, [this] { txtInput_TextChange(); });
    connect(m_ccOKCancelInstance, &ccOKCancel::CancelClicked, this, [this] { ccOKCancelInstance_CancelClicked(); });
    connect(m_ccOKCancelInstance, &ccOKCancel::OKClicked, this, [this] { ccOKCancelInstance_OKClicked(); });
    m_ccOKCancelInstance->OpenPane();
}

QPushButton *winInput::btnOK() const
{
    return m_ccOKCancelInstance->pbRight();
}

QPushButton *winInput::btnCancel() const
{
    return m_ccOKCancelInstance->pbLeft();
}

QString winInput::GetInput(const QString &prompt, const QString &okCaption, const QString &cancelCaption,
    const QString &noValueWarning, bool password)
{
    m_lblPrompt->setText(prompt);
    m_ccOKCancelInstance->SetDefaultButtonCaption(okCaption);
    m_ccOKCancelInstance->SetCancelButtonCaption(cancelCaption);
    msNoValueWarning = noValueWarning;
    m_txtInput->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    m_txtInput->setFocus();
    exec();
    return msReturnValue;
}

bool winInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_iconCvs && event->type() == QEvent::Paint) {
        iconCvs_Paint();
        // The event ends here, so the widget's own paint handling does not run after the picture
        // is drawn.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void winInput::iconCvs_Paint()
{
    QPainter g(m_iconCvs);
    g.drawPixmap(0, 0, picEdit());
    const QIcon note = style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    // The note's top left corner lies at the middle, (32, 32), so it covers the lower right
    // quarter; a side above 32 is cut off at the widget's edge.
    g.drawPixmap(QPointF(m_iconCvs->width() / 2.0, m_iconCvs->height() / 2.0), note.pixmap(side, side));
}

void winInput::txtInput_TextChange()
{
    msReturnValue = m_txtInput->text();
}

void winInput::ccOKCancelInstance_OKClicked()
{
    // Trimming serves this test only. Three spaces are refused when a warning is set, but accepted
    // and returned as three spaces when it is empty.
    if (Trim(m_txtInput->text()).isEmpty() && !msNoValueWarning.isEmpty()) {
        MessageBox(mStrings::Validation_Error() + EndOfLine() + EndOfLine() + msNoValueWarning);
        return;
    }
    // Set before accept, so the flag is already right when exec returns to GetInput.
    bCancelled = false;
    accept();
}

void winInput::ccOKCancelInstance_CancelClicked()
{
    bCancelled = true;
    reject();
}
