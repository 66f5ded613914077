#pragma once

#include <QString>
#include <QtGlobal>

// The facts that identify this computer and account: the login name, the host
// name, the machine identifier, the hardware UUID and the operating system's
// version. Read from the system on every call (they are cheap and may differ
// between root and a user: the hardware UUID is readable by root only).
//
// Tests derive from it to fix the answers and install the derived one.
class SystemIdentity {
public:
    virtual ~SystemIdentity();

    // The login name of the effective user.
    virtual QString UserName() const;
    virtual QString HostName() const;
    // /etc/machine-id (or D-Bus's copy of it) without its line end; empty
    // when neither can be read.
    virtual QString MachineID() const;
    // The firmware's product UUID where readable, else empty.
    virtual QString HardwareUUID() const;
    // The operating-system version as one number, major × 10000 + minor × 100
    // + patch ("12" → 120000, "6.1.5" → 60105).
    virtual qint64 OSVersionNumber() const;
    // The major part of OSVersionNumber.
    qint64 OSMajorVersion() const { return OSVersionNumber() / 10000; }

    // The identity in force (the system's unless a test installed another).
    static const SystemIdentity &Instance();
    // Installs `identity` (not owned; it must outlive its installation), or
    // the system's again when given nullptr.
    static void SetInstance(const SystemIdentity *identity);

protected:
    // The first line of a small text file, trimmed; empty when unreadable.
    static QString FirstLine(const QString &path);
    // The version text's numbers as OSVersionNumber counts them.
    static qint64 VersionNumber(const QString &version);
};
