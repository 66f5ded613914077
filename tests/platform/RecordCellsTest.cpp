#include "platform/RecordCells.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The cell that row `r`, column `c` of a filled store holds: numbers and
// texts by turns, so a cell read from the wrong place shows.
Variant cellValueAt(size_t r, size_t c)
{
    if ((r + c) % 3 == 0)
        return Variant(QStringLiteral("r%1c%2").arg(r).arg(c));
    return Variant(qint64(r * 100003 + c));
}

}  // namespace

// Rows of every width, a few rows to many blocks of them: every cell reads
// back at its row and column and by its place among all cells, a row's cells
// side by side, and a cell stays at its address while more are added.
TEST(RecordCellsTest, EveryCellReadsBackWhereItWasAddedAndStaysThere)
{
    const struct {
        int columns;
        size_t rows;
    } cases[] = {{1, 5000}, {2, 1500}, {3, 1200}, {6, 700}, {7, 900}, {1535, 3}, {1536, 3}, {1537, 3}, {5000, 2}};
    for (const auto &t : cases) {
        SCOPED_TRACE(testing::Message() << t.columns << " columns, " << t.rows << " rows");
        RecordCells cells(t.columns);
        const size_t columns = size_t(t.columns);
        std::vector<const Variant *> firstOfRow;
        for (size_t r = 0; r < t.rows; ++r)
            for (size_t c = 0; c < columns; ++c) {
                const Variant &added = cells.Append(cellValueAt(r, c));
                if (c == 0)
                    firstOfRow.push_back(&added);
            }
        ASSERT_EQ(cells.Rows(), int(t.rows));
        ASSERT_EQ(cells.Size(), t.rows * columns);
        for (size_t r = 0; r < t.rows; ++r) {
            ASSERT_EQ(cells.Row(r), firstOfRow[r]) << "row " << r;
            for (size_t c = 0; c < columns; ++c) {
                const Variant expected = cellValueAt(r, c);
                const Variant &cell = cells.At(r, c);
                ASSERT_EQ(cell.GetType(), expected.GetType()) << "row " << r << " column " << c;
                ASSERT_TRUE(cell == expected) << "row " << r << " column " << c;
                ASSERT_EQ(&cells[r * columns + c], &cell) << "row " << r << " column " << c;
                ASSERT_EQ(&cells.Row(r)[c], &cell) << "row " << r << " column " << c;
            }
        }
    }
}

// A partial last row goes, whole rows stay, in a block of its own or not.
TEST(RecordCellsTest, APartialLastRowIsDropped)
{
    for (const int columns : {1, 3, 1537}) {
        for (const size_t rows : {size_t(0), size_t(1), size_t(600)}) {
            for (const size_t extra : {size_t(0), size_t(1), size_t(columns - 1)}) {
                // Less than a row more.
                if (extra >= size_t(columns))
                    continue;
                SCOPED_TRACE(testing::Message() << columns << " columns, " << rows << " rows, " << extra << " more");
                RecordCells cells(columns);
                for (size_t i = 0; i < rows * size_t(columns) + extra; ++i)
                    cells.Append(qint64(i));
                cells.DropPartialRow();
                ASSERT_EQ(cells.Rows(), int(rows));
                ASSERT_EQ(cells.Size(), rows * size_t(columns));
                if (rows > 0) {
                    EXPECT_EQ(cells.At(rows - 1, size_t(columns - 1)).Int64Value(),
                              qint64(rows * size_t(columns) - 1));
                }
                // Cells added afterwards start a new row.
                for (int c = 0; c < columns; ++c)
                    cells.Append(qint64(-1 - c));
                ASSERT_EQ(cells.Rows(), int(rows) + 1);
                EXPECT_EQ(cells.At(rows, 0).Int64Value(), -1);
                EXPECT_EQ(cells.At(rows, size_t(columns - 1)).Int64Value(), qint64(-columns));
            }
        }
    }
    RecordCells none(0);
    none.Append(1);
    EXPECT_EQ(none.Rows(), 0);
    none.DropPartialRow();
    EXPECT_EQ(none.Size(), 0u);
}
