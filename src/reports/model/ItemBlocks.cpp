#include "reports/model/ItemBlocks.h"

#include <atomic>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TB_POISON(at, bytes) ASAN_POISON_MEMORY_REGION((at), (bytes))
#define TB_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION((at), (bytes))
#else
#define TB_POISON(at, bytes) ((void)(at), (void)(bytes))
#define TB_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace QMR_Zadaru {

namespace {

// Each block starts with its count of users (its thread while current, and
// every piece not given back); each piece with its block (nil for a piece of
// its own) and its size. Both keep the pieces 16-byte aligned.
struct alignas(16) Block {
    std::atomic<qint64> users{1};
    std::size_t used = 0;
};

struct alignas(16) Piece {
    Block *block = nullptr;
    std::size_t bytes = 0;
};

constexpr std::size_t roundUp(std::size_t bytes)
{
    return (bytes + 15) & ~std::size_t(15);
}

std::atomic<qint64> g_blocksHeld{0};

void release(Block *block) noexcept
{
    if (block->users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    TB_UNPOISON(block, ItemBlocks::kBlockBytes);
    block->~Block();
    ::operator delete(block);
    g_blocksHeld.fetch_sub(1, std::memory_order_relaxed);
}

struct Current {
    Block *block = nullptr;
    ~Current()
    {
        if (block)
            release(block);
    }
};

thread_local Current t_current;

}  // namespace

void *ItemBlocks::Take(std::size_t bytes)
{
    const std::size_t need = sizeof(Piece) + roundUp(bytes);
    if (need > kBlockBytes / 4) {
        auto *own = new (::operator new(need)) Piece{nullptr, bytes};
        return own + 1;
    }
    Block *&block = t_current.block;
    if (!block || block->used + need > kBlockBytes) {
        Block *fresh = new (::operator new(kBlockBytes)) Block;
        fresh->used = sizeof(Block);
        g_blocksHeld.fetch_add(1, std::memory_order_relaxed);
        if (block)
            release(block);
        block = fresh;
    }
    char *at = reinterpret_cast<char *>(block) + block->used;
    block->used += need;
    block->users.fetch_add(1, std::memory_order_relaxed);
    auto *piece = new (at) Piece{block, bytes};
    return piece + 1;
}

void ItemBlocks::Give(void *memory) noexcept
{
    if (!memory)
        return;
    Piece *piece = static_cast<Piece *>(memory) - 1;
    Block *const block = piece->block;
    if (!block) {
        piece->~Piece();
        ::operator delete(piece);
        return;
    }
    // A piece given back is no longer the items' to touch.
    TB_POISON(piece, sizeof(Piece) + roundUp(piece->bytes));
    release(block);
}

qint64 ItemBlocks::BlocksHeld()
{
    return g_blocksHeld.load(std::memory_order_relaxed);
}

}  // namespace QMR_Zadaru
