#include "EngineTestSupport.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/engine/DataArrayQMR.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/engine/ReportQMR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace EngineTest;
using DEZ_PrintKit::PrintBandRef;

namespace {

// The engine with its walk reachable, driven as the run's driver drives it.
class WalkProbe : public ReportQMR {
public:
    WalkProbe() : ReportQMR(nullptr, nullptr)
    {
        dPageWidthPt = 612;
        dLeftMarginPt = 36;
        dRightMarginPt = 36;
    }
    using ReportQMR::aroBands;
    using ReportQMR::aroRows;
    using ReportQMR::CreateRows;
    using ReportQMR::dictCounter;
    using ReportQMR::dictEvenOddCounter;
    using ReportQMR::iLastGroupChange;
    using ReportQMR::mbGroupHadNoData;
    using ReportQMR::sLastError;

    // The positions the driver's calls visit, in order.
    QList<qint64> visited;

    template <class Source>
    void Walk(const Source &source)
    {
        dictAggregates = std::make_shared<Dictionary>();
        dictSkipTrailingBand = std::make_shared<Dictionary>();
        dictCounter = std::make_shared<Dictionary>();
        iHighestBreak = -1;
        for (const PrintBandRef &band : aroBands)
            if (band && TextEquals(band->BandType, QStringLiteral("Break"))) {
                iHighestBreak = band->Index;
                break;
            }
        const DictionaryRef groupValues = std::make_shared<Dictionary>();
        qint64 p = 0;
        int calls = 0;
        while (p != -1) {
            visited.append(p);
            p = CreateRows(source, p, groupValues, dictAggregates);
            ASSERT_LT(++calls, 100000) << "the walk does not end";
        }
    }

