#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <utility>

namespace QMR_Zadaru {

// Memory for the items a run makes by the thousand (the texts of its rows),
// cut in turn from blocks of a few kilobytes instead of asked of the heap one
// at a time: a 10,000-row run made and later freed some 50,000 of them, and
// the heap's bookkeeping for each cost more than the item's own making.
// Each thread cuts from a block of its own; a block goes back to the heap
// when the last piece cut from it is given back, on whichever thread. A piece
// larger than a quarter of a block is asked of the heap on its own.
// Blocks are not kept aside for later items: a run's freed blocks are the
// free room in the heap that the next run's other allocations (the values'
// texts) take; kept aside, those grew the heap's top instead, which was
// given back to the system as the replaced pages went and faulted in again
// by every run.
class ItemBlocks {
public:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    static void *Take(std::size_t bytes);
    static void Give(void *piece) noexcept;
    // Blocks not yet gone back to the heap, the threads' current ones
    // included.
    static qint64 BlocksHeld();

    template <class T>
    struct Allocator {
        using value_type = T;
        Allocator() = default;
        template <class U>
        Allocator(const Allocator<U> &) noexcept
        {
        }
        T *allocate(std::size_t n) { return static_cast<T *>(Take(n * sizeof(T))); }
        void deallocate(T *piece, std::size_t) noexcept { Give(piece); }
        template <class U>
        bool operator==(const Allocator<U> &) const noexcept
        {
            return true;
        }
    };

    // An object and its shared count in one piece of a block.
    template <class T, class... Args>
    static std::shared_ptr<T> Make(Args &&...args)
    {
        return std::allocate_shared<T>(Allocator<T>(), std::forward<Args>(args)...);
    }
};

}  // namespace QMR_Zadaru
