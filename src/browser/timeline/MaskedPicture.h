#pragma once

#include "platform/GraphicsSurface.h"

#include <QImage>
#include <QStringList>

#include <memory>

// A picture as the slider's looks build them: 32-bit pixels plus, on first
// use, a grey-level mask of the same size (white transparent, black opaque,
// greys partly transparent), or pixels that carry their own alpha instead.
// New masked pictures start opaque white, new alpha pictures transparent.
class MaskedPicture {
public:
    enum class Kind { Masked, Alpha };

    // Nothing when the size cannot make a picture (zero or negative).
    static std::shared_ptr<MaskedPicture> New(int width, int height, Kind kind = Kind::Masked,
                                              const QString &tag = QString());

    int Width() const { return m_pixels.width(); }
    int Height() const { return m_pixels.height(); }
    Kind PictureKind() const { return m_kind; }
    const QString &Tag() const { return m_tag; }

    QImage &Pixels() { return m_pixels; }
    const QImage &Pixels() const { return m_pixels; }
    bool HasMask() const { return !m_mask.isNull(); }
    // Made white (all transparent) on first use.
    QImage &Mask();
    // Takes a grey picture's pixels as this picture's mask.
    void SetMask(const MaskedPicture &grey);

    std::unique_ptr<GraphicsSurface> Graphics();
    std::unique_ptr<GraphicsSurface> MaskGraphics();

    // The pixels with the mask applied as alpha: what drawing this picture
    // onto another shows.
    QImage Composite() const;
    // The grey-level picture of the opaque area: the mask, or for an alpha
    // picture 255 - alpha, or black where there is no mask at all.
    QImage OpaqueArea() const;
    // A grey picture masked by itself: drawn into another mask it darkens
    // that mask where the grey is dark and leaves it where it is white.
    static QImage MaskedMask(const QImage &grey);

    // Tests pass a list here to have every drawing call on every picture
    // noted as "tag: call" (tag + ".mask" for masks); nullptr stops it.
    static void SetDrawingLog(QStringList *log);

private:
    MaskedPicture(int width, int height, Kind kind, const QString &tag);
    std::unique_ptr<GraphicsSurface> SurfaceOn(QImage *image, const QString &tag);

    Kind m_kind;
    QString m_tag;
    QImage m_pixels;
    QImage m_mask;
};