    // Each row as "type:value of `field`:parity".
    QStringList Trace(const QString &field) const
    {
        QStringList out;
        for (const GroupItemPFRef &row : aroRows)
            out.append(row->GroupType + QLatin1Char(':') +
                       row->RecordSetValues()->Value(field, QStringLiteral("-")).StringValue() +
                       QLatin1Char(':') + (row->EvenRow ? QLatin1Char('E') : QLatin1Char('O')));
        return out;
    }
};

// A band whose rows always count as having items: the top border line joins
// the two spacers.
PrintBandRef rowBand(const QString &type, const QString &groupBy = QString(), qint64 index = 0)
{
    PrintBandRef band = Band(type, groupBy, 20, index);
    band->BorderTop = true;
    return band;
}

QStringList split(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

}  // namespace

// One group level: project A (hours 2, 3), project B (hours 1).
TEST(RecordWalkTest, OneGroupLevel)
{
    WalkProbe probe;
    probe.aroBands = {rowBand("Break", "project", 0), rowBand("Body", "", 1), rowBand("Trailing", "project", 2)};
    probe.Walk(Query("CREATE TABLE t(project, hours); INSERT INTO t VALUES ('A', 2), ('A', 3), ('B', 1);",
                     "SELECT project, hours FROM t ORDER BY rowid"));
    EXPECT_EQ(probe.Trace("hours"), split("Break:2:E Body:2:E Body:3:O Trailing:2:E Break:1:O Body:1:E Trailing:1:O"));
    EXPECT_EQ(probe.visited, (QList<qint64>{0, 2, 3, 0, 2, 3}));
    EXPECT_EQ(probe.iLastGroupChange, 0);
    EXPECT_TRUE(probe.sLastError.isEmpty());
}

// The group field is found in each query as its columns stand: named in
// another letter case, the first of two columns of that name, in a second
// query of another column order walked by the same engine; a query without
// it fails the walk.
TEST(RecordWalkTest, GroupFieldsAreFoundInEachQueryAsItsColumnsStand)
{
    WalkProbe probe;
    probe.aroBands = {rowBand("Break", "PROJECT", 0), rowBand("Body", "", 1), rowBand("Trailing", "PROJECT", 2)};
    std::shared_ptr<SQLiteDatabase> db;
    RecordSetRef first = Query("CREATE TABLE t(project, hours); INSERT INTO t VALUES ('A', 2), ('A', 3), ('B', 1);",
                               "SELECT project, hours, 'z' AS Project FROM t ORDER BY rowid", &db);
    probe.Walk(first);
    EXPECT_EQ(probe.Trace("hours"), split("Break:2:E Body:2:E Body:3:O Trailing:2:E Break:1:O Body:1:E Trailing:1:O"));
    probe.aroRows.clear();
    probe.dictEvenOddCounter.reset();
    RecordSetRef second = db->SQLSelect(QStringLiteral("SELECT hours, 'q' AS x, project AS Project FROM t ORDER BY rowid DESC"));
    ASSERT_TRUE(second);
    probe.Walk(second);
    EXPECT_EQ(probe.Trace("hours"), split("Break:1:E Body:1:E Trailing:1:E Break:3:O Body:3:O Body:2:E Trailing:3:O"));
    EXPECT_TRUE(probe.sLastError.isEmpty());
    probe.aroRows.clear();
    RecordSetRef without = db->SQLSelect(QStringLiteral("SELECT hours FROM t"));
    ASSERT_TRUE(without);
    EXPECT_THROW(probe.Walk(without), KeyNotFoundException);
}

// Two levels; the country trailer is linked to its header band, so it is
// skipped while only the city changes.
TEST(RecordWalkTest, TwoGroupLevels)
{
    for (const bool linked : {true, false}) {
        WalkProbe probe;
        probe.aroBands = {rowBand("Break", "country", 0), rowBand("Break", "city", 1), rowBand("Body", "", 2),
                          rowBand("Trailing", "city", 3), rowBand("Trailing", "country", 4)};
        if (linked)
            probe.aroBands[0]->oTrailingBand = probe.aroBands[4];
        probe.Walk(Query("CREATE TABLE t(country, city); INSERT INTO t VALUES ('X', 'K'), ('X', 'L'), ('Y', 'M');",
                         "SELECT country, city, country || city AS place FROM t ORDER BY rowid"));
        if (linked) {
            EXPECT_EQ(probe.Trace("place"), split("Break:XK:E Break:XK:E Body:XK:E Trailing:XK:E Break:XL:O Body:XL:O "
                                                  "Trailing:XL:O Trailing:XK:E Break:YM:O Break:YM:E Body:YM:E "
                                                  "Trailing:YM:E Trailing:YM:O"));
            EXPECT_EQ(probe.visited, (QList<qint64>{0, 3, 4, 5, 0, 1, 3, 4, 5, 0, 3, 4, 5}));
        } else {
            // Unlinked, a trailer of X also follows the trailer of K.
            EXPECT_EQ(probe.Trace("place"), split("Break:XK:E Break:XK:E Body:XK:E Trailing:XK:E Trailing:XK:E "
                                                  "Break:XL:O Body:XL:O Trailing:XL:O Trailing:XK:O Break:YM:O "
                                                  "Break:YM:E Body:YM:E Trailing:YM:E Trailing:YM:E"));
        }
    }
}

// Group values that are NULL group like any other value, and so do NaNs
// (a NaN never equals itself as a number: the group would restart for ever).
TEST(RecordWalkTest, NullAndNaNGroups)
{
    WalkProbe probe;
    probe.aroBands = {rowBand("Break", "g", 0), rowBand("Body", "", 1), rowBand("Trailing", "g", 2)};
    probe.Walk(Query("CREATE TABLE t(g, n); INSERT INTO t VALUES (NULL, 1), (NULL, 2), ('A', 3);",
                     "SELECT g, n FROM t ORDER BY rowid"));
    EXPECT_EQ(probe.Trace("n"), split("Break:1:E Body:1:E Body:2:O Trailing:1:E Break:3:O Body:3:E Trailing:3:O"));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto rows = std::make_shared<DataArrayQMR::RecordList>(DataArrayQMR::RecordList{
        Values({{"g", nan}, {"n", 1}}), Values({{"g", nan}, {"n", 2}}), Values({{"g", 5.0}, {"n", 3}})});
    WalkProbe memory;
    memory.aroBands = {rowBand("Break", "g", 0), rowBand("Body", "", 1), rowBand("Trailing", "g", 2)};
    memory.Walk(std::make_shared<DataArrayQMR>(rows));
    EXPECT_EQ(memory.Trace("n"), split("Break:1:E Body:1:E Body:2:O Trailing:1:E Break:3:O Body:3:E Trailing:3:O"));
}

// A query without rows makes no group: no header, no "0" trailer.
TEST(RecordWalkTest, NoRecordsMakeNoGroup)
{
    WalkProbe probe;
    probe.aroBands = {rowBand("Break", "g", 0), rowBand("Body", "", 1), rowBand("Trailing", "g", 2)};
    probe.Walk(Query("CREATE TABLE t(g, n);", "SELECT g, n FROM t"));
    EXPECT_TRUE(probe.aroRows.empty());
    EXPECT_EQ(probe.visited, (QList<qint64>{0}));
}

// Empty body rows leave their record to the wrap-around, which ends the walk
// when it reaches the end (no further pass reads a field past the last
// record).
TEST(RecordWalkTest, EmptyBodyRowsEndAtTheLastRecord)
{
    WalkProbe probe;
    // A body band of height 0 without a border: only the top spacer, so no
    // body row has items.
    probe.aroBands = {rowBand("Break", "g", 0), Band("Body", "", 0, 1), rowBand("Trailing", "g", 2)};
    probe.Walk(Query("CREATE TABLE t(g, n); INSERT INTO t VALUES ('A', 1), ('A', 2);",
                     "SELECT g, n FROM t ORDER BY rowid"));
    // Every record passes every header and trailer again.
    EXPECT_EQ(probe.Trace("n"), split("Break:1:E Trailing:1:E Break:2:O Trailing:2:O"));
    EXPECT_TRUE(probe.mbGroupHadNoData);
}

// Without any body band each pass reads one record, as a hidden body band
// does, instead of wrapping around for ever.
TEST(RecordWalkTest, NoBodyBandReadsOneRecordPerPass)
{
    for (const bool hiddenBody : {false, true}) {
        WalkProbe probe;
        probe.aroBands = {rowBand("Break", "g", 0), rowBand("Trailing", "g", 2)};
        if (hiddenBody) {
            PrintBandRef body = rowBand("Body", "", 1);
            body->Visible = false;
            probe.aroBands.insert(probe.aroBands.begin() + 1, body);
        }
        probe.Walk(Query("CREATE TABLE t(g, n); INSERT INTO t VALUES ('A', 1), ('A', 2), ('B', 3);",
                         "SELECT g, n FROM t ORDER BY rowid"));
        EXPECT_EQ(probe.Trace("n"), split("Break:1:E Trailing:1:E Break:2:O Trailing:2:O Break:3:E Trailing:3:E"))
            << hiddenBody;
    }
}

// A group header band without a trailer band: headers and bodies only.
TEST(RecordWalkTest, BreakWithoutTrailer)
{
    WalkProbe probe;
    probe.aroBands = {rowBand("Break", "g", 0), rowBand("Body", "", 1)};
    probe.Walk(Query("CREATE TABLE t(g, n); INSERT INTO t VALUES ('A', 1), ('A', 2), ('B', 3);",
                     "SELECT g, n FROM t ORDER BY rowid"));
    EXPECT_EQ(probe.Trace("n"), split("Break:1:E Body:1:E Body:2:O Break:3:O Body:3:E"));
}

// No group band: one call makes every body row.
TEST(RecordWalkTest, NoGroupBand)
{
    WalkProbe probe;
    probe.aroBands = {rowBand("Body", "", 0)};
    probe.Walk(Query("CREATE TABLE t(n); INSERT INTO t VALUES (1), (2), (3);", "SELECT n FROM t ORDER BY rowid"));
    EXPECT_EQ(probe.Trace("n"), split("Body:1:E Body:2:O Body:3:E"));
    EXPECT_EQ(probe.visited, (QList<qint64>{0, 1}));
}

// Group headers nest as deep as a file says, walked in one loop.
TEST(RecordWalkTest, DeepNesting)
{
    const int levels = 3000;
    WalkProbe probe;
    for (int i = 0; i < levels; ++i)
        probe.aroBands.push_back(rowBand("Break", QStringLiteral("c%1").arg(i), i));
    probe.aroBands.push_back(rowBand("Body", "", levels));
    // Only the outermost group's column is in the rows: the others read as
    // nil in the in-memory form and never change.
    auto rows = std::make_shared<DataArrayQMR::RecordList>(
        DataArrayQMR::RecordList{Values({{"c0", 0}}), Values({{"c0", 1}})});
    probe.Walk(std::make_shared<DataArrayQMR>(rows));
    ASSERT_EQ(probe.aroRows.size(), size_t(2 * (levels + 1)));
    EXPECT_EQ(probe.aroRows[size_t(levels)]->GroupType, QStringLiteral("Body"));
    EXPECT_EQ(probe.aroRows.back()->GroupType, QStringLiteral("Body"));
}

// Hidden bands make no rows; a hidden band of an unknown type passes
// silently, a visible one stops the walk with its message.
TEST(RecordWalkTest, HiddenAndUnknownBands)
{
    WalkProbe hidden;
    PrintBandRef hiddenBreak = rowBand("Break", "g", 0), odd = rowBand("Sideways", "", 3);
    hiddenBreak->Visible = false;
    odd->Visible = false;
    hidden.aroBands = {hiddenBreak, rowBand("Body", "", 1), rowBand("Trailing", "g", 2), odd};
    hidden.Walk(Query("CREATE TABLE t(g, n); INSERT INTO t VALUES ('A', 1), ('B', 2);",
                      "SELECT g, n FROM t ORDER BY rowid"));
    // No group value is stored, so the body runs through; the trailer finds
    // no header row and is made from no values.
    EXPECT_EQ(hidden.Trace("n"), split("Body:1:E Body:2:O Trailing:-:E"));
    EXPECT_TRUE(hidden.sLastError.isEmpty());

    WalkProbe unknown;
    unknown.aroBands = {rowBand("Body", "", 0), rowBand("Sideways", "", 1)};
    unknown.Walk(Query("CREATE TABLE t(n); INSERT INTO t VALUES (1);", "SELECT n FROM t"));
    EXPECT_EQ(unknown.sLastError, QStringLiteral("Unknown bandtype found: Sideways"));
    EXPECT_EQ(unknown.visited, (QList<qint64>{0, 1}));
}

// The script counters of bands numbered after the outermost group header
// start again at every call of the walk.
TEST(RecordWalkTest, CounterReset)
{
    WalkProbe probe;
    probe.aroBands = {rowBand("Break", "g", 2), rowBand("Body", "", 3)};
    probe.dictCounter = std::make_shared<Dictionary>();
    auto source = std::make_shared<DataArrayQMR>(
        std::make_shared<DataArrayQMR::RecordList>(DataArrayQMR::RecordList{Values({{"g", 1}})}));
    probe.Walk(source);
    // Walk made a new table; fill it and call once more past the end.
    for (qint64 k : {1, 2, 3, 9})
        probe.dictCounter->SetValue(k, 5);
    EXPECT_EQ(probe.CreateRows(source, 5, std::make_shared<Dictionary>(), std::make_shared<Dictionary>()), -1);
    EXPECT_EQ(probe.dictCounter->Value(1).IntegerValue(), 5);
    EXPECT_EQ(probe.dictCounter->Value(2).IntegerValue(), 5);
    EXPECT_EQ(probe.dictCounter->Value(3).IntegerValue(), 0);
    EXPECT_EQ(probe.dictCounter->Value(9).IntegerValue(), 0);
    EXPECT_EQ(probe.CreateRows(source, -4, nullptr, nullptr), -1);
}
