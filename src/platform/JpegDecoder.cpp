#include "platform/JpegDecoder.h"

#include "platform/AreaScale.h"

#include <QFile>

#include <turbojpeg.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The size a header sits in, except behind unusually large metadata (then
// the whole file is read). A capture's header takes well under 1 KB; the
// size of the neighbouring captures is read at every step of the browser.
constexpr std::size_t kHeaderBytes = 4 * 1024;

// A damaged or hostile header can claim any size up to 65535x65535; what is
// larger than this (Qt's own readers stop at the same) is refused before a
// byte of it is allocated.
constexpr qint64 kLargestPictureBytes = 256LL * 1024 * 1024;

// An in-between picture larger than this (a picture far larger than a
// display) is not kept for the next file.
constexpr std::size_t kLargestKeptBytes = 16u * 1024 * 1024;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// 0xffRRGGBB words lie in memory as B, G, R, 0xff; the decoder writes 0xff
// into the fourth byte, as Format_RGB32 requires.
constexpr int kPixelFormat = TJPF_BGRX;
#else
constexpr int kPixelFormat = TJPF_XRGB;
#endif

// The smallest of the decoder's scales that still covers `wanted`; the full
// size when none is smaller.
QSize CoveringScale(int width, int height, const QSize &wanted)
{
    QSize best(width, height);
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const int w = TJSCALED(width, factors[i]);
        const int h = TJSCALED(height, factors[i]);
        if (w >= wanted.width() && h >= wanted.height() && qint64(w) * h < qint64(best.width()) * best.height())
            best = QSize(w, h);
    }
    return best;
}

}  // namespace

JpegDecoder::JpegDecoder() = default;

JpegDecoder::~JpegDecoder()
{
    if (m_handle)
        tjDestroy(m_handle);
}

bool JpegDecoder::LooksLikeJpeg(const unsigned char *data, std::size_t size)
{
    return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

bool JpegDecoder::Fail(const QString &what)
{
    m_lastError = what;
    return false;
}

bool JpegDecoder::Read(const QString &path, std::size_t limit)
{
    m_fileSize = 0;
    m_otherFormat = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    for (;;) {
        if (m_fileSize == m_file.size())
            m_file.resize(std::max<std::size_t>(m_file.size() * 2, kHeaderBytes));
        std::size_t room = m_file.size() - m_fileSize;
        if (limit)
            room = std::min(room, limit - m_fileSize);
        const ssize_t got = ::read(fd, m_file.data() + m_fileSize, room);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return Fail(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
        }
        m_fileSize += std::size_t(got);
        if (got == 0 || (limit && m_fileSize == limit))
            break;
    }
    ::close(fd);
    return true;
}

bool JpegDecoder::Header(const unsigned char *data, std::size_t size, int &width, int &height)
{
    m_otherFormat = size > 0 && !LooksLikeJpeg(data, size);
    if (!LooksLikeJpeg(data, size))
        return Fail(QStringLiteral("not a JPEG file"));
    if (size > std::numeric_limits<unsigned long>::max())
        return Fail(QStringLiteral("file too large"));
    if (!m_handle) {
        m_handle = tjInitDecompress();
        if (!m_handle)
            return Fail(QString::fromLocal8Bit(tjGetErrorStr2(nullptr)));
    }
    int subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(m_handle, data, static_cast<unsigned long>(size), &width, &height, &subsampling,
                            &colourspace)
        != 0)
        return Fail(QString::fromLocal8Bit(tjGetErrorStr2(m_handle)));
    if (width <= 0 || height <= 0)
        return Fail(QStringLiteral("no picture in the file"));
    return true;
}

QSize JpegDecoder::Size(const QString &path)
{
    if (!Read(path, kHeaderBytes))
        return QSize();
    int width = 0, height = 0;
    if (Header(m_file.data(), m_fileSize, width, height))
        return QSize(width, height);
    // Metadata larger than the usual: the header lies further in.
    if (m_fileSize < kHeaderBytes || !JpegDecoder::LooksLikeJpeg(m_file.data(), m_fileSize))
        return QSize();
    if (!Read(path, 0) || !Header(m_file.data(), m_fileSize, width, height))
        return QSize();
    return QSize(width, height);
}

QImage JpegDecoder::Decode(const QString &path, const QSize &wanted, const Allocate &allocate)
{
    if (!Read(path, 0))
        return QImage();
    return Decode(m_file.data(), m_fileSize, wanted, allocate);
}

QImage JpegDecoder::Decode(const unsigned char *data, std::size_t size, const QSize &wanted,
                           const Allocate &allocate)
{
    int width = 0, height = 0;
    if (!Header(data, size, width, height))
        return QImage();
    const bool smaller = wanted.isValid() && wanted.width() < width && wanted.height() < height;
    const QSize decoded = smaller ? CoveringScale(width, height, wanted) : QSize(width, height);
    if (qint64(decoded.width()) * decoded.height() * 4 > kLargestPictureBytes) {
        Fail(QStringLiteral("a %1x%2 picture is too large to show").arg(decoded.width()).arg(decoded.height()));
        return QImage();
    }
    const bool shrink = smaller && decoded != wanted;
    const QSize handedOut = shrink ? wanted : decoded;
    QImage picture = allocate ? allocate(handedOut) : QImage(handedOut, QImage::Format_RGB32);
    if (picture.isNull() || picture.size() != handedOut || picture.format() != QImage::Format_RGB32) {
        Fail(QStringLiteral("no memory for a %1x%2 picture").arg(handedOut.width()).arg(handedOut.height()));
        return QImage();
    }
    unsigned char *pixels = picture.bits();
    int bytesPerLine = int(picture.bytesPerLine());
    if (shrink) {
        const std::size_t bytes = std::size_t(decoded.width()) * std::size_t(decoded.height()) * 4;
        try {
            if (m_scaled.size() < bytes)
                m_scaled.resize(bytes);
        } catch (const std::bad_alloc &) {
            m_scaled = {};
            Fail(QStringLiteral("no memory for a %1x%2 picture").arg(decoded.width()).arg(decoded.height()));
            return QImage();
        }
        pixels = m_scaled.data();
        bytesPerLine = decoded.width() * 4;
    }
    // A warning (a cut-off or damaged file) fails the decode too: the rows
    // after the damage would be grey filler, shown as if they were the capture.
    const bool failed = tjDecompress2(m_handle, data, static_cast<unsigned long>(size), pixels, decoded.width(),
                                      bytesPerLine, decoded.height(), kPixelFormat, TJFLAG_STOPONWARNING)
        != 0;
    if (!failed && shrink)
        AreaScale::Into(QImage(m_scaled.data(), decoded.width(), decoded.height(), bytesPerLine, QImage::Format_RGB32),
                        picture);
    if (m_scaled.size() > kLargestKeptBytes)
        m_scaled = {};
    if (failed) {
        Fail(QString::fromLocal8Bit(tjGetErrorStr2(m_handle)));
        return QImage();
    }
    m_lastError.clear();
    return picture;
}
