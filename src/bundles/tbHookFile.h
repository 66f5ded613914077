#pragma once

#include <QString>

// A hook's script file, read as outside input: the manifest names it, and
// the bundle folder came from anywhere. Only a regular file that really lies
// inside the bundle folder and is at most MaxSize bytes is read; a symbolic
// link, a FIFO, a device or a folder is refused without being opened for
// reading, so a hook can neither block the application nor pull in a script
// from elsewhere.
class tbHookFile {
public:
    static constexpr qint64 MaxSize = 1024 * 1024;

    // The script text of `path` (relative to `bundleFolder`), line ends made
    // the platform's; empty when there is no such file, which `missing` then
    // tells. Throws IOException with the reason for anything else.
    static QString Read(const QString &bundleFolder, const QString &path, bool *missing = nullptr);
};
