#include "platform/AutostartEntry.h"

#include "platform/DesktopIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

AutostartEntry::AutostartEntry(const QString &fileName, const QStringList &olderFileNames)
    : m_fileName(fileName), m_olderFileNames(olderFileNames)
{
}

QString AutostartEntry::DefaultFileName()
{
    return DesktopIdentity::FileId() + QStringLiteral(".desktop");
}

QStringList AutostartEntry::OlderFileNames()
{
    return {QStringLiteral("tbDuzuzaririr.desktop")};
}

QString AutostartEntry::PathOf(const QString &fileName) const
{
    // GenericConfigLocation follows XDG_CONFIG_HOME and falls back to ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + fileName;
}

QString AutostartEntry::FilePath() const
{
    return PathOf(m_fileName);
}

QString AutostartEntry::ExistingFilePath() const
{
    if (QFileInfo::exists(FilePath()))
        return FilePath();
    for (const QString &older : m_olderFileNames) {
        if (older != m_fileName && QFileInfo::exists(PathOf(older)))
            return PathOf(older);
    }
    return QString();
}

bool AutostartEntry::Exists() const
{
    return !ExistingFilePath().isEmpty();
}

bool AutostartEntry::Enabled() const
{
    const QString path = ExistingFilePath();
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("Hidden") && value == QStringLiteral("true"))
            return false;
        if (key == QStringLiteral("X-GNOME-Autostart-enabled") && value == QStringLiteral("false"))
            return false;
    }
    return true;
}

QString AutostartEntry::EscapeString(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else
            escaped += c;
    }
    return escaped;
}

QString AutostartEntry::QuoteExecArgument(const QString &argument)
{
    // Inside quotes a backslash, double quote, backquote and dollar sign are
    // escaped by a backslash; the string escape of the file format then
    // doubles every backslash again. A percent sign is a field code unless
    // doubled.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\");
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;  // a value is one line
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

int AutostartEntry::Install(const QString &displayName, const QString &executable) const
{
    const QString path = FilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return int(QFileDevice::OpenError);
    QSaveFile file(path);
    // Unbuffered, with the write checked: a buffered write "succeeds" into
    // memory and a full disk at the commit's flush went unnoticed, putting a
    // cut entry in place of the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered))
        return int(file.error());
    QString name = displayName;
    name.remove(QLatin1Char('\n'));
    // TryExec: once the program is uninstalled, the session skips the entry
    // (which stays behind in the user's settings) instead of failing to start
    // it at every login.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name
        + QStringLiteral("\nTryExec=") + EscapeString(executable) + QStringLiteral("\nExec=")
        + QuoteExecArgument(executable) + QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        const int error = int(file.error()) ? int(file.error()) : int(QFileDevice::WriteError);
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return int(file.error()) ? int(file.error()) : int(QFileDevice::WriteError);
    // An entry left under an older name would start a second copy at login.
    for (const QString &older : m_olderFileNames) {
        if (older == m_fileName || !QFileInfo::exists(PathOf(older)))
            continue;
        QFile stale(PathOf(older));
        if (!stale.remove())
            return int(stale.error()) ? int(stale.error()) : int(QFileDevice::RemoveError);
    }
    return 0;
}

int AutostartEntry::Remove() const
{
    QStringList names = m_olderFileNames;
    names.prepend(m_fileName);
    int result = 0;
    for (const QString &name : names) {
        if (!QFileInfo::exists(PathOf(name)))
            continue;
        QFile file(PathOf(name));
        if (!file.remove() && result == 0)
            result = int(file.error()) ? int(file.error()) : int(QFileDevice::RemoveError);
    }
    return result;
}
