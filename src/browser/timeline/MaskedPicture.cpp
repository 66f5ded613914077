/*
 * Keeps a picture as 32-bit pixels beside a grey mask and converts between the two ways of storing
 * opacity, mask greys and alpha. Drawing goes through the surfaces from Graphics and MaskGraphics;
 * Composite then turns the mask into alpha for showing, while OpaqueArea and MaskedMask carry the
 * shape into another picture's mask. The drawing log is one pointer shared by every picture, and
 * it decides which kind of surface is handed out.
 */
#include "browser/timeline/MaskedPicture.h"

#include "platform/RecordingSurface.h"

namespace {

QStringList *g_drawingLog = nullptr;

// Notes its calls into the shared log when it is done drawing.
class LoggingSurface : public RecordingSurface {
public:
    LoggingSurface(QImage *target, QString tag) : RecordingSurface(target), m_tag(std::move(tag)) {}
    ~LoggingSurface() override
    {
        // Tested again here because the log may have been switched off since this surface was
        // made. Entries arrive when a surface is destroyed, so the log follows the order in which
        // surfaces end.
        if (g_drawingLog)
            for (const QString &call : Calls())
                g_drawingLog->append(m_tag + QStringLiteral(": ") + call);
    }

private:
    QString m_tag;
};

}  // namespace

void MaskedPicture::SetDrawingLog(QStringList *log)
{
    g_drawingLog = log;
}

std::shared_ptr<MaskedPicture> MaskedPicture::New(int width, int height, Kind kind,
                                                  const QString &tag)
{
    if (width <= 0 || height <= 0 || width > 32000 || height > 32000)
        return nullptr;
    return std::shared_ptr<MaskedPicture>(new MaskedPicture(width, height, kind, tag));
}

MaskedPicture::MaskedPicture(int width, int height, Kind kind, const QString &tag)
    : m_kind(kind), m_tag(tag), m_pixels(width, height, QImage::Format_ARGB32_Premultiplied)
{
    m_pixels.fill(kind == Kind::Masked ? QColor(Qt::white) : QColor(Qt::transparent));
}

QImage &MaskedPicture::Mask()
{
    // A null mask means "no mask yet", which Composite and OpaqueArea test for.
    if (m_mask.isNull()) {
        m_mask = QImage(m_pixels.size(), QImage::Format_RGB32);
        m_mask.fill(Qt::white);
    }
    return m_mask;
}

void MaskedPicture::SetMask(const MaskedPicture &grey)
{
    m_mask = grey.Pixels().convertToFormat(QImage::Format_RGB32);
    // Composite reads the mask by the pixels' size, so both must match. A larger grey picture is
    // cropped; a smaller one is padded with black, which is opaque.
    if (m_mask.size() != m_pixels.size())
        m_mask = m_mask.copy(0, 0, m_pixels.width(), m_pixels.height());
}

std::unique_ptr<GraphicsSurface> MaskedPicture::SurfaceOn(QImage *image, const QString &tag)
{
    if (g_drawingLog)
        return std::make_unique<LoggingSurface>(image, tag);
    return std::make_unique<GraphicsSurface>(image);
}

std::unique_ptr<GraphicsSurface> MaskedPicture::Graphics()
{
    return SurfaceOn(&m_pixels, m_tag);
}

std::unique_ptr<GraphicsSurface> MaskedPicture::MaskGraphics()
{
    return SurfaceOn(&Mask(), m_tag + QStringLiteral(".mask"));
}

QImage MaskedPicture::Composite() const
{
    if (m_mask.isNull())
        return m_pixels;
    // Straight alpha lets the loop change opacity without touching the colours; the last line
    // premultiplies again.
    QImage out = m_pixels.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        const auto *mask = reinterpret_cast<const QRgb *>(m_mask.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The mask scales the alpha already there: grey 100 over alpha 255 gives 155, grey 200
            // over alpha 128 gives 27.
            const int alpha = (255 - qGray(mask[x])) * qAlpha(line[x]) / 255;
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage MaskedPicture::OpaqueArea() const
{
    if (!m_mask.isNull())
        return m_mask;
    QImage grey(m_pixels.size(), QImage::Format_RGB32);
    if (m_kind == Kind::Masked) {
        grey.fill(Qt::black);
        return grey;
    }
    const QImage argb = m_pixels.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(grey.scanLine(y));
        const auto *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int g = 255 - qAlpha(in[x]);
            out[x] = qRgb(g, g, g);
        }
    }
    return grey;
}

QImage MaskedPicture::MaskedMask(const QImage &source)
{
    if (source.isNull())
        return QImage();
    const QImage grey = source.convertToFormat(QImage::Format_RGB32);
    QImage out(grey.size(), QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        const auto *in = reinterpret_cast<const QRgb *>(grey.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int g = qGray(in[x]);
            // Black becomes fully opaque and white gets alpha 0, so drawing white changes nothing.
            line[x] = qRgba(g, g, g, 255 - g);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
