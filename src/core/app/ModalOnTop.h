#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Keeps the box that waits for the user (the modal window) in front of the
// windows it blocks. Without a window manager nothing else does: a window
// shown or brought forward while a box is up (the status window asked for by
// a second start, an update offer, a bundle's dialog) would cover the box and
// leave the user with a window that takes no click. The box is raised again
// over it; it takes the keyboard only from a window of this application,
// never from another program the user is typing in. When a box that had the
// keyboard closes, the window that had it before gets it back: without a
// window manager the keys would go nowhere.
class ModalOnTop : public QObject {
    Q_OBJECT
public:
    explicit ModalOnTop(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A box up, with the window that had the keyboard when it came.
    struct Box {
        QPointer<QWidget> box;
        QPointer<QWidget> before;
        bool hadKeyboard = false;
    };

    void RaiseModal();
    Box *Find(const QWidget *box);
    void TrackModal(QWidget *box, QEvent::Type eventType);
    static void GiveKeyboardBack(QWidget *window);

    bool m_raisePending = false;
    QList<Box> m_boxes;
};
