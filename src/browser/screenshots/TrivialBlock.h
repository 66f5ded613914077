#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// An array of plain values in one block of the C heap, grown and shrunk with
// realloc. A large block grows and shrinks where it lies (the pages are
// remapped or cut, not copied), so an array filled from a guess of its size
// and then cut to what it holds touches no page twice: fresh pages are most
// of what a day's list of tens of thousands of files costs to build, and a
// vector cut to its size copies itself into new ones.
template <typename T>
class TrivialBlock {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    TrivialBlock() = default;
    TrivialBlock(const TrivialBlock &other)
    {
        Resize(other.m_size);
        if (other.m_size)
            std::memcpy(static_cast<void *>(m_data), other.m_data, other.m_size * sizeof(T));
        m_size = other.m_size;
    }
    TrivialBlock(TrivialBlock &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    TrivialBlock &operator=(TrivialBlock other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        return *this;
    }
    ~TrivialBlock() { std::free(m_data); }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](size_t index) { return m_data[index]; }
    const T &operator[](size_t index) const { return m_data[index]; }
    T &back() { return m_data[m_size - 1]; }
    const T &back() const { return m_data[m_size - 1]; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }

    void push_back(const T &value)
    {
        if (m_size == m_capacity)
            Resize(m_capacity < 8 ? 8 : m_capacity * 2);
        m_data[m_size++] = value;
    }
    void reserve(size_t capacity)
    {
        if (capacity > m_capacity)
            Resize(capacity);
    }
    // Room for `capacity` values that are going to be written: the system is
    // asked for the pages of a large block at once, which costs about half
    // of taking them one by one as they are first written.
    void reserve_populated(size_t capacity)
    {
        reserve(capacity);
        constexpr size_t kWorthIt = 64 * 1024;
        if (capacity * sizeof(T) < kWorthIt)
            return;
        static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
        const uintptr_t start = (reinterpret_cast<uintptr_t>(m_data) + page - 1) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(m_data + capacity)) & ~(page - 1);
        // Only a hint: where the system cannot, the pages come as written.
        if (end > start)
            ::madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE);
    }
    void shrink_to_fit()
    {
        if (m_capacity > m_size)
            Resize(m_size);
    }

private:
    void Resize(size_t capacity)
    {
        if (capacity == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
            return;
        }
        if (capacity > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        void *moved = std::realloc(static_cast<void *>(m_data), capacity * sizeof(T));
        if (!moved) {
            // A block that could not be cut stays as it was.
            if (capacity < m_capacity)
                return;
            throw std::bad_alloc();
        }
        m_data = static_cast<T *>(moved);
        m_capacity = capacity;
    }

    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
