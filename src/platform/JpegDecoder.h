#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

// Reads JPEG files through the same library the captures are written with,
// so showing them needs no image plug-in: the browser decodes a day of
// captures without loading Qt's readers and their decoder libraries, whose
// pages would stay with the process after its window has gone.
//
// A picture wanted smaller than the file is decoded at the smallest of the
// decoder's own scales (eighths) that still covers it and smoothed down from
// there, so most of the full-size work is never done. That in-between
// picture's memory is kept for the next file, and the picture handed out can
// be made in memory the caller provides: a run of files decoded one after the
// other then maps and faults in no fresh pages.
class JpegDecoder {
public:
    // Makes the picture handed out: Format_RGB32 at the size asked, or a null
    // picture when there is no memory for it. Called from the decoding thread.
    using Allocate = std::function<QImage(const QSize &)>;

    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder &) = delete;
    JpegDecoder &operator=(const JpegDecoder &) = delete;

    // Whether the bytes start the way every JPEG does.
    static bool LooksLikeJpeg(const unsigned char *data, std::size_t size);

    // The picture's size from the file's header; an invalid size, with
    // LastError, when the file cannot be read or is no JPEG.
    QSize Size(const QString &path);

    // The whole picture (Format_RGB32), or exactly `wanted` when that is
    // valid and smaller in both directions. A null picture, with LastError,
    // for a missing, damaged or cut-off file: a partly decoded picture is
    // never handed out.
    // With `allocate`, the picture handed out is one it made.
    QImage Decode(const QString &path, const QSize &wanted = QSize(), const Allocate &allocate = {});
    QImage Decode(const unsigned char *data, std::size_t size, const QSize &wanted = QSize(),
                  const Allocate &allocate = {});

    QString LastError() const { return m_lastError; }
    // Whether the last file read was readable but not a JPEG at all (another
    // picture format, say), rather than a damaged or missing one.
    bool LastWasOtherFormat() const { return m_otherFormat; }

private:
    // Reads up to `limit` bytes of the file (0: all of it) into m_file.
    bool Read(const QString &path, std::size_t limit);
    bool Header(const unsigned char *data, std::size_t size, int &width, int &height);
    bool Fail(const QString &what);

    void *m_handle = nullptr;
    // Kept between files: the next capture of a day is about as large.
    std::vector<unsigned char> m_file;
    std::size_t m_fileSize = 0;
    // The picture at the decoder's own scale, before it is smoothed down to
    // the size wanted; kept between files unless it grew unusually large.
    std::vector<unsigned char> m_scaled;
    QString m_lastError;
    bool m_otherFormat = false;
};
