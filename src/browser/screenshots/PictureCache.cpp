#include "browser/screenshots/PictureCache.h"

#include <QImageReader>

QSize PictureCache::FullSize(const QString &path)
{
    const auto found = m_sizes.constFind(path);
    if (found != m_sizes.constEnd())
        return *found;
    QSize size = m_decoder.Size(path);
    if (!size.isValid() && m_decoder.LastWasOtherFormat())
        size = QImageReader(path).size();
    m_sizes.insert(path, size);
    return size;
}

bool PictureCache::Holds(const QString &path, const QSize &size) const
{
    const auto found = m_pictures.constFind(path);
    return found != m_pictures.constEnd() && found->decodedFor == size;
}

QImage PictureCache::Picture(const QString &path, const QSize &size)
{
    const auto found = m_pictures.constFind(path);
    if (found != m_pictures.constEnd() && found->decodedFor == size)
        return found->image;
    // Decoding straight to the shown size lets the JPEG decoder skip most of
    // the work; a picture is never decoded larger than the file.
    QImage image = m_decoder.Decode(path, size);
    if (image.isNull() && m_decoder.LastWasOtherFormat()) {
        QImageReader reader(path);
        const QSize full = reader.size();
        if (full.isValid() && size.isValid() && size.width() < full.width() && size.height() < full.height())
            reader.setScaledSize(size);
        image = reader.read();
    }
    if (image.isNull())
        return QImage();
    // The cache is small: the shown capture and its neighbours.
    if (m_pictures.size() > 16)
        m_pictures.clear();
    m_pictures.insert(path, {image, size});
    return image;
}

void PictureCache::KeepOnly(const QSet<QString> &paths)
{
    m_pictures.removeIf([&](const auto &entry) { return !paths.contains(entry.key()); });
    m_sizes.removeIf([&](const auto &entry) { return !paths.contains(entry.key()); });
}

void PictureCache::Clear()
{
    m_sizes.clear();
    m_pictures.clear();
}
