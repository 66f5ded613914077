#pragma once

#include <QString>

// The operating system's log: on Linux, standard error. Each Write is one
// line (line ends inside the text become blanks), written whole even when
// several threads write at once.
class SystemLog {
public:
    static void Write(const QString &text);
};
