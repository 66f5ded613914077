/*
 * Connects Qt's process-wide events to the application object: session end, activation and a
 * switch between light and dark. Events are delivered through notify, whose guard catches what a
 * handler throws. The constructor records the current mode, against which event compares later
 * palette changes.
 */
#include "core/app/tbApplication.h"

#include "core/menus/EasyStatusItem.h"
#include "core/app/ModalOnTop.h"
#include "core/app/SessionEndWatcher.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/app/UnhandledExceptionRouter.h"
#include "platform/RuntimeException.h"

#include <QSessionManager>

tbApplication::tbApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
    // The session is ending (logout, shutdown, the session's SIGTERM): no
    // confirmation is asked, and the quit goes ahead at once so the logout
    // never waits on a dialog.
    m_sessionEnd = new SessionEndWatcher(this);
    connect(this, &QGuiApplication::commitDataRequest, m_sessionEnd,
            [watcher = m_sessionEnd](QSessionManager &) { watcher->CommitDataRequested(); });
    connect(this, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            UnhandledExceptionRouter::Guard([] { App().Activate(); });
    });
    m_dark = EasyStatusItem::IsDarkMode();
    // On the application object, the filter sees events for main-thread objects before their
    // receivers do.
    installEventFilter(new ModalOnTop(this));
}

tbApplication::~tbApplication() = default;

bool tbApplication::notify(QObject *receiver, QEvent *event)
{
    // Remains false, so the event counts as unhandled, when the handler throws.
    bool result = false;
    UnhandledExceptionRouter::Guard([&] { result = QApplication::notify(receiver, event); });
    return result;
}

bool tbApplication::event(QEvent *event)
{
    const bool result = QApplication::event(event);
    if (event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = EasyStatusItem::IsDarkMode();
        // A palette change within the same mode is ignored.
        if (dark != m_dark) {
            m_dark = dark;
            UnhandledExceptionRouter::Guard([] { App().AppearanceChanged(); });
        }
    }
    return result;
}
