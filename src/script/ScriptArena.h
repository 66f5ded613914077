#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// Memory for the nodes of one compiled program: the compiler makes a few
// hundred small nodes per script, and band scripts are compiled once per
// report row, so taking them from one block list (freed with the program)
// is much cheaper than one heap allocation each.
class ScriptArena {
public:
    void *allocate(std::size_t size)
    {
        size = (size + 15) & ~std::size_t(15);
        if (m_left < size)
            grow(size);
        void *p = m_next;
        m_next += size;
        m_left -= size;
        return p;
    }

    // The arena nodes are taken from while a compile runs on this thread.
    static ScriptArena *&current()
    {
        thread_local ScriptArena *arena = nullptr;
        return arena;
    }

private:
    void grow(std::size_t size)
    {
        const std::size_t block = size > 4096 ? size : 4096;
        char *memory = static_cast<char *>(std::malloc(block));
        if (!memory)
            throw std::bad_alloc();
        m_blocks.emplace_back(memory);
        m_next = memory;
        m_left = block;
    }
    struct Free {
        void operator()(char *p) const { std::free(p); }
    };
    // Blocks and heap nodes both come from malloc, so every release below is
    // a matching free whichever way a node was made.
    std::vector<std::unique_ptr<char, Free>> m_blocks;
    char *m_next = nullptr;
    std::size_t m_left = 0;
};

// Nodes are made in the current arena when there is one, else on the heap; a
// header says which, so deleting works either way (an arena node's memory
// goes with its arena).
struct ScriptArenaAllocated {
    static void *operator new(std::size_t size)
    {
        ScriptArena *arena = ScriptArena::current();
        void *raw = arena ? arena->allocate(size + 16) : std::malloc(size + 16);
        if (!raw)
            throw std::bad_alloc();
        char *p = static_cast<char *>(raw);
        *reinterpret_cast<std::uintptr_t *>(p) = arena ? 1 : 0;
        return p + 16;
    }
    // GCC pairs this class's operator new with the free below by name and
    // warns, though the header makes each release match its allocation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
    static void operator delete(void *p) noexcept
    {
        if (!p)
            return;
        char *base = static_cast<char *>(p) - 16;
        if (*reinterpret_cast<std::uintptr_t *>(base) == 0)
            std::free(base);
    }
#pragma GCC diagnostic pop
};
