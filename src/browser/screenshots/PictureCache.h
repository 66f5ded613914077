#pragma once

#include "platform/JpegDecoder.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

// Decoded capture pictures keyed by path. A file's full size is read from its
// header alone; pictures are decoded scaled down to the size they are shown
// at, so a step through the day decodes a fraction of each JPEG. Captures
// are decoded by the capture library's own decoder; only a file of another
// format under a capture's name goes through Qt's image readers. The browser
// fills it ahead for the neighbouring captures, keeps only those and the
// shown one after each step, and drops it on a day change.
class PictureCache {
public:
    // The file's full size, or an invalid size when it cannot be read.
    QSize FullSize(const QString &path);
    // The picture decoded at (at least) the given size; null when unreadable.
    QImage Picture(const QString &path, const QSize &size);
    bool Holds(const QString &path, const QSize &size) const;
    // Drops the pictures and sizes of every other file.
    void KeepOnly(const QSet<QString> &paths);
    void Clear();
    int Count() const { return int(m_pictures.size()); }

private:
    struct Entry {
        QImage image;
        QSize decodedFor;
    };
    JpegDecoder m_decoder;
    QHash<QString, QSize> m_sizes;
    QHash<QString, Entry> m_pictures;
};
