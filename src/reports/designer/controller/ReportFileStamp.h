#pragma once

#include <QByteArray>
#include <QString>

// What a report file held when a window last read or wrote it. Two Reports
// windows may hold the same file, and another program may write it too; a
// save compares the file with this first, so that it never replaces work
// saved there meanwhile without asking.
//
// The content decides: a file rewritten with the same bytes (touched, saved
// unchanged) is still the one recorded, and replacing it loses nothing.
class ReportFileStamp {
public:
    // Nothing recorded: a report that has no file yet.
    ReportFileStamp() = default;
    // The file as it holds `bytes`, read from it or just written to it.
    static ReportFileStamp Of(const QByteArray &bytes);

    bool IsRecorded() const { return m_size >= 0; }
    // Whether the file at `path` holds what was recorded. A file that is
    // gone or cannot be read is not: nothing says it is.
    bool StillMatches(const QString &path) const;

private:
    qint64 m_size = -1;
    QByteArray m_hash;
};
