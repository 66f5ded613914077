#include "platform/ScreenSaver.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdlib>

namespace {

struct Service {
    const char *name;
    const char *path;
    const char *interface;
};

// Asked in this order; the first one that answers decides.
constexpr Service kServices[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

// The interfaces whose ActiveChanged signal is followed.
constexpr const char *kListenedInterfaces[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

QAtomicInt g_connectionCounter;

}  // namespace

ScreenSaver::ScreenSaver(const QString &busAddress, int timeoutMs)
    : m_busAddress(busAddress),
      m_timeoutMs(timeoutMs > 0 ? timeoutMs : 1),
      m_connectionName(QStringLiteral("tb-screensaver-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

ScreenSaver::~ScreenSaver()
{
    StopListening();
    // Nothing of it is left on the connection: the watch on its end would
    // only have the connection's own end read it while it goes.
    QObject::disconnect(this, &QObject::destroyed, nullptr, nullptr);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void ScreenSaver::StopListening()
{
    // A connection let go of is closed later, on Qt's D-Bus thread, which
    // then goes over every object still listening on it and reads each one's
    // meta-object: this one too, even while it is being destroyed. So the
    // connection lets go of it first, a broken one too (asking to stop what
    // a partly failed start never began is harmless).
    delete m_watcher;
    m_watcher = nullptr;
    QDBusConnection bus(m_connectionName);
    for (const char *interface : kListenedInterfaces)
        bus.disconnect(QString(), QString(), QLatin1String(interface), QStringLiteral("ActiveChanged"), this,
                       SLOT(ActiveChanged(bool)));
    m_listening = false;
}

QString ScreenSaver::BusAddress() const
{
    if (!m_busAddress.isEmpty())
        return m_busAddress;
    // Only a bus that is really there: letting the D-Bus library look for
    // one itself may start a new bus daemon through X11 auto-launch.
    if (const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return QString::fromLocal8Bit(address);
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const QString socket = QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("bus"));
        if (QFileInfo(socket).exists())
            return QStringLiteral("unix:path=") + socket;
    }
    return QString();
}

void ScreenSaver::ActiveChanged(bool active)
{
    m_active = active;
}

void ScreenSaver::Forget()
{
    m_known = false;
}

bool ScreenSaver::IsActive()
{
    if (m_known) {
        // A broken bus sends no more signals: ask again once it is back.
        if (QDBusConnection(m_connectionName).isConnected())
            return m_active;
        m_known = false;
    }
    bool answered = false;
    const bool active = Ask(&answered);
    // Only a question that came to an end is kept: after a time-out the
    // next capture asks again, as it always did.
    if (answered && m_listening) {
        m_known = true;
        m_active = active;
    }
    return active;
}

bool ScreenSaver::Ask(bool *answered)
{
    *answered = false;
    const QString address = BusAddress();
    if (address.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection(m_connectionName);
    if (!bus.isConnected()) {
        StopListening();
        QDBusConnection::disconnectFromBus(m_connectionName);
        bus = QDBusConnection::connectToBus(address, m_connectionName);
        if (!bus.isConnected())
            return false;
    }
    if (!m_listening) {
        // Listening first, so a change while the question is under way is
        // not lost.
        bool ok = true;
        for (const char *interface : kListenedInterfaces)
            ok = bus.connect(QString(), QString(), QLatin1String(interface), QStringLiteral("ActiveChanged"), this,
                             SLOT(ActiveChanged(bool)))
                 && ok;
        m_watcher = new QDBusServiceWatcher(this);
        m_watcher->setConnection(bus);
        m_watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        m_watcher->setWatchedServices({QStringLiteral("org.freedesktop.ScreenSaver"),
                                       QStringLiteral("org.gnome.ScreenSaver")});
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { Forget(); });
        m_listening = ok;
    }
    ++m_questions;
    QElapsedTimer budget;
    budget.start();
    for (const Service &service : kServices) {
        const qint64 left = m_timeoutMs - budget.elapsed();
        if (left <= 0)
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service.name), QLatin1String(service.path),
                                                           QLatin1String(service.interface),
                                                           QStringLiteral("GetActive"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, int(left));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            *answered = true;
            return reply.arguments().constFirst().toBool();
        }
        // A time-out means the service hangs: asking the next one would only
        // spend the same budget again.
        if (reply.type() == QDBusMessage::ErrorMessage
            && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
            return false;
    }
    // Every service said no such name or object: no screen saver runs, until
    // the watcher sees one start.
    *answered = true;
    return false;
}
