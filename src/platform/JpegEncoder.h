#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <memory>

// Baseline JPEG (4:2:0, the usual quality scale) straight from a picture's
// rows: 32-bit pictures are read as they lie in memory, without a converted
// copy. A picture can be handed over whole (Encode) or a band of rows at a
// time (Begin, AddRows, Finish), so a caller that reads a display band by
// band never holds the whole picture. Both ways give the same file.
//
// The encoder keeps its output buffer between pictures, so encoding pictures
// of one size over and over allocates no picture-sized memory after the first.
class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder &) = delete;
    JpegEncoder &operator=(const JpegEncoder &) = delete;

    // Encodes the picture at `quality` (clamped to 0..100; 0 encodes as 1).
    // False, with LastError, for a null picture or when the compressor fails;
    // Data() is then empty.
    bool Encode(const QImage &picture, int quality);

    // Starts a picture of `width` x `height` whose rows will come in
    // `format`. An unfinished picture before it is dropped.
    bool Begin(int width, int height, QImage::Format format, int quality);
    // The next rows of the picture begun, top to bottom: every row of `band`,
    // which must be as wide as the picture and in its format. Rows beyond the
    // picture's height are refused.
    bool AddRows(const QImage &band);
    // Ends the picture: true once all its rows came, and Data() holds the file.
    bool Finish();
    // Drops the picture begun, if any.
    void Abort();

    // The file of the last successful Encode or Finish; valid until the next call.
    const unsigned char *Data() const;
    std::size_t Size() const { return m_size; }

    QString LastError() const { return m_lastError; }

private:
    struct Compressor;
    bool Fail(const QString &why);

    std::unique_ptr<Compressor> m_jpeg;
    std::size_t m_size = 0;
    int m_width = 0;
    int m_height = 0;
    int m_rowsDone = 0;
    QImage::Format m_format = QImage::Format_Invalid;
    bool m_active = false;
    QImage m_converted;  // only for pixel layouts the compressor cannot read
    QString m_lastError;
};
