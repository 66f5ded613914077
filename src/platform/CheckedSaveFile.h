#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A file written beside its place and renamed over it only when every byte
// reached the disk. QSaveFile alone is not enough: a buffered write
// "succeeds" into memory, the disk's refusal at the commit's flush is not
// remembered, and a cut (often empty) file takes the old one's place while
// the commit reports success. Here each write is checked, the buffer is
// flushed and checked before the commit, and any failure cancels the save so
// the old file stays as it was. As a device it counts a write cut short as a
// failure too (the file system may take part of a write and say nothing).
class CheckedSaveFile : public QIODevice {
public:
    explicit CheckedSaveFile(const QString &path);
    ~CheckedSaveFile() override;
    CheckedSaveFile(const CheckedSaveFile &) = delete;
    CheckedSaveFile &operator=(const CheckedSaveFile &) = delete;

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

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    void fail(const QString &reason);

    QSaveFile m_file;
    QString m_error;
    bool m_failed = false;
    bool m_open = false;
};
