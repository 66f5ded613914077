#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// A file written beside its place and renamed over it only when every byte
// reached the disk. A buffered write "succeeds" into memory and the disk's
// refusal at the final flush is easily lost, leaving a cut (often empty) file
// in the old one's place while the save reports success. Here each write is
// checked, the buffer is flushed and checked before the commit, and any
// failure cancels the save so the old file stays as it was. As a device it
// counts a write cut short as a failure too (the file system may take part
// of a write and say nothing).
//
// The new file has no name while it is written where the file system allows
// it; it gets one only for the moment between being linked in and renamed
// over the old file, and on file systems without unnamed files for the whole
// save. A process killed in that time leaves it behind, so every save (and
// the opening of a report) first removes what killed saves left in its
// folder. Only names of this class's own pattern are looked at, and a
// file is removed only when no live save holds its lock: a file the program
// did not make, or one another save is still writing, is never touched.
class CheckedSaveFile : public QIODevice {
public:
    explicit CheckedSaveFile(const QString &path);
    ~CheckedSaveFile() override;
    CheckedSaveFile(const CheckedSaveFile &) = delete;
    CheckedSaveFile &operator=(const CheckedSaveFile &) = delete;

    // A new file only: an existing one (or a link) at the path refuses the
    // save, and so does one that appears there while the new file is
    // written. Set before Open.
    void SetNewOnly(bool value) { m_newOnly = value; }
    // Buffered suits a writer that hands over many small pieces (a PDF);
    // whole texts are written unbuffered, straight to the disk.
    bool Open(bool buffered = false);
    // False once any write failed; later writes do nothing.
    bool Write(const QByteArray &bytes);
    // For writers that stream into a device themselves. Their write results
    // need not be checked: the device remembers a failure and Commit fails.
    QIODevice *Device() { return this; }
    // Renames the new file into place, or cancels and keeps the old one.
    bool Commit();
    // Drops the new file; the old one stays.
    void Cancel();
    // Why the last step failed, in the file system's words.
    QString ErrorString() const;

    // The whole of `bytes` as the file at `path`, or the old file kept and
    // the reason in `error`.
    static bool WriteWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

    // Removes the files that saves killed before their end left in `folder`;
    // gives how many went.
    static int CleanFolder(const QString &folder);
    // Whether `name` (a file name without folder) is of the pattern the new
    // files of a save are named by.
    static bool IsSaveFileName(const QString &name);
    // Renames `from` to `to` unless `to` exists; the errno of the refusal
    // in `error`.
    static bool RenameNoReplace(const QByteArray &from, const QByteArray &to, int *error);
    // Stands for a file system without unnamed files: every new file is
    // named for the whole save. For tests.
    static void SetNamedFilesOnly(bool value);
    // Stands for a file system with neither hard links nor a rename that
    // refuses to replace (a Windows share, many FUSE ones). For tests.
    static void SetNoLinks(bool value);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    void fail(const QString &reason);
    void failWithErrno(int error);
    bool writeAll(const char *data, qint64 size);
    bool flushBuffer();
    bool createUnnamed(const QByteArray &folder, int mode);
    bool createNamed(const QByteArray &folder, const QByteArray &base, int mode);
    QByteArray newName(const QByteArray &folder, const QByteArray &base) const;
    void closeFile();

    QString m_path;
    QByteArray m_target;   // where the file goes, symbolic links followed
    QByteArray m_tempName; // the new file's name while it has one
    QByteArray m_buffer;
    int m_fd = -1;
    int m_mode = 0;        // the old file's permissions, -1 for a new file
    bool m_buffered = false;
    bool m_failed = false;
    bool m_open = false;
    bool m_newOnly = false;
    QString m_error;
};
