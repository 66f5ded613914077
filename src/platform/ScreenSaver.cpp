#include "platform/ScreenSaver.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusMessage>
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
    QDBusConnection::disconnectFromBus(m_connectionName);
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

bool ScreenSaver::IsActive()
{
    const QString address = BusAddress();
    if (address.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection(m_connectionName);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(m_connectionName);
        bus = QDBusConnection::connectToBus(address, m_connectionName);
        if (!bus.isConnected())
            return false;
    }
    QElapsedTimer budget;
    budget.start();
    for (const Service &service : kServices) {
        const qint64 left = m_timeoutMs - budget.elapsed();
        if (left <= 0)
            break;
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service.name), QLatin1String(service.path),
                                                           QLatin1String(service.interface),
                                                           QStringLiteral("GetActive"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, int(left));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return reply.arguments().constFirst().toBool();
        // A time-out means the service hangs: asking the next one would only
        // spend the same budget again.
        if (reply.type() == QDBusMessage::ErrorMessage
            && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
            break;
    }
    return false;
}
