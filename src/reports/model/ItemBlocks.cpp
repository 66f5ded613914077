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

// Each block starts with its count of users; each piece with its block (nil
// for a piece of its own) and its size. Both keep the pieces 16-byte
// aligned.
// While a block is its thread's current one, its count stands at kCurrent
// less the pieces given back, and the thread counts the pieces it cuts in
// `taken` on its own: a locked add per piece waited, each time, for the
// stores of the items just made into memory not yet in the cache. When the
// thread moves on, the count drops by kCurrent less `taken`, which leaves
// the pieces still out; pieces given back meanwhile (on any thread) never
// bring the count near zero, as no block holds kCurrent pieces.
constexpr qint64 kCurrent = qint64(1) << 40;

struct alignas(16) Block {
    std::atomic<qint64> users{kCurrent};
    std::size_t used = 0;
    qint64 taken = 0;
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

// Takes `count` users off the block; the last one gives it back.
void release(Block *block, qint64 count) noexcept
{
    if (block->users.fetch_sub(count, std::memory_order_acq_rel) != count)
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
            release(block, kCurrent - block->taken);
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
            release(block, kCurrent - block->taken);
        block = fresh;
    }
    char *at = reinterpret_cast<char *>(block) + block->used;
    block->used += need;
    ++block->taken;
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
    release(block, 1);
}

qint64 ItemBlocks::BlocksHeld()
{
    return g_blocksHeld.load(std::memory_order_relaxed);
}

}  // namespace QMR_Zadaru
