/*
 * Bridges Qt and desktop signals to the application object behind App(). Event handlers run inside
 * UnhandledExceptionRouter::Guard, so a throw ends there and not in Qt's loop. The light or dark
 * state is read once at construction and compared again on each palette change.
 */
#include "core/tbApplication.h"

#include "core/EasyStatusItem.h"
#include "core/tbDuzuzaririr.h"
#include "core/UnhandledExceptionRouter.h"
#include "platform/RuntimeException.h"

#include <QDBusConnection>
#include <QSessionManager>

tbApplication::tbApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // Closing the last window leaves the event loop running; the process ends through App().Quit.
    setQuitOnLastWindowClosed(false);
    // The session is ending (logout): no confirmation is asked, and the quit
    // goes ahead at once so the logout never waits on a dialog.
    connect(this, &QGuiApplication::commitDataRequest, this, [](QSessionManager &) {
        UnhandledExceptionRouter::Guard([] {
            App().SessionEnding();
            App().Quit(0);
        });
    });
    connect(this, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            UnhandledExceptionRouter::Guard([] { App().Activate(); });
    });
    // logind announces a shutdown or reboot before it happens.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForShutdown"), this,
                                         SLOT(PrepareForShutdown(bool)));
    m_dark = EasyStatusItem::IsDarkMode();
}

tbApplication::~tbApplication() = default;

bool tbApplication::notify(QObject *receiver, QEvent *event)
{
    // Stays false when the handler throws, so Qt sees such an event as not handled.
    bool result = false;
    UnhandledExceptionRouter::Guard([&] { result = QApplication::notify(receiver, event); });
    return result;
}

bool tbApplication::event(QEvent *event)
{
    const bool result = QApplication::event(event);
    if (event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = EasyStatusItem::IsDarkMode();
        // A palette can change without a switch between light and dark; only a switch is passed
        // on.
        if (dark != m_dark) {
            m_dark = dark;
            // Guarded here as well as in notify, so a throw still lets Qt's own result be
            // returned.
            UnhandledExceptionRouter::Guard([] { App().AppearanceChanged(); });
        }
    }
    return result;
}

void tbApplication::PrepareForShutdown(bool starting)
{
    if (starting)
        App().SessionEnding();
}
