/*
 * Builds report rows from hand-made bands and checks the items, styles, aggregates and script
 * effects that come out. Tests of a single row hand a band and a record (a dictionary or a record
 * set) straight to CreateRow and inspect the row returned. Tests of grouping, counting and error
 * collection set aroBands first and then call Walk, which drives CreateRows over a whole source,
 * and read aroRows afterwards. Most comparisons go through a helper that reduces a row to its
 * texts, so spacers and lines matter just where a test looks at them by itself.
 */
#include "EngineTestSupport.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/engine/DataArrayQMR.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/engine/ReportQMR.h"
#include "reports/model/LineItem.h"
#include "reports/model/MetadataArray.h"
#include "reports/model/RectItem.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace EngineTest;
using DEZ_PrintKit::PrintBandRef;
using QMR_Zadaru::TextItem;

namespace {

// The engine with the row builder, the walk and the aggregates reachable,
// styles and page as a run sets them up.
class ItemsProbe : public ReportQMR {
public:
    ItemsProbe() : ReportQMR(nullptr, nullptr)
    {
        SetupZadaruStyles(nullptr);
        // Leaves 612 - 36 - 36 = 540 of printable width between the margins.
        dPageWidthPt = 612;
        dLeftMarginPt = 36;
        dRightMarginPt = 36;
    }
    using ReportQMR::aroBands;
    using ReportQMR::aroRows;
    using ReportQMR::arsScriptError;
    using ReportQMR::CreateRow;
    using ReportQMR::CreateRows;
    using ReportQMR::GetHeaderFooterAggregate;
    using ReportQMR::oReportFooter;
    using ReportQMR::SetupReportHeaderFooterAggregates;

    // Drives CreateRows over a whole source, which may be a record set or a DataArrayQMR. The
    // bands must be in aroBands before the call, and report aggregates must be set up before it.
    // It makes new tables but does not clear aroRows; the tests here walk an engine once.
    template <class Source>
    void Walk(const Source &source)
    {
        dictAggregates = std::make_shared<Dictionary>();
        dictSkipTrailingBand = std::make_shared<Dictionary>();
        dictCounter = std::make_shared<Dictionary>();
        // Stays -1 when no band is a Break. Otherwise it takes the Index of the first Break band
        // in list order, not the largest: with breaks at 0 and 1 it becomes 0.
        iHighestBreak = -1;
        for (const PrintBandRef &band : aroBands)
            if (TextEquals(band->BandType, QStringLiteral("Break"))) {
                iHighestBreak = band->Index;
                break;
            }
        // One dictionary serves all passes of the walk, so group values set in one pass are there
        // in the next.
        const DictionaryRef groupValues = std::make_shared<Dictionary>();
        // CreateRows returns the position at which the next pass starts, and -1 when the source is
        // used up.
        for (qint64 p = 0, calls = 0; p != -1; ++calls) {
            // Turns a walk that never returns -1 into a failure instead of a hang. A failed ASSERT
            // leaves Walk alone, and the calling test goes on with whatever rows exist.
            ASSERT_LT(calls, 100000);
            p = CreateRows(source, p, groupValues, dictAggregates);
        }
    }
};

// Collects the texts in item order and skips spacers, lines and backgrounds. A row without texts
// gives an empty list.
QStringList texts(const GroupItemPFRef &row)
{
    QStringList out;
    for (const QMR_Zadaru::ItemRef &child : row->Items())
        if (auto text = std::dynamic_pointer_cast<TextItem>(child))
            out.append(text->Text());
    return out;
}

}  // namespace

