#pragma once

#include "browser/screenshots/ImageSetList.h"

#include <QString>
#include <QStringView>
#include <QVector>

#include <functional>

// Reads a day folder of the screenshot store and groups its capture files
// into capture moments. File names: "h-m-s_disp-N_posXxY.jpg".
class CaptureList {
public:
    using Logger = std::function<void(const QString &)>;

    // One file of a day folder as the grouping sees it.
    struct File {
        QString Name;
        // Breaks a tie of equal names, which one folder never holds: the
        // listing leaves it 0 and reads nothing but the folder.
        qint64 CreatedMs = 0;
        bool Tagged = false;    // matched the display-tagged pattern
        // Where the name holds its "h-m-s" as written.
        qsizetype TimeStart = 0;
        qsizetype TimeLength = 0;
        QStringView TimeText() const { return QStringView(Name).mid(TimeStart, TimeLength); }
        int Hour = 0, Minute = 0, Second = 0;
        qint64 Display = 1;
        ImageSet::Point Position;
    };

    // Parses one file name. Returns false (and logs "Incorrect filename
    // format: " + name) for a display-tagged name that does not match; false
    // without a line for names without ".jpg" or without "disp-".
    static bool ParseName(const QString &name, File &file, const Logger &log);

    // The day folder's captures, grouped into the moments of the given day:
    // its capture files in the order of the moments their names give (hour,
    // minute, second, a part beyond its range rolled into the next; then the
    // parts as written), then display number and name, so files of one
    // moment stay together, and grouped as Group does. Element 0 is the empty
    // placeholder; a folder that cannot be read gives the placeholder alone.
    static ImageSetList ListDay(const QString &dayFolder, int year, int month, int day, const Logger &log);

    // The order of ListDay; the creation time only breaks a tie of names.
    static void SortByMoment(QVector<File> &files);

    // Groups files, in the order given, into capture moments of the given day:
    // consecutive files with the same time text form one set. Element 0 of
    // the result is the empty placeholder.
    static ImageSetList Group(const QVector<File> &files, int year, int month, int day);

    // "1" for "0001", -2147483648 for values outside the 32-bit range.
    static qint64 IntOfDigits(const QString &digits);
    // The leading decimal number of a text, truncated ("07" -> 7, "x" -> 0).
    static int LeadingInt(const QString &text);
};
