#include "core/app/ModalOnTop.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

ModalOnTop::ModalOnTop(QObject *parent) : QObject(parent) {}

bool ModalOnTop::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show && event->type() != QEvent::ZOrderChange)
        return false;
    auto *window = qobject_cast<QWidget *>(watched);
    if (!window || !window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
        return false;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    // The box's own windows (a dialog it opens) belong above it.
    for (const QWidget *owner = window; owner; owner = owner->parentWidget())
        if (owner == modal)
            return false;
    // After the window has been mapped or raised: the event comes before.
    if (!m_raisePending) {
        m_raisePending = true;
        QMetaObject::invokeMethod(this, &ModalOnTop::RaiseModal, Qt::QueuedConnection);
    }
    return false;
}

void ModalOnTop::RaiseModal()
{
    m_raisePending = false;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    modal->raise();
    // A window of this application had the keyboard: the box takes it. With
    // another program in front, what the user types there stays there.
    if (QGuiApplication::focusWindow() && !modal->isActiveWindow())
        modal->activateWindow();
}