TEST(RowItemsTest, OrderTagsAndDateFormat)
{
    ItemsProbe engine;
    PrintBandRef band = Band("Body", "", 40);
    auto dated = Field("When", "t.when");
    dated->Format = QStringLiteral("D_LongNone");
    dated->Border = true;  // its border line comes before its text
    auto plain = Text("Label", "Hello", 150);
    band->AppendItem(dated);
    band->AppendItem(plain);
    const GroupItemPFRef row = engine.CreateRow(Values({{"t.when", QStringLiteral("2026-12-16")}}), band, true);
    const QMR_Zadaru::ItemList items = row->Items();
    // The five are the top spacer, the line and text of "When", the text of "Label" and the height
    // spacer. The size is asserted first because the indexes below rely on it.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMR_Zadaru::LineItem>(items[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<TextItem>(items[2]));
    EXPECT_TRUE(std::dynamic_pointer_cast<TextItem>(items[3]));
    auto heightSpacer = std::dynamic_pointer_cast<QMR_Zadaru::RectItem>(items[4]);
    ASSERT_TRUE(heightSpacer);
    EXPECT_EQ(heightSpacer->Height(), 40);
    EXPECT_EQ(items[1]->Tag.StringValue(), QStringLiteral("When"));
    EXPECT_EQ(items[2]->Tag.StringValue(), QStringLiteral("When"));
    EXPECT_EQ(items[3]->Tag.StringValue(), QStringLiteral("Label"));
    // The format mark goes on both items the field makes, its border line as well as its text.
    for (int i : {1, 2}) {
        auto metadata = std::dynamic_pointer_cast<QMR_Zadaru::MetadataArray>(items[size_t(i)]->Metadata);
        ASSERT_TRUE(metadata) << i;
        EXPECT_EQ(metadata->Lookup(QStringLiteral("DateFormat"), QString()).StringValue(), QStringLiteral("D_LongNone"));
    }
    EXPECT_FALSE(std::dynamic_pointer_cast<QMR_Zadaru::MetadataArray>(items[3]->Metadata));
}

// Row after row, each item of a formatted design text names its own
// design's format, whichever format the item before it named; an item
// without a format names none.
TEST(RowItemsTest, EachItemNamesItsOwnFormatRowAfterRow)
{
    ItemsProbe engine;
    PrintBandRef band = Band("Body", "", 20);
    // Date and number formats take turns, one date format comes back after a number, and "P" has
    // no format between two that do. A format carried over from the item before would therefore
    // show up as a wrong or unexpected mark.
    const struct {
        const char *uid, *field, *format;
    } designs[] = {{"D1", "t.when", "D_LongNone"}, {"N", "t.n", "0.00"},   {"D2", "t.when", "D_LongNone"},
                   {"P", "t.n", ""},               {"T", "t.when", "TS_ShortMedium"}, {"N2", "t.n", "#,##0.0"}};
    for (const auto &d : designs) {
        auto field = Field(QString::fromLatin1(d.uid), QString::fromLatin1(d.field));
        field->Format = QString::fromLatin1(d.format);
        band->AppendItem(field);
    }
    for (int r = 0; r < 3; ++r) {
        const GroupItemPFRef row =
            engine.CreateRow(Values({{"t.when", QStringLiteral("2026-12-16 10:00:00")}, {"t.n", 1.5 + r}}), band, true);
        int seen = 0;
        for (const QMR_Zadaru::ItemRef &child : row->Items()) {
            if (!std::dynamic_pointer_cast<TextItem>(child))
                continue;
            const QString uid = child->Tag.StringValue();
            // Texts are matched to their design by tag, not by position. The assert below must
            // come before design is dereferenced, since an unknown tag gives the end pointer.
            const auto design = std::find_if(std::begin(designs), std::end(designs),
                                             [&](const auto &d) { return uid == QLatin1String(d.uid); });
            ASSERT_NE(design, std::end(designs)) << uid.toStdString();
            ++seen;
            auto metadata = std::dynamic_pointer_cast<QMR_Zadaru::MetadataArray>(child->Metadata);
            // Tests the first character, so it is true for the empty format of "P".
            if (!*design->format) {
                EXPECT_FALSE(metadata) << design->uid << " row " << r;
                continue;
            }
            ASSERT_TRUE(metadata) << design->uid << " row " << r;
            EXPECT_EQ(metadata->Lookup(QStringLiteral("DateFormat"), QString()).StringValue(),
                      QString::fromLatin1(design->format))
                << design->uid << " row " << r;
        }
        // Without this count a row that lacked some of its texts would pass, as the loop checks
        // just the ones it finds.
        EXPECT_EQ(seen, int(std::size(designs)));
    }
}

