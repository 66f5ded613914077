#include "platform/RecordCells.h"

namespace {

// About 48 KB of cells a block: below the size from which the C library maps
// fresh pages for each allocation, so blocks come from memory freed before.
constexpr size_t kBlockCells = 48 * 1024 / sizeof(Variant);

}  // namespace

RecordCells::RecordCells(int columns) : m_columns(columns > 0 ? size_t(columns) : 0)
{
    // The largest power of two of rows that fits a block, at least one row
    // (a very wide row has a block of its own).
    while (m_columns > 0 && (size_t(2) << m_rowShift) * m_columns <= kBlockCells)
        ++m_rowShift;
    m_rowMask = (size_t(1) << m_rowShift) - 1;
    // Without columns no row is ever whole: the cells still count.
    m_chunkCells = m_columns == 0 ? kBlockCells : (size_t(1) << m_rowShift) * m_columns;
}

void RecordCells::newChunk()
{
    m_chunks.emplace_back().reserve(m_chunkCells);
}

void RecordCells::DropPartialRow()
{
    const size_t whole = m_columns == 0 ? 0 : m_size / m_columns * m_columns;
    while (m_size > whole) {
        m_chunks.back().pop_back();
        if (m_chunks.back().empty())
            m_chunks.pop_back();
        --m_size;
    }
}
