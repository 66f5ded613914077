#include "platform/SystemIdentity.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <atomic>
#include <pwd.h>
#include <unistd.h>

namespace {
std::atomic<const SystemIdentity *> g_instance { nullptr };

const SystemIdentity &systemIdentity()
{
    static const SystemIdentity *identity = new SystemIdentity(); // lives until the process ends
    return *identity;
}
} // namespace

SystemIdentity::~SystemIdentity() = default;

const SystemIdentity &SystemIdentity::Instance()
{
    const SystemIdentity *identity = g_instance.load(std::memory_order_acquire);
    return identity ? *identity : systemIdentity();
}

void SystemIdentity::SetInstance(const SystemIdentity *identity)
{
    g_instance.store(identity, std::memory_order_release);
}

QString SystemIdentity::UserName() const
{
    // The account the process runs as, not whoever owns the terminal: a
    // process started by a session manager has no terminal at all.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    QByteArray buffer(size, '\0');
    struct passwd entry { };
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found
        && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    const QString fromEnvironment = qEnvironmentVariable("LOGNAME");
    return fromEnvironment.isEmpty() ? qEnvironmentVariable("USER") : fromEnvironment;
}

QString SystemIdentity::HostName() const
{
    return QSysInfo::machineHostName();
}

QString SystemIdentity::MachineID() const
{
    const QString id = FirstLine(QStringLiteral("/etc/machine-id"));
    return id.isEmpty() ? FirstLine(QStringLiteral("/var/lib/dbus/machine-id")) : id;
}

QString SystemIdentity::HardwareUUID() const
{
    return FirstLine(QStringLiteral("/sys/class/dmi/id/product_uuid"));
}

qint64 SystemIdentity::OSVersionNumber() const
{
    QString version = QSysInfo::productVersion();
    if (version.isEmpty() || version == QStringLiteral("unknown"))
        version = QSysInfo::kernelVersion();
    return VersionNumber(version);
}

QString SystemIdentity::FirstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // These files hold one short line; anything longer is not what we expect.
    return QString::fromUtf8(file.read(4096)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

qint64 SystemIdentity::VersionNumber(const QString &version)
{
    const QStringList parts
        = version.split(QRegularExpression(QStringLiteral("[^0-9]+")), Qt::SkipEmptyParts);
    qint64 number = 0;
    const qint64 weights[] = { 10000, 100, 1 };
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        // A part of more than two digits would spill into the next one's
        // place; it is capped, never wrapped.
        number += qMin(parts.at(i).left(6).toLongLong(), i == 0 ? qint64(99999) : qint64(99)) * weights[i];
    }
    return number;
}
