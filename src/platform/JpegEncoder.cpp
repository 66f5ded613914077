#include "platform/JpegEncoder.h"

#include <turbojpeg.h>

#include <algorithm>

namespace {

// The compressor's name for a layout it reads in place, or -1.
int PixelFormatOf(QImage::Format format)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 0xAARRGGBB words lie in memory as B, G, R, A; JPEG has no alpha,
        // so the fourth byte is ignored either way.
        return TJPF_BGRX;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return TJPF_RGBX;
    default:
        break;
    }
#endif
    switch (format) {
    case QImage::Format_RGB888:
        return TJPF_RGB;
    case QImage::Format_BGR888:
        return TJPF_BGR;
    case QImage::Format_Grayscale8:
        return TJPF_GRAY;
    default:
        return -1;
    }
}

}  // namespace

JpegEncoder::JpegEncoder() = default;

JpegEncoder::~JpegEncoder()
{
    if (m_buffer)
        tjFree(m_buffer);
    if (m_handle)
        tjDestroy(m_handle);
}

bool JpegEncoder::Reserve(int width, int height)
{
    // The bound covers any content, so the compressor never has to grow the
    // buffer itself (and is told not to).
    const unsigned long needed = tjBufSize(width, height, TJSAMP_420);
    if (needed == static_cast<unsigned long>(-1)) {
        m_lastError = QStringLiteral("a %1x%2 picture is too large to encode").arg(width).arg(height);
        return false;
    }
    if (needed <= m_capacity)
        return true;
    if (m_buffer)
        tjFree(m_buffer);
    m_capacity = 0;
    m_buffer = tjAlloc(static_cast<int>(std::min<unsigned long>(needed, 0x7fffffffUL)));
    if (!m_buffer || needed > 0x7fffffffUL) {
        m_lastError = QStringLiteral("out of memory for the JPEG of a %1x%2 picture").arg(width).arg(height);
        return false;
    }
    m_capacity = needed;
    return true;
}

bool JpegEncoder::Encode(const QImage &picture, int quality)
{
    m_size = 0;
    if (picture.isNull()) {
        m_lastError = QStringLiteral("no picture");
        return false;
    }
    if (!m_handle) {
        m_handle = tjInitCompress();
        if (!m_handle) {
            m_lastError = QString::fromLocal8Bit(tjGetErrorStr2(nullptr));
            return false;
        }
    }
    const QImage *source = &picture;
    int pixelFormat = PixelFormatOf(picture.format());
    if (pixelFormat < 0) {
        // Rare layouts (16-bit displays, indexed pictures) go through one
        // kept conversion buffer.
        m_converted = picture.convertToFormat(QImage::Format_RGB32);
        if (m_converted.isNull()) {
            m_lastError =
                QStringLiteral("out of memory for a %1x%2 picture").arg(picture.width()).arg(picture.height());
            return false;
        }
        source = &m_converted;
        pixelFormat = PixelFormatOf(m_converted.format());
    }
    const int subsampling = pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_420;
    if (!Reserve(source->width(), source->height()))
        return false;
    unsigned char *out = m_buffer;
    unsigned long size = m_capacity;
    const int result = tjCompress2(m_handle, source->constBits(), source->width(),
                                   static_cast<int>(source->bytesPerLine()), source->height(), pixelFormat, &out, &size,
                                   subsampling, std::clamp(quality, 1, 100), TJFLAG_NOREALLOC);
    if (result != 0 || out != m_buffer) {
        m_lastError = QString::fromLocal8Bit(tjGetErrorStr2(m_handle));
        return false;
    }
    m_size = size;
    m_lastError.clear();
    return true;
}