// A row's two spacers are filled with its own band's colour, whichever
// bands' rows came before it: more bands than colours kept at hand, rows of
// them in turns and in a shuffled order.
TEST(RowItemsTest, EachRowsSpacersTakeItsOwnBandsFill)
{
    ItemsProbe engine;
    std::vector<PrintBandRef> bands;
    for (quint32 b = 0; b < 12; ++b) {
        PrintBandRef band = Band("Body", "", 10 + b);
        // Gives twelve different greys, from 0x00101010 for band 0 to 0x00C0C0C0 for band 11, so a
        // colour taken from another band is noticed.
        band->FillColor = Color::FromInteger(0x00101010u * (b + 1));
        band->AppendItem(Field(QStringLiteral("F"), QStringLiteral("t.a")));
        bands.push_back(band);
    }
    std::vector<size_t> order;
    // The middle pass steps by 5 through 12 bands: 0, 5, 10, 3, 8 and so on. As 5 and 12 share no
    // factor, it still visits each band once.
    for (int pass = 0; pass < 3; ++pass)
        for (size_t b = 0; b < bands.size(); ++b)
            order.push_back(pass == 1 ? (b * 5) % bands.size() : b);
    // Adds immediate repeats and quick returns to a band, such as 3, 3, 7, 3, which the passes
    // above do not contain.
    order.insert(order.end(), {3, 3, 7, 3, 11, 0, 11});
    for (size_t at = 0; at < order.size(); ++at) {
        const PrintBandRef &band = bands[order[at]];
        const GroupItemPFRef row = engine.CreateRow(Values({{"t.a", QStringLiteral("x")}}), band, at % 2 == 0);
        int spacers = 0;
        for (const QMR_Zadaru::ItemRef &child : row->Items()) {
            const auto rect = std::dynamic_pointer_cast<QMR_Zadaru::RectItem>(child);
            // Spacers are told from other rectangles by their width of 0.
            if (!rect || rect->Width() != 0)
                continue;
            ++spacers;
            EXPECT_EQ(rect->Style()->FillColor(), band->FillColor) << "row " << at << " band " << order[at];
            EXPECT_EQ(rect->Style()->LineColor(), band->FillColor) << "row " << at << " band " << order[at];
            EXPECT_EQ(rect->Style()->LineWidth(), 0);
        }
        // Band heights run from 10 to 21, so the height spacer is there in addition to the top
        // one.
        EXPECT_EQ(spacers, 2) << "row " << at;
    }
}

// What a row is made of belongs to the row: once the rows are let go,
// nothing of theirs is left held by the engine that made them (rows of a
// record set and rows of saved values, the engine kept alive).
TEST(RowItemsTest, NothingOfALetGoRowStaysHeld)
{
    ItemsProbe engine;
    PrintBandRef band = Band("Body", "", 20);
    auto amount = Field(QStringLiteral("N"), QStringLiteral("t.n"));
    amount->Format = QStringLiteral("0.00");
    band->AppendItem(amount);
    band->AppendItem(Field(QStringLiteral("W"), QStringLiteral("t.w")));
    band->AppendItem(Text(QStringLiteral("C"), QStringLiteral("constant")));
    RecordSetRef records = Query("CREATE TABLE t(n, w); INSERT INTO t VALUES (1.5, 'a'), (2.5, 'b'), (3.5, 'c');",
                                 R"(SELECT n AS "t.n", w AS "t.w" FROM t)");
    ASSERT_TRUE(records);
    // Weak pointers watch the items without keeping them alive; shared ones would make the check
    // at the end fail by themselves.
    std::vector<std::weak_ptr<QMR_Zadaru::Item>> made;
    for (int r = 0; r < 3; ++r) {
        // The braced list owns both rows until this loop ends, so they are released before the
        // next record is read.
        for (const GroupItemPFRef &row :
             {engine.CreateRow(records, band, r % 2 == 0), engine.CreateRow(Values({{"t.n", 7.25}}), band, true)}) {
            ASSERT_EQ(texts(row).size(), 3) << r;
            for (const QMR_Zadaru::ItemRef &child : row->Items())
                made.push_back(child);
        }
        records->MoveNext();
    }
    // Three passes make two rows each, and a row has two spacers and three texts. The check also
    // ensures that the loop below has something to test.
    ASSERT_EQ(made.size(), 6u * 5u);
    for (size_t at = 0; at < made.size(); ++at)
        EXPECT_TRUE(made[at].expired()) << "item " << at;
}

