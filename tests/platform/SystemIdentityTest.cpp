/*
 * Compares what SystemIdentity reports with the same facts read straight from the system, then
 * checks how version texts become numbers and how a replacement instance is installed. The
 * installed instance is shared by the whole process, so the last test removes its own before it
 * ends.
 */
#include "platform/SystemIdentity.h"

#include <QFile>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

QString FileLine(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A missing file, an unreadable one and an empty first line all come out as an empty string.
    return QString::fromUtf8(file.readLine()).trimmed();
}

// Makes VersionNumber callable from the tests and lets them choose the version reported.
class VersionProbe : public SystemIdentity {
public:
    using SystemIdentity::VersionNumber;
    qint64 version = 0;
    qint64 OSVersionNumber() const override { return version; }
};

TEST(SystemIdentity, ReadsTheFactsOfThisComputerAndAccount)
{
    const SystemIdentity &identity = SystemIdentity::Instance();
    const struct passwd *entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(identity.UserName(), QString::fromLocal8Bit(entry->pw_name));
    EXPECT_EQ(identity.HostName(), QSysInfo::machineHostName());
    QString machine = FileLine("/etc/machine-id");
    if (machine.isEmpty())
        machine = FileLine("/var/lib/dbus/machine-id");
    EXPECT_EQ(identity.MachineID(), machine);
    EXPECT_FALSE(identity.MachineID().contains(QLatin1Char('\n')));
    // Readable by root only on most systems: then there is none.
    EXPECT_EQ(identity.HardwareUUID(), FileLine("/sys/class/dmi/id/product_uuid"));
    EXPECT_GT(identity.OSVersionNumber(), 0);
    EXPECT_EQ(identity.OSMajorVersion(), identity.OSVersionNumber() / 10000);
}

TEST(SystemIdentity, VersionTextsBecomeOneNumber)
{
    // Major * 10000 + minor * 100 + patch, so 10.15.7 gives 100000 + 1500 + 7 = 101507. Minor is
    // capped at 99, as in 2023.123.4: 20230000 + 9900 + 4. The major part is capped at 99999.
    const QList<QPair<QString, qint64>> cases = {
        { "12", 120000 },
        { "6.1.5", 60105 },
        { "10.15.7", 101507 },
        { "6.1.0-18-amd64", 60100 },
        { "22.04", 220400 },
        { "", 0 },
        { "unknown", 0 },
        // A part too wide for its place is capped rather than spilling over.
        { "2023.123.4", 20239904 },
        { "99999999999999999999", 999990000 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(VersionProbe::VersionNumber(c.first), c.second) << c.first.toStdString();
}

TEST(SystemIdentity, AnInstalledIdentityStandsInUntilRemoved)
{
    VersionProbe probe;
    probe.version = 120304;
    const QString realUser = SystemIdentity::Instance().UserName();
    SystemIdentity::SetInstance(&probe);
    EXPECT_EQ(&SystemIdentity::Instance(), &probe);
    // 120304 / 10000 is 12, so the major version comes from the overridden number.
    EXPECT_EQ(SystemIdentity::Instance().OSMajorVersion(), 12);
    // The probe lives on this test's stack, so it must be removed before the test returns.
    SystemIdentity::SetInstance(nullptr);
    EXPECT_NE(&SystemIdentity::Instance(), &probe);
    EXPECT_EQ(SystemIdentity::Instance().UserName(), realUser);
}

} // namespace
