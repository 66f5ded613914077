#pragma once

#include <QString>
#include <QStringList>

// The application's entry in the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart): a desktop
// entry file that the session starts at login. A file marked Hidden=true or
// X-GNOME-Autostart-enabled=false is there but off.
//
// The file is named after the desktop file id. Entries written under an
// older name are still read, so a user's launch at login survives the
// rename; writing or removing the entry takes them away.
class AutostartEntry {
public:
    explicit AutostartEntry(const QString &fileName = DefaultFileName(),
                            const QStringList &olderFileNames = OlderFileNames());

    static QString DefaultFileName();
    static QStringList OlderFileNames();

    // Where the entry is written.
    QString FilePath() const;
    // The entry that is there: the current name first, else an older one;
    // empty when there is none.
    QString ExistingFilePath() const;
    bool Exists() const;
    // There and not switched off.
    bool Enabled() const;

    // Writes the entry atomically (a complete file or the old one), then
    // removes entries under older names; 0 on success, otherwise the file
    // error's code.
    int Install(const QString &displayName, const QString &executable) const;
    // Removes the entry under every name it has; 0 when removed, otherwise
    // the file error's code. Call only when Exists().
    int Remove() const;

    // A value of the string kind of the desktop entry format: backslashes
    // and line breaks escaped.
    static QString EscapeString(const QString &value);
    // One argument of an Exec= line: quoted, with the characters that the
    // desktop entry format reserves escaped.
    static QString QuoteExecArgument(const QString &argument);

private:
    QString PathOf(const QString &fileName) const;

    QString m_fileName;
    QStringList m_olderFileNames;
};
