#pragma once

#include "platform/Variant.h"

#include <cstddef>
#include <utility>
#include <vector>

// The values of a query's rows, row after row, as a record set keeps them.
//
// Held in blocks of whole rows that never move once made: one growing run of
// cells moved every cell again each time it outgrew its memory (twice over
// for a report's ten thousand rows) and took fresh pages from the system for
// each larger run, where blocks of a fixed size are reused from the memory a
// previous query let go. A row's cells stay side by side, and a cell's
// address stays valid while the cells live.
class RecordCells {
public:
    explicit RecordCells(int columns = 0);

    int Columns() const { return int(m_columns); }
    // Cells held, including those of a partial last row.
    size_t Size() const { return m_size; }
    // Whole rows held.
    int Rows() const { return m_columns == 0 ? 0 : int(m_size / m_columns); }

    // Adds one cell: rows fill from their first column to their last.
    template <class... Args>
    Variant &Append(Args &&...args)
    {
        if (m_chunks.empty() || m_chunks.back().size() == m_chunkCells)
            newChunk();
        Variant &cell = m_chunks.back().emplace_back(std::forward<Args>(args)...);
        ++m_size;
        return cell;
    }
    // Drops the cells of a partial last row.
    void DropPartialRow();

    // The first cell of a whole row; its other cells follow it. Not checked.
    const Variant *Row(size_t row) const
    {
        return m_chunks[row >> m_rowShift].data() + (row & m_rowMask) * m_columns;
    }
    // A cell by its place among all cells, row after row. Not checked.
    const Variant &operator[](size_t index) const
    {
        const size_t row = m_columns == 0 ? 0 : index / m_columns;
        return Row(row)[index - row * m_columns];
    }
    const Variant &At(size_t row, size_t column) const { return Row(row)[column]; }

private:
    void newChunk();

    size_t m_columns;
    // Rows per block: a power of two, so a row's block is a shift away.
    unsigned m_rowShift = 0;
    size_t m_rowMask = 0;
    size_t m_chunkCells = 0;
    size_t m_size = 0;
    std::vector<std::vector<Variant>> m_chunks;
};
