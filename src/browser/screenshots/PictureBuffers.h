#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// Memory for the browser's decoded pictures, used again from one step to the
// next. A picture handed out gives its memory back here when its last copy
// goes (on whichever thread that is); the next picture of a like size is made
// in it. A step through the day then maps no fresh pages for its pictures and
// unmaps none: both cost more than drawing the picture, and freeing fell to
// the thread that paints. At most a few free blocks are kept; the rest, and
// all of them once the pool and its last picture have gone, are freed.
class PictureBuffers : public std::enable_shared_from_this<PictureBuffers> {
public:
    static std::shared_ptr<PictureBuffers> Make(int keepFree);
    ~PictureBuffers();
    PictureBuffers(const PictureBuffers &) = delete;
    PictureBuffers &operator=(const PictureBuffers &) = delete;

    // A Format_RGB32 picture of that size (its pixels left as they were), or
    // a null picture when there is no memory for it. Any thread.
    QImage Picture(const QSize &size);

    // Blocks made in all, and blocks waiting to be used again.
    int Made() const;
    int Free() const;
    // Frees the blocks waiting to be used again.
    void Release();

private:
    struct Block {
        unsigned char *data = nullptr;
        std::size_t bytes = 0;
    };
    struct Lent;
    explicit PictureBuffers(int keepFree);
    static void GiveBack(void *lent);
    void Take(Block block);

    const std::size_t m_keepFree;
    mutable std::mutex m_lock;
    std::vector<Block> m_free;
    int m_made = 0;
};
