#pragma once

#include <QString>

// The application's entry in the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart): a desktop
// entry file that the session starts at login. A file marked Hidden=true or
// X-GNOME-Autostart-enabled=false is there but off.
class AutostartEntry {
public:
    explicit AutostartEntry(const QString &fileName = QStringLiteral("tbDuzuzaririr.desktop"));

    QString FilePath() const;
    bool Exists() const;
    // There and not switched off.
    bool Enabled() const;

    // Writes the entry atomically (a complete file or the old one); 0 on
    // success, otherwise the file error's code.
    int Install(const QString &displayName, const QString &executable) const;
    // 0 when removed, otherwise the file error's code. Call only when Exists().
    int Remove() const;

    // One argument of an Exec= line: quoted, with the characters that the
    // desktop entry format reserves escaped.
    static QString QuoteExecArgument(const QString &argument);

private:
    QString m_fileName;
};
