#include "core/app/ModalOnTop.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

ModalOnTop::ModalOnTop(QObject *parent) : QObject(parent) {}

bool ModalOnTop::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type eventType = event->type();
    if (eventType != QEvent::Show && eventType != QEvent::Hide && eventType != QEvent::ZOrderChange
        && eventType != QEvent::WindowActivate && eventType != QEvent::WindowDeactivate)
        return false;
    auto *window = qobject_cast<QWidget *>(watched);
    if (!window || !window->isWindow())
        return false;
    if (window->isModal())
        TrackModal(window, eventType);
    if (eventType != QEvent::Show && eventType != QEvent::ZOrderChange)
        return false;
    const Qt::WindowType kind = window->windowType();
    if (kind == Qt::Popup || kind == Qt::ToolTip || kind == Qt::SplashScreen)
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

ModalOnTop::Box *ModalOnTop::Find(const QWidget *box)
{
    for (Box &entry : m_boxes)
        if (entry.box == box)
            return &entry;
    return nullptr;
}

void ModalOnTop::TrackModal(QWidget *box, QEvent::Type eventType)
{
    m_boxes.removeIf([](const Box &entry) { return !entry.box; });
    Box *entry = Find(box);
    switch (eventType) {
    case QEvent::Show:
        // Shown, not yet active: the active window is the one that had the keys.
        if (!entry)
            entry = &m_boxes.emplace_back();
        *entry = Box{box, QApplication::activeWindow(), false};
        break;
    case QEvent::WindowActivate:
        if (entry)
            entry->hadKeyboard = true;
        break;
    case QEvent::WindowDeactivate:
        // Hiding the box takes the keys from it before its hide event; only
        // a box that is still up afterwards lost them to another program.
        QMetaObject::invokeMethod(
            this,
            [this, guarded = QPointer<QWidget>(box)] {
                if (guarded && guarded->isVisible())
                    if (Box *still = Find(guarded))
                        still->hadKeyboard = false;
            },
            Qt::QueuedConnection);
        break;
    case QEvent::Hide:
        if (entry) {
            const QPointer<QWidget> before = entry->before;
            const bool hadKeyboard = entry->hadKeyboard;
            m_boxes.removeIf([box](const Box &other) { return other.box == box; });
            if (hadKeyboard && before && before != box)
                QMetaObject::invokeMethod(this, [before] { GiveKeyboardBack(before); }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
}

void ModalOnTop::GiveKeyboardBack(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    // Another box still up keeps the keys until it closes in turn.
    QWidget *target = window;
    if (QWidget *modal = QApplication::activeModalWidget()) {
        target = modal;
        for (const QWidget *owner = window; owner; owner = owner->parentWidget())
            if (owner == modal)
                target = window;
    }
    if (!target->isActiveWindow())
        target->activateWindow();
}
