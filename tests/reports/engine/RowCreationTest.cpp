#include "EngineTestSupport.h"
#include "platform/RuntimeException.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/engine/ReportQMR.h"
#include "reports/model/LineItem.h"
#include "reports/model/RectItem.h"
#include "reports/model/StyleSet.h"

#include <gtest/gtest.h>

using namespace EngineTest;
using DEZ_PrintKit::PrintBandRef;

namespace {

class RowProbe : public ReportQMR {
public:
    RowProbe() : ReportQMR(nullptr, nullptr)
    {
        dPageWidthPt = 612;
        dLeftMarginPt = 36;
        dRightMarginPt = 36;
    }
    using ReportQMR::CreateRow;
    using ReportQMR::dictCounter;
    using ReportQMR::ProcessBandScript;
};

void expectRect(const QMR_Zadaru::ItemRef &item, double height, const Color &fill)
{
    auto rect = std::dynamic_pointer_cast<QMR_Zadaru::RectItem>(item);
    ASSERT_TRUE(rect);
    EXPECT_EQ(QList<double>({rect->Left(), rect->Top(), rect->Width(), rect->Height()}),
              QList<double>({0, 0, 0, height}));
    EXPECT_EQ(rect->Style()->LineWidth(), 0);
    EXPECT_EQ(rect->Style()->LineColor(), fill);
    EXPECT_EQ(rect->Style()->FillColor(), fill);
}

void expectLine(const QMR_Zadaru::ItemRef &item, double y)
{
    auto line = std::dynamic_pointer_cast<QMR_Zadaru::LineItem>(item);
    ASSERT_TRUE(line);
    EXPECT_EQ(QList<double>({line->X1(), line->Y1(), line->X2(), line->Y2()}), QList<double>({0, y, 540, y}));
    EXPECT_EQ(line->Style()->LineWidth(), 1);
    EXPECT_EQ(line->Style()->LineColor().ToInteger(), 0x00000000u);
}

}  // namespace

// The spacers make a row start at its top edge and reach the band's height;
// the border lines span the printable width.
TEST(RowCreationTest, SpacersAndBorders)
{
    RowProbe engine;
    const Color fill = Color::FromInteger(0x00CCDDEE);
    const struct {
        double height;
        bool top, bottom;
    } cases[] = {{40, false, false}, {0, false, false}, {40, true, true}, {40, false, true}, {0, true, false}};
    for (const auto &c : cases) {
        PrintBandRef band = Band("Body", "", c.height);
        band->FillColor = fill;
        band->BorderTop = c.top;
        band->BorderBottom = c.bottom;
        const GroupItemPFRef row = engine.CreateRow(Values({{"n", 1}}), band, true);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->EvenRow);
        EXPECT_EQ(row->GroupType, QStringLiteral("Body"));
        EXPECT_EQ(row->RecordSetValues()->Value(QStringLiteral("n")).IntegerValue(), 1);
        qint64 expected = 1 + (c.height > 0) + c.top + c.bottom;
        ASSERT_EQ(row->Ubound() + 1, expected) << c.height << c.top << c.bottom;
        qint64 i = 0;
        expectRect(row->Item(i++), 1, fill);
        if (c.height > 0)
            expectRect(row->Item(i++), c.height, fill);
        if (c.top)
            expectLine(row->Item(i++), 0);
        if (c.bottom)
            expectLine(row->Item(i++), std::max(c.height, 1.0) - 1);
        EXPECT_EQ(row->Left(), 0);
        EXPECT_EQ(row->Top(), 0);
    }
}

TEST(RowCreationTest, RecordFormAndFailures)
{
    RowProbe engine;
    RecordSetRef rows = Query("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'x'), (2, 'y');",
                              "SELECT a, b FROM t ORDER BY a");
    rows->MoveNext();
    const GroupItemPFRef row = engine.CreateRow(rows, Band("Break", "a"), false);
    EXPECT_FALSE(row->EvenRow);
    EXPECT_EQ(row->GroupByField, QStringLiteral("a"));
    EXPECT_EQ(row->RecordSetValues()->Value(QStringLiteral("b")).StringValue(), QStringLiteral("y"));
    EXPECT_EQ(rows->Position(), 1);
    EXPECT_THROW(engine.CreateRow(rows, nullptr, false), NilObjectException);
    EXPECT_THROW(engine.CreateRow(DictionaryRef(), nullptr, false), NilObjectException);
}

// Every row of a band counts one more for its band index, script or not;
// bands sharing an index share the count. A run whose counters were never
// made (the report header row comes before the driver makes them) counts
// from a new table instead of failing.
TEST(RowCreationTest, ScriptRowCounts)
{
    RowProbe engine;
    ASSERT_FALSE(engine.dictCounter);
    PrintBandRef header = Band("ReportHeader", "", 20, 0), a = Band("Body", "", 20, 3), b = Band("Trailing", "g", 20, 3);
    EXPECT_EQ(engine.ProcessBandScript(Values({{"n", 1}}), header), header);
    ASSERT_TRUE(engine.dictCounter);
    EXPECT_EQ(engine.dictCounter->Value(0).IntegerValue(), 1);
    engine.ProcessBandScript(RecordSetRef(), a);
    engine.ProcessBandScript(DictionaryRef(), b);
    EXPECT_EQ(engine.dictCounter->Value(3).IntegerValue(), 2);
    // A row of a band without a script runs no script and counts nothing.
    engine.CreateRow(DictionaryRef(), a, true);
    EXPECT_EQ(engine.dictCounter->Value(3).IntegerValue(), 2);
}
