#pragma once

#include <QString>

// Where a file lies, in a form that outlives a move of the program together
// with its data: the path relative to the program's folder, with the absolute
// path beside it for when the relative one no longer leads anywhere. Report
// files keep a database's location this way, and the designer keeps its
// report file's.
class SaveInfo {
public:
    // The record of `path` (an absolute or a working-folder-relative path).
    static QString Of(const QString &path);
    // The existing file the record names, or "" when it names none (a record
    // that does not read, a file that is gone, a folder).
    static QString Resolve(const QString &record);
    // The program's folder the relative form starts from.
    static QString BaseFolder();
};
