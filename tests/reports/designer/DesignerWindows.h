#pragma once

#include "support/TestEnvironment.h"

#include "platform/ScopeGuard.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

// Real windows on the X server (Xvfb): waiting until one is drawn, typing
// into it, and leaving a screenshot in $TB_SCREENSHOT_DIR (default: the test
// home) for a person to look at.
namespace DesignerWindows {

inline bool WaitForExposed(QWidget *window)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (window->windowHandle() && window->windowHandle()->isExposed())
            return true;
    }
    return false;
}

inline void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline void Screenshot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TB_SCREENSHOT_DIR", TestEnvironment::HomeFolder());
    QDir().mkpath(folder);
    Settle();
    const QRect frame = window->frameGeometry();
    QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull())
        shot = window->grab();
    shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A key pressed in a control, travelling up to its window as typed keys do.
inline bool Press(QWidget *target, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    return press.isAccepted();
}

// Runs `steps` once the dialog's own event loop (exec) has shown it; a step
// that stops early (a failed ASSERT) still leaves the dialog closed, so the
// test never waits on it.
inline void WhileOpen(QDialog *dialog, std::function<void()> steps)
{
    QTimer::singleShot(0, dialog, [dialog, steps] {
        ScopeGuard close([dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
        WaitForExposed(dialog);
        steps();
    });
}

}  // namespace DesignerWindows