// Hidden items keep only their text, in the colour of the row's background.
TEST(RowItemsTest, HiddenItems)
{
    const Color fill = Color::FromInteger(0x00102030), alternate = Color::FromInteger(0x00405060);
    // The alternate colour is expected for just one case: an alternating band whose row is not
    // even. An even row, or a band that does not alternate, keeps the fill.
    for (const auto &[alternating, even, expected] :
         {std::tuple{false, false, fill}, std::tuple{true, true, fill}, std::tuple{true, false, alternate}}) {
        ItemsProbe engine;
        PrintBandRef band = Band("Body", "", 20);
        band->FillColor = fill;
        band->Alternate = alternating;
        band->AlternateColor = alternate;
        auto hiddenField = Field("H", "t.a");
        hiddenField->Visible = false;
        hiddenField->Border = true;
        hiddenField->BorderType = 2;
        hiddenField->FillColor = Color::FromInteger(0x00AABBCC);
        auto hiddenText = Text("H2", "secret", 200);
        hiddenText->Visible = false;
        auto hiddenLine = std::make_shared<DEZ_PrintKit::PrintLine>();
        hiddenLine->Visible = false;
        band->AppendItem(hiddenField);
        band->AppendItem(hiddenText);
        band->AppendItem(hiddenLine);
        const GroupItemPFRef row = engine.CreateRow(Values({{"t.a", QStringLiteral("value")}}), band, even);
        const QMR_Zadaru::ItemList items = row->Items();
        // Neither the field's border and own fill nor the hidden line adds an item.
        ASSERT_EQ(items.size(), 4u);  // spacer, two texts, spacer
        auto a = std::dynamic_pointer_cast<TextItem>(items[1]), b = std::dynamic_pointer_cast<TextItem>(items[2]);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->Text(), QStringLiteral("value"));
        // Both texts hold the same style set, so a change made to it through one would show on the
        // other.
        EXPECT_EQ(a->Style(), b->Style());
        // The text colour is the one property set; size and the rest of the named style are not
        // copied in.
        EXPECT_EQ(a->Style()->Keys(), QStringList({QStringLiteral("TextColor")}));
        EXPECT_EQ(a->Style()->TextColor(), expected);
    }
}

// A band's script works on a copy per row: the design band keeps its items,
// and the count runs 1, 2, 3 ...
TEST(RowItemsTest, ScriptPerRow)
{
    ItemsProbe engine;
    PrintBandRef band = Band("Body", "", 20, 5);
    band->AppendItem(Text("T", "design"));
    band->SetScript(QStringLiteral("SC_SetTextItemValue(\"T\", \"row \" + Str(SC_GetCounter))"));
    engine.aroBands = {band};
    auto rows = std::make_shared<DataArrayQMR::RecordList>();
    for (int i = 0; i < 10; ++i)
        rows->push_back(Values({{"n", i}}));
    engine.Walk(std::make_shared<DataArrayQMR>(rows));
    ASSERT_EQ(engine.aroRows.size(), 10u);
    EXPECT_EQ(texts(engine.aroRows[0]), QStringList({"row 1"}));
    EXPECT_EQ(texts(engine.aroRows[9]), QStringList({"row 10"}));
    // Had the script written to the design band, this would read "row 10" after the walk.
    EXPECT_EQ(std::static_pointer_cast<DEZ_PrintKit::PrintText>(band->Items()[0])->Data, QStringLiteral("design"));
    EXPECT_TRUE(engine.arsScriptError.isEmpty());
}

