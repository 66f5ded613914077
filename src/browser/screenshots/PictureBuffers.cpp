#include "browser/screenshots/PictureBuffers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

// What a picture handed out holds: the block, and the pool it goes back to
// (kept alive by it, so a picture may outlive the cache that made it).
struct PictureBuffers::Lent {
    std::shared_ptr<PictureBuffers> pool;
    Block block;
};

std::shared_ptr<PictureBuffers> PictureBuffers::Make(int keepFree)
{
    return std::shared_ptr<PictureBuffers>(new PictureBuffers(keepFree));
}

PictureBuffers::PictureBuffers(int keepFree) : m_keepFree(std::size_t(std::max(keepFree, 0))) {}

PictureBuffers::~PictureBuffers()
{
    Release();
}

QImage PictureBuffers::Picture(const QSize &size)
{
    if (!size.isValid() || size.isEmpty() || size.width() > std::numeric_limits<int>::max() / 4)
        return QImage();
    const int bytesPerLine = size.width() * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(size.height());
    Block block;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        // The smallest free block that holds it, so a small display's picture
        // does not take the block a large one will want next.
        auto best = m_free.end();
        for (auto it = m_free.begin(); it != m_free.end(); ++it)
            if (it->bytes >= bytes && (best == m_free.end() || it->bytes < best->bytes))
                best = it;
        if (best != m_free.end()) {
            block = *best;
            m_free.erase(best);
        }
    }
    if (!block.data) {
        block.data = static_cast<unsigned char *>(std::malloc(bytes));
        if (!block.data)
            return QImage();
        block.bytes = bytes;
        const std::lock_guard<std::mutex> lock(m_lock);
        ++m_made;
    }
    auto *lent = new Lent{shared_from_this(), block};
    QImage picture(block.data, size.width(), size.height(), bytesPerLine, QImage::Format_RGB32, &GiveBack, lent);
    if (picture.isNull()) {
        GiveBack(lent);
        return QImage();
    }
    return picture;
}

void PictureBuffers::GiveBack(void *lent)
{
    std::unique_ptr<Lent> owned(static_cast<Lent *>(lent));
    owned->pool->Take(owned->block);
}

void PictureBuffers::Take(Block block)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_free.size() < m_keepFree) {
            m_free.push_back(block);
            return;
        }
        // Full: the smallest block goes, so what is kept fits what comes next.
        auto smallest = std::min_element(m_free.begin(), m_free.end(),
                                         [](const Block &a, const Block &b) { return a.bytes < b.bytes; });
        if (smallest != m_free.end() && smallest->bytes < block.bytes)
            std::swap(*smallest, block);
    }
    std::free(block.data);
}

int PictureBuffers::Made() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_made;
}

int PictureBuffers::Free() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return int(m_free.size());
}

void PictureBuffers::Release()
{
    std::vector<Block> free;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        free.swap(m_free);
    }
    for (const Block &block : free)
        std::free(block.data);
}
