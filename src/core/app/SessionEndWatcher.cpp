#include "core/app/SessionEndWatcher.h"

#include "core/app/UnhandledExceptionRouter.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/SessionEndSignals.h"

#include <QDBusConnection>

#include <utility>

SessionEndWatcher::SessionEndWatcher(QObject *parent)
    : QObject(parent)
    , m_signals(new SessionEndSignals(this))
{
    connect(m_signals, &SessionEndSignals::Received, this,
        [this](const QString &notice) { EndSession(notice, true); });
    QDBusConnection bus = QDBusConnection::systemBus();
    m_logind = bus.isConnected()
        && bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"), this,
            SLOT(PrepareForShutdown(bool)));
}

SessionEndWatcher::~SessionEndWatcher() = default;

bool SessionEndWatcher::SignalsInstalled() const
{
    return m_signals->Installed();
}

void SessionEndWatcher::CommitDataRequested()
{
    EndSession(QStringLiteral("commitDataRequest"), true);
}

void SessionEndWatcher::PrepareForShutdown(bool starting)
{
    if (starting) {
        EndSession(QStringLiteral("PrepareForShutdown"), false);
        m_shutdownOnlyAnnounced = !m_quitting;
        return;
    }
    // false is sent when a shutdown was cancelled; the session goes on,
    // unless a notice that ends it came meanwhile.
    if (std::exchange(m_shutdownOnlyAnnounced, false))
        UnhandledExceptionRouter::Guard([] { App().SessionGoesOn(); });
}

void SessionEndWatcher::EndSession(const QString &notice, bool quit)
{
    if (quit) {
        m_quitting = true;
        m_shutdownOnlyAnnounced = false;
    }
    UnhandledExceptionRouter::Guard([&] {
        App().SessionEnding(notice);
        // Quit runs the confirmation (skipped now that the session is ending)
        // and the usual Close; the event loop then ends with status 0.
        if (quit)
            App().Quit(0);
    });
}
