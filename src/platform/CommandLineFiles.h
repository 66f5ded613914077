#pragma once

#include <QStringList>

// The files a desktop hands the program on its command line (the menu
// entry's "Exec=... %F", a file manager's Open With): every argument after the
// program's name that is no option, and every one after "--". A "file:" URL
// stands for its local path; relative paths are made absolute against the
// working folder, the one they were meant in.
class CommandLineFiles {
public:
    static QStringList From(const QStringList &arguments);
};