// A script that does not compile: one entry per band label however many
// rows, the rows built as designed.
TEST(RowItemsTest, ScriptCompileErrorsOncePerBand)
{
    ItemsProbe engine;
    PrintBandRef byA = Band("Break", "t.a", 20, 0), byB = Band("Break", "t.b", 20, 1), body = Band("Body", "", 20, 2);
    for (const PrintBandRef &band : {byA, byB, body}) {
        band->AppendItem(Text("T", "design"));
        // Both lines are wrong, an assignment of text to an Integer and a line that is no
        // statement, yet the band is to report a single entry.
        band->SetScript(QStringLiteral("Dim x As Integer = \"text\"\nThis Is Not A Statement"));
    }
    engine.aroBands = {byA, byB, body};
    // Gives 500 records with a = i % 2 and b = i % 3. Sorted, they form two groups by a and six by
    // a and b together, so the scripts of the break bands also come up more than once.
    RecordSetRef records = Query("CREATE TABLE t(a, b); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < 500) INSERT INTO t SELECT i % 2, i % 3 FROM n;",
                                 "SELECT a AS \"t.a\", b AS \"t.b\" FROM t ORDER BY a, b");
    engine.Walk(records);
    int bodies = 0;
    for (const GroupItemPFRef &row : engine.aroRows) {
        EXPECT_EQ(texts(row), QStringList({"design"}));
        bodies += row->GroupType == QLatin1String("Body");
    }
    EXPECT_EQ(bodies, 500);
    ASSERT_EQ(engine.arsScriptError.size(), 3);
    // An entry starts with the band's label and a line break. The label is the band type, followed
    // by "_" and the group field if there is one.
    EXPECT_TRUE(engine.arsScriptError[0].startsWith(QStringLiteral("Break_t.a\n")));
    EXPECT_TRUE(engine.arsScriptError[1].startsWith(QStringLiteral("Break_t.b\n")));
    EXPECT_TRUE(engine.arsScriptError[2].startsWith(QStringLiteral("Body\n")));
    EXPECT_TRUE(engine.arsScriptError[2].contains(QStringLiteral(" Line (")));
}

// The group and report aggregates through the walk: a report footer summing
// hours; a "Break" band by project averaging hours; its trailer summing and
// averaging hours, linked both ways. Records (A, 2), (A, 4), (B, 9).
TEST(RowItemsTest, AggregatesThroughTheWalk)
{
    ItemsProbe engine;
    engine.oReportFooter = Band("ReportFooter");
    engine.oReportFooter->AppendItem(Field("F", "t.hours", "sum"));
    PrintBandRef header = Band("Break", "t.project", 20, 0), body = Band("Body", "", 20, 1),
                 trailer = Band("Trailing", "t.project", 20, 2);
    header->AppendItem(Field("HP", "t.project", "", 10));
    header->AppendItem(Field("HA", "t.hours", "avg", 200));
    body->AppendItem(Field("B", "t.hours"));
    trailer->AppendItem(Field("TP", "t.project", "", 10));
    trailer->AppendItem(Field("TS", "t.hours", "sum", 200));
    trailer->AppendItem(Field("TA", "t.hours", "avg", 300));
    header->oTrailingBand = trailer;
    trailer->oHeaderBand = header;
    engine.aroBands = {header, body, trailer};
    // Must come before the walk, so that the records read there reach the footer's sum. Walk then
    // replaces dictAggregates, and the total is still expected to be found afterwards.
    engine.SetupReportHeaderFooterAggregates();
    engine.Walk(Query("CREATE TABLE t(project, hours); INSERT INTO t VALUES ('A', 2), ('A', 4), ('B', 9);",
                      "SELECT project AS \"t.project\", hours AS \"t.hours\" FROM t ORDER BY rowid"));
    QList<QStringList> shown;
    for (const GroupItemPFRef &row : engine.aroRows)
        shown.append(texts(row));
    // The header row stands before its records but already shows their average, (2 + 4) / 2 = 3,
    // so its text has to be settled after the group is read. The trailer of A shows the sum 6 and
    // the average 3; B has one record, hence 9 throughout.
    EXPECT_EQ(shown, (QList<QStringList>{{"A", "3"}, {"2"}, {"4"}, {"A", "6", "3"}, {"B", "9"}, {"9"}, {"B", "9", "9"}}));
    // This item is not the one on the footer band: the aggregate is looked up by what the item
    // says, its function and field name. The total runs over both groups, 2 + 4 + 9 = 15.
    auto footerSum = std::make_shared<TextItem>(QStringLiteral("x"), 0, 0, 10, 10);
    footerSum->Aggregate = QStringLiteral("sum");
    footerSum->FieldName = QStringLiteral("t.hours");
    const AggregateQMRRef total = engine.GetHeaderFooterAggregate(footerSum);
    ASSERT_TRUE(total);
    EXPECT_EQ(total->GetReportValue(QString()), QStringLiteral("15"));
}

