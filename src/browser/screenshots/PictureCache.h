#pragma once

#include "browser/screenshots/PictureBuffers.h"
#include "platform/JpegDecoder.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Decoded capture pictures keyed by path. A file's full size is read from its
// header alone; pictures are decoded scaled down to the size they are shown
// at, so a step through the day decodes a fraction of each JPEG. Captures
// are decoded by the capture library's own decoder; only a file of another
// format under a capture's name goes through Qt's image readers. The browser
// has the neighbouring captures decoded ahead on a thread of the cache's own,
// keeps only those and the shown one after each step, and drops it on a day
// change. Apart from that thread, the cache belongs to the thread that uses it.
// The pictures' memory is used again from step to step (PictureBuffers).
class PictureCache {
public:
    struct Wanted {
        QString Path;
        QSize Size;
    };

    PictureCache();
    ~PictureCache();
    PictureCache(const PictureCache &) = delete;
    PictureCache &operator=(const PictureCache &) = delete;

    // The file's full size, or an invalid size when it cannot be read.
    QSize FullSize(const QString &path);
    // The picture decoded at (at least) the given size; null when unreadable.
    // One being decoded ahead is waited for rather than decoded twice.
    QImage Picture(const QString &path, const QSize &size);
    // Has these pictures decoded ahead, off the calling thread; they are
    // taken in as they come (by Picture, Holds, Count, KeepOnly).
    void Prefetch(const QVector<Wanted> &wanted);
    // Waits until every picture asked for ahead is decoded and taken in.
    void WaitForPrefetch();
    bool Holds(const QString &path, const QSize &size);
    // Drops the pictures and sizes of every other file, decoded or asked for.
    void KeepOnly(const QSet<QString> &paths);
    void Clear();
    // The pictures held, those decoded ahead included.
    int Count();
    // Where the pictures' memory comes from.
    const PictureBuffers &Buffers() const { return *m_buffers; }

private:
    struct Entry {
        QImage image;
        QSize decodedFor;
    };
    QImage Decode(JpegDecoder &decoder, const QString &path, const QSize &size) const;
    void Insert(const QString &path, const Entry &entry);
    void TakeInReady();
    void Run();

    const std::shared_ptr<PictureBuffers> m_buffers;
    JpegDecoder m_decoder;
    QHash<QString, QSize> m_sizes;
    QHash<QString, Entry> m_pictures;

    // Shared with the decoding thread, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Wanted> m_queue;
    std::optional<Wanted> m_busy;
    bool m_busyDropped = false;
    QHash<QString, Entry> m_ready;
    bool m_stop = false;
    std::thread m_worker;
};
