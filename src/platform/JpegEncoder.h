#pragma once

#include <QImage>
#include <QString>

#include <cstddef>

// Baseline JPEG (4:2:0, the usual quality scale) straight from a picture's
// rows: 32-bit pictures are read as they lie in memory, without a converted
// copy. The encoder keeps its compressor and its output buffer between
// pictures, so encoding pictures of one size over and over allocates nothing
// after the first.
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

    // The file of the last successful Encode; valid until the next call.
    const unsigned char *Data() const { return m_buffer; }
    std::size_t Size() const { return m_size; }

    QString LastError() const { return m_lastError; }

private:
    bool Reserve(int width, int height);

    void *m_handle = nullptr;
    unsigned char *m_buffer = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    QImage m_converted;  // only for pixel layouts the compressor cannot read
    QString m_lastError;
};
