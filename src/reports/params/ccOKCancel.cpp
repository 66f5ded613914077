/*
 * Turns button clicks and unclaimed Return, Enter and Escape keys into two signals, OKClicked and
 * CancelClicked. The keys come through an event filter on the enclosing window and end in a click
 * on the matching button, so mouse and keyboard share one path. The filter acts on keys only after
 * OpenPane has run.
 */
#include "reports/params/ccOKCancel.h"

#include "reports/model/ReportStrings.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

#define TB_REPORT_STRINGS_DEFINE
#define TB_REPORT_STRINGS_OWNER ccOKCancel
#include "reports/model/ReportStringAccessors.def"

ccOKCancel::ccOKCancel(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(172, 27);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    m_left = new QPushButton(QStringLiteral("Cancel"), this);
    m_left->setObjectName(QStringLiteral("pbLeft"));
    m_left->setGeometry(0, 4, 80, 20);
    m_right = new QPushButton(QStringLiteral("OK"), this);
    m_right->setObjectName(QStringLiteral("pbRight"));
    m_right->setGeometry(92, 4, 80, 20);
    for (QPushButton *b : {m_left, m_right}) {
        // Return is the window's (see eventFilter), never a focused button's.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(m_left, &QPushButton::clicked, this, [this] { pbLeft_Action(); });
    connect(m_right, &QPushButton::clicked, this, [this] { pbRight_Action(); });
    // Without a parent there is no enclosing window yet; OpenPane looks for it again once the pane
    // has been embedded.
    if (parent)
        watchWindow();
}

QString ccOKCancel::CancelButtonCaption() const
{
    return m_left->text();
}

void ccOKCancel::SetCancelButtonCaption(const QString &caption)
{
    m_left->setText(caption);
    m_left->setVisible(!caption.isEmpty());
}

QString ccOKCancel::DefaultButtonCaption() const
{
    return m_right->text();
}

void ccOKCancel::SetDefaultButtonCaption(const QString &caption)
{
    m_right->setText(caption);
}

void ccOKCancel::FocusFirstControl()
{
    QWidget *top = window();
    // The focus chain is a ring, so coming back to the pane means that no control qualified. The
    // pane's own buttons and widgets of other windows are passed over. Visibility is tested
    // relative to the window, which lets this work before the window is shown.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) || w->window() != top)
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(top)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void ccOKCancel::OpenPane()
{
    if (m_open)
        return;
    // Set before Open is raised, so a handler that calls OpenPane again returns at once instead of
    // raising the signal a second time.
    m_open = true;
    watchWindow();
    SetCancelButtonCaption(kCancel());
    SetDefaultButtonCaption(kOK());
    m_left->setDefault(false);
    // Shown as the default button; pressing Return is handled by the filter.
    m_right->setDefault(true);
    emit Open();
}

void ccOKCancel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    OpenPane();
}

void ccOKCancel::watchWindow()
{
    QWidget *top = window();
    // A pane that is its own window has nothing to watch, and a window already watched needs no
    // second filter. If the pane has moved to another window, the filter is taken off the former
    // one first.
    if (top == this || top == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = top;
    top->installEventFilter(this);
}

bool ccOKCancel::eventFilter(QObject *watched, QEvent *event)
{
    // A key reaches the window itself only when the focused control and its
    // parents left it unaccepted.
    if (watched == m_watched && event->type() == QEvent::KeyPress && m_open) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the numeric keypad carries the keypad modifier, which is dropped here so that
        // it counts as a plain key. Combinations such as Ctrl+Return pass through untouched.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (m_right->isVisible() && m_right->isEnabled())
                    m_right->click();
                // The key is consumed even when OK is hidden or disabled, so the window does not
                // act on it either.
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                // Taken even with no cancel button: a dialog must not close
                // behind its window's back.
                if (m_left->isVisible() && m_left->isEnabled())
                    m_left->click();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ccOKCancel::pbLeft_Action()
{
    emit CancelClicked();
}

void ccOKCancel::pbRight_Action()
{
    emit OKClicked();
}
