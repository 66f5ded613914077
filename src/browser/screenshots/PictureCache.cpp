/*
 * Hands out decoded pictures from hashes that only the using thread touches, while a worker thread
 * decodes ahead. Prefetch queues what is neither held nor on its way, Run moves each job from
 * m_queue to m_busy and its result to m_ready, and TakeInReady carries results into m_pictures.
 * Queue, busy job and results are guarded by m_lock, which is not held while decoding.
 */
#include "browser/screenshots/PictureCache.h"

#include <QImageReader>

#include <algorithm>

namespace {
// The cache is small: the shown capture and its neighbours.
constexpr qsizetype kMostPictures = 16;
// A step lets go of the pictures of the capture it leaves behind (one per
// display) and has as many decoded for the one it comes to.
constexpr int kFreeBuffers = 8;
}  // namespace

PictureCache::PictureCache() : m_buffers(PictureBuffers::Make(kFreeBuffers)) {}

PictureCache::~PictureCache()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under the lock, or the worker could find it unset and then miss the wake that
        // follows. A decode under way still runs to its end before the join returns.
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

QSize PictureCache::FullSize(const QString &path)
{
    const auto found = m_sizes.constFind(path);
    if (found != m_sizes.constEnd())
        return *found;
    QSize size = m_decoder.Size(path);
    if (!size.isValid() && m_decoder.LastWasOtherFormat())
        size = QImageReader(path).size();
    // An invalid size is remembered too, so an unreadable file is not tried again until KeepOnly
    // or Clear forgets it.
    m_sizes.insert(path, size);
    return size;
}

bool PictureCache::Holds(const QString &path, const QSize &size)
{
    TakeInReady();
    const auto found = m_pictures.constFind(path);
    return found != m_pictures.constEnd() && found->decodedFor == size;
}

QImage PictureCache::Decode(JpegDecoder &decoder, const QString &path, const QSize &size) const
{
    // Decoding straight to the shown size lets the JPEG decoder skip most of
    // the work; a picture is never decoded larger than the file.
    const std::shared_ptr<PictureBuffers> buffers = m_buffers;
    QImage image = decoder.Decode(path, size, [&buffers](const QSize &wanted) { return buffers->Picture(wanted); });
    if (image.isNull() && decoder.LastWasOtherFormat()) {
        QImageReader reader(path);
        const QSize full = reader.size();
        // Scaled only when smaller both ways: a 1000x500 file wanted at 800x400 is scaled, but
        // wanted at 800x500 it is read at full size.
        if (full.isValid() && size.isValid() && size.width() < full.width() && size.height() < full.height())
            reader.setScaledSize(size);
        image = reader.read();
    }
    return image;
}

QImage PictureCache::Picture(const QString &path, const QSize &size)
{
    TakeInReady();
    auto found = m_pictures.constFind(path);
    if (found != m_pictures.constEnd() && found->decodedFor == size)
        return found->image;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const auto same = [&](const Wanted &w) { return w.Path == path && w.Size == size; };
        if (m_busy && same(*m_busy)) {
            // Half done already: the rest costs less than starting again.
            m_idle.wait(lock, [&] { return !m_busy || !same(*m_busy); });
        } else {
            // Not started: decoded here, at once.
            std::erase_if(m_queue, same);
        }
    }
    // Run fills m_ready before it clears m_busy, so a result waited for is here, as is one
    // finished just before the lock was taken. A failed or dropped decode leaves nothing, and the
    // picture is decoded below.
    TakeInReady();
    found = m_pictures.constFind(path);
    if (found != m_pictures.constEnd() && found->decodedFor == size)
        return found->image;
    const QImage image = Decode(m_decoder, path, size);
    if (image.isNull())
        return QImage();
    Insert(path, {image, size});
    return image;
}

void PictureCache::Insert(const QString &path, const Entry &entry)
{
    // With 17 held, the next insert empties the hash first and leaves 1. Images already handed out
    // keep their pixels, since QImage counts its references.
    if (m_pictures.size() > kMostPictures)
        m_pictures.clear();
    m_pictures.insert(path, entry);
}

void PictureCache::Prefetch(const QVector<Wanted> &wanted)
{
    TakeInReady();
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const Wanted &w : wanted) {
            const auto held = m_pictures.constFind(w.Path);
            if (held != m_pictures.constEnd() && held->decodedFor == w.Size)
                continue;
            const auto same = [&](const Wanted &other) { return other.Path == w.Path && other.Size == w.Size; };
            if ((m_busy && same(*m_busy)) || std::any_of(m_queue.begin(), m_queue.end(), same))
                continue;
            m_queue.push_back(w);
            queued = true;
        }
        if (queued && !m_worker.joinable())
            m_worker = std::thread([this] { Run(); });
    }
    if (queued)
        m_wake.notify_one();
}

void PictureCache::Run()
{
    // A decoder of the thread's own: one keeps its file buffer between files.
    JpegDecoder decoder;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        // Popped and marked busy under one hold of the lock, so WaitForPrefetch cannot find the
        // job in neither place and return early.
        m_busy = m_queue.front();
        m_queue.pop_front();
        m_busyDropped = false;
        const Wanted job = *m_busy;
        lock.unlock();
        const QImage image = Decode(decoder, job.Path, job.Size);
        lock.lock();
        // Asked after the unlocked decode: KeepOnly, Clear or the destructor may have disowned the
        // job meanwhile.
        if (!image.isNull() && !m_busyDropped && !m_stop)
            m_ready.insert(job.Path, {image, job.Size});
        m_busy.reset();
        m_idle.notify_all();
    }
}

void PictureCache::TakeInReady()
{
    QHash<QString, Entry> ready;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_ready.isEmpty())
            return;
        // Swapped out so that the worker is not kept waiting while Insert runs and drops older
        // pictures.
        ready.swap(m_ready);
    }
    for (auto it = ready.cbegin(); it != ready.cend(); ++it)
        Insert(it.key(), it.value());
}

void PictureCache::WaitForPrefetch()
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }
    TakeInReady();
}

void PictureCache::KeepOnly(const QSet<QString> &paths)
{
    TakeInReady();
    m_pictures.removeIf([&](const auto &entry) { return !paths.contains(entry.key()); });
    m_sizes.removeIf([&](const auto &entry) { return !paths.contains(entry.key()); });
    std::lock_guard<std::mutex> lock(m_lock);
    std::erase_if(m_queue, [&](const Wanted &w) { return !paths.contains(w.Path); });
    // A decode under way is not interrupted; Run discards its result instead.
    if (m_busy && !paths.contains(m_busy->Path))
        m_busyDropped = true;
}

void PictureCache::Clear()
{
    m_sizes.clear();
    m_pictures.clear();
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.clear();
    // Results not yet taken in go as well, or the next lookup would bring them back.
    m_ready.clear();
    if (m_busy)
        m_busyDropped = true;
}

int PictureCache::Count()
{
    TakeInReady();
    return int(m_pictures.size());
}