// Rows without items feed no aggregate: a count shows the rows kept.
TEST(RowItemsTest, EmptyBodyRowsFeedNothing)
{
    ItemsProbe engine;
    // The body has height 0, so its rows get no height spacer.
    PrintBandRef header = Band("Break", "t.g", 20, 0), body = Band("Body", "", 0, 1),
                 trailer = Band("Trailing", "t.g", 20, 2);
    header->AppendItem(Field("HG", "t.g"));
    body->AppendItem(Field("B", "t.note"));
    body->AppendItem(Text("C", "constant", 200));
    trailer->AppendItem(Field("TC", "t.note", "count"));
    header->oTrailingBand = trailer;
    engine.aroBands = {header, body, trailer};
    // The second record has an empty note. It yields no row, although the body also holds a
    // constant text.
    engine.Walk(Query("CREATE TABLE t(g, note); INSERT INTO t VALUES ('A', 'x'), ('A', ''), ('A', 'y');",
                      "SELECT g AS \"t.g\", note AS \"t.note\" FROM t ORDER BY rowid"));
    QList<QStringList> shown;
    for (const GroupItemPFRef &row : engine.aroRows)
        shown.append(texts(row));
    // The empty row ends the group's pass: its trailer counts one row, and
    // the next pass opens the group again for the rest.
    EXPECT_EQ(shown, (QList<QStringList>{{"A"}, {"x", "constant"}, {"1"}, {"A"}, {"y", "constant"}, {"1"}}));
}

// The script's field table holds every column of the record, a later column
// of the same name replacing an earlier one; a row from no values gives the
// script an empty table.
TEST(RowItemsTest, ScriptFieldTable)
{
    ItemsProbe engine;
    PrintBandRef band = Band("Body", "", 20, 1);
    band->AppendItem(Field("F", "t.a"));
    band->AppendItem(Text("T", "design", 200));
    // The brackets make an empty value visible: it shows as "[]", which differs from the untouched
    // "design".
    band->SetScript(QStringLiteral("SC_SetTextItemValue(\"T\", \"[\" + SC_GetFieldStringValue(\"F\") + \"]\")"));
    // The select yields one record although the table is empty. Its two column names differ in
    // letter case alone and count as the same name, so the later value 2 wins.
    RecordSetRef records = Query("CREATE TABLE t(x);", "SELECT 1 AS \"t.a\", 2 AS \"T.A\"");
    // "T" was appended after "F", so the script's result is the last text.
    EXPECT_EQ(texts(engine.CreateRow(records, band, true)).last(), QStringLiteral("[2]"));
    EXPECT_EQ(texts(engine.CreateRow(Values({{"t.a", QStringLiteral("z")}}), band, true)).last(), QStringLiteral("[z]"));
    // A null dictionary is accepted here: the row is still built, the script runs, and the field
    // it asks for reads as empty without an error being recorded.
    EXPECT_EQ(texts(engine.CreateRow(DictionaryRef(), band, true)).last(), QStringLiteral("[]"));
    EXPECT_TRUE(engine.arsScriptError.isEmpty());
}
