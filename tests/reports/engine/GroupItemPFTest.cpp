/*
 * Tests GroupItemPF, the printed row made from a band and one record's values. The first tests
 * cover where a row gets its values (a dictionary, a record set read at once, a record set held
 * and read later, JSON, another row) and that no two rows share them. The later ones cover
 * aggregates, the questions asked about a row's children, and the layout pass that moves children
 * down when a text above them grows. Growth depends on font metrics, so it is measured from the
 * text itself and never written as a number.
 */
#include "EngineTestSupport.h"
#include "platform/RuntimeException.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/model/BarcodeItem.h"
#include "reports/model/ImageItem.h"
#include "reports/model/LineItem.h"
#include "reports/model/OvalItem.h"
#include "reports/model/RectItem.h"
#include "reports/model/RoundRectItem.h"
#include "reports/model/TextItem.h"

#include <gtest/gtest.h>

using namespace EngineTest;
using QMR_Zadaru::ItemRef;
using QMR_Zadaru::LineItem;
using QMR_Zadaru::RectItem;
using QMR_Zadaru::TextItem;

namespace {

// Left 10 and width 200 are fixed, so whether a text wraps depends on its length unless a test
// narrows it. A text with a field name counts as a field in FieldsHaveValue, one without it as a
// constant.
std::shared_ptr<TextItem> text(const QString &t, double top = 4, double height = 12, bool grows = false,
                               const QString &fieldName = QString())
{
    auto item = std::make_shared<TextItem>(t, 10, top, 200, height);
    item->SetAutoAdjustHeight(grows);
    item->FieldName = fieldName;
    return item;
}

// The nil dictionary gives a row with no values and no children, for tests in which just the band
// type or the appended items matter.
std::shared_ptr<GroupItemPF> emptyRow(const QString &type = QStringLiteral("Body"))
{
    return std::make_shared<GroupItemPF>(Band(type), DictionaryRef());
}

}  // namespace

// Each band setting is given a value unlike the row's default where that is possible, so a setting
// that is not copied shows up. FillColor becomes the even colour and AlternateColor the odd one.
TEST(GroupItemPFTest, BandFormsCopyTheBand)
{
    auto band = Band(QStringLiteral("Break"), QStringLiteral("entries.project"), 20, 4);
    band->Alternate = true;
    band->FillColor = Color::FromInteger(0x00112233);
    band->AlternateColor = Color::FromInteger(0x00445566);
    band->PageBreak = true;
    band->RepeatEachPage = true;
    band->BorderBottom = true;
    band->Visible = false;
    const DictionaryRef values = Values({{"entries.project", QStringLiteral("A")}, {"hours", 2}});
    GroupItemPF row(band, values);
    EXPECT_EQ(row.GroupType, QStringLiteral("Break"));
    EXPECT_EQ(row.GroupByField, QStringLiteral("entries.project"));
    EXPECT_TRUE(row.AlternateColors);
    EXPECT_EQ(row.EvenColor.ToInteger(), 0x00112233u);
    EXPECT_EQ(row.OddColor.ToInteger(), 0x00445566u);
    EXPECT_TRUE(row.PageBreak);
    EXPECT_TRUE(row.RepeatEachPage);
    EXPECT_EQ(row.Index, 4);
    EXPECT_TRUE(row.BorderBottom);
    EXPECT_FALSE(row.BorderTop);
    EXPECT_FALSE(row.Visible);
    EXPECT_FALSE(row.EvenRow);
    EXPECT_EQ(row.Ubound(), -1);
    EXPECT_TRUE(row.aroAggregates.empty());
    // The row must have a dictionary of its own: the pointers differ while the keys are the same,
    // and lookups still ignore case.
    ASSERT_NE(row.RecordSetValues(), values);
    EXPECT_EQ(row.RecordSetValues()->Keys(), values->Keys());
    EXPECT_EQ(row.RecordSetValues()->Value(QStringLiteral("HOURS")).IntegerValue(), 2);

    // A nil source of values is allowed and gives no values, whereas a nil band raises. The cast
    // selects the record source constructor, which a bare nullptr could not do among several
    // pointer-like overloads.
    EXPECT_EQ(GroupItemPF(band, DictionaryRef()).RecordSetValues()->Count(), 0);
    EXPECT_EQ(GroupItemPF(band, static_cast<const RecordSetInterface *>(nullptr)).RecordSetValues()->Count(), 0);
    EXPECT_THROW(GroupItemPF(DEZ_PrintKit::PrintBandRef(), values), NilObjectException);
}

// Every column of the current record, a later column with the same name (case
// aside) replacing an earlier one; the cursor stays.
TEST(GroupItemPFTest, RecordFormReadsTheCurrentRecord)
{
    RecordSetRef rows = Query(QStringLiteral("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'x'), (2, NULL);"),
                              QStringLiteral("SELECT a, b, a * 10 AS A FROM t ORDER BY a"));
    ASSERT_TRUE(rows);
    // Stepping to the second record shows that the row reads the current record and not the first.
    // The three columns a, b and A give two entries: the first spelling "a" stays as the key, and
    // the value is the later column's, 2 * 10 = 20.
    rows->MoveNext();
    GroupItemPF row(Band(QStringLiteral("Body")), rows.get());
    EXPECT_EQ(rows->Position(), 1);
    ASSERT_EQ(row.RecordSetValues()->Count(), 2);
    EXPECT_EQ(row.RecordSetValues()->Key(0).StringValue(), QStringLiteral("a"));
    EXPECT_EQ(row.RecordSetValues()->Value(QStringLiteral("a")).IntegerValue(), 20);
    EXPECT_TRUE(row.RecordSetValues()->Value(QStringLiteral("b")).IsNil());
}

// Rows made record after record, from two queries of other column orders,
// and the rows copied from them and from their saved values: each holds its
// own record's values, and a value changed in one shows in no other.
TEST(GroupItemPFTest, EveryRowHoldsItsOwnRecordsValues)
{
    // The database is kept so that the second query can read the same table with its columns in
    // another order and under other names.
    std::shared_ptr<SQLiteDatabase> db;
    RecordSetRef first = Query(QStringLiteral("CREATE TABLE t(a, b, c); INSERT INTO t VALUES (1, 'x', 1.5), "
                                              "(2, 'y', NULL), (3, NULL, -0.25);"),
                               QStringLiteral("SELECT a, b, c FROM t ORDER BY a"), &db);
    ASSERT_TRUE(first);
    RecordSetRef second = db->SQLSelect(QStringLiteral("SELECT c AS C, a * 100 AS A, 'k' || a AS k FROM t ORDER BY a"));
    ASSERT_TRUE(second);
    const auto band = Band(QStringLiteral("Body"));
    std::vector<std::shared_ptr<GroupItemPF>> rows;
    // Rows 0 to 2 come from the first query and rows 3 to 5 from the second, in the order of a.
    for (RecordSetRef records : {first, second}) {
        for (records->MoveFirst(); !records->IsEOF(); records->MoveNext())
            rows.push_back(std::make_shared<GroupItemPF>(band, records.get()));
    }
    ASSERT_EQ(rows.size(), 6u);
    // Copies, and rows made from saved values, as trailers and page bands are.
    std::vector<std::shared_ptr<GroupItemPF>> copies;
    // Two copies are made per row: copies[2r] is a clone of row r, and copies[2r + 1] is built
    // from its dictionary. The checks at the end rely on this layout.
    for (const auto &row : rows) {
        copies.push_back(row->ClonePF());
        copies.push_back(std::make_shared<GroupItemPF>(band, row->RecordSetValues()));
    }
    // Three changes, each in a different object: one value in row 0, an extra key in row 3, and a
    // key removed from copies[2], the clone of row 1. If any dictionary were shared, a change
    // would appear in an object that is checked as unchanged.
    rows[0]->RecordSetValues()->SetValue(QStringLiteral("B"), QStringLiteral("changed"));
    rows[3]->RecordSetValues()->SetValue(QStringLiteral("extra"), 1);
    copies[2]->RecordSetValues()->Remove(QStringLiteral("c"));
    // The 0 in the middle is never compared, because the second record's c is NULL and is checked
    // with IsNil.
    const double cs[] = {1.5, 0, -0.25};
    const char *bs[] = {"x", "y", nullptr};
    // Compares one object with record r of the combined list. From r = 3 on the second query's
    // formulas apply: r = 4 is its second record, so a is (4 - 2) * 100 = 200 and k is "k2". The
    // flag changedFirst means a changed b for row 0 and one more key, 4 instead of 3, for row 3.
    auto check = [&](const GroupItemPF &row, size_t r, bool changedFirst, bool withoutC) {
        const Dictionary &values = *row.RecordSetValues();
        if (r < 3) {
            EXPECT_EQ(values.Value(QStringLiteral("A")).Int64Value(), qint64(r + 1));
            if (changedFirst)
                EXPECT_EQ(values.Value(QStringLiteral("b")).StringValue(), QStringLiteral("changed"));
            else if (bs[r])
                EXPECT_EQ(values.Value(QStringLiteral("b")).StringValue(), QString::fromLatin1(bs[r]));
            else
                EXPECT_TRUE(values.Value(QStringLiteral("b")).IsNil());
            EXPECT_EQ(values.Count(), withoutC ? 2 : 3);
            EXPECT_EQ(values.Key(0).StringValue(), QStringLiteral("a"));
        } else {
            EXPECT_EQ(values.Value(QStringLiteral("a")).Int64Value(), qint64(r - 2) * 100);
            EXPECT_EQ(values.Value(QStringLiteral("K")).StringValue(), QStringLiteral("k%1").arg(r - 2));
            EXPECT_FALSE(values.HasKey(QStringLiteral("b")));
            EXPECT_EQ(values.Key(0).StringValue(), QStringLiteral("C"));
            EXPECT_EQ(values.Count(), changedFirst ? 4 : 3);
        }
        if (!withoutC) {
            const Variant c = values.Value(QStringLiteral("c"));
            if (r % 3 == 1)
                EXPECT_TRUE(c.IsNil());
            else
                EXPECT_EQ(c.DoubleValue(), cs[r % 3]);
        }
    };
    // Rows 0 and 3 are expected to be changed, but their copies are not, and just the clone of row
    // 1 lacks c.
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        check(*rows[r], r, r == 0 || r == 3, false);
        check(*copies[2 * r], r, false, r == 1);
        check(*copies[2 * r + 1], r, false, false);
    }
}

// A query's record set gives the same row whether the row is told it is
// one or sees it only as a record source: the same values under the same
// names (the later of two same-named columns), the same BLOB bytes, and no
// values before the first record or past the last.
TEST(GroupItemPFTest, ARecordSetGivesTheSameRowWhicheverWayItIsPassed)
{
    RecordSetRef rows = Query(QStringLiteral("CREATE TABLE t(a, b, p BLOB); INSERT INTO t VALUES (1, 'x', X'0102'), "
                                             "(2, NULL, NULL), (3, 'z', X'FF');"),
                              QStringLiteral("SELECT a, b, p, a * 10 AS A, p AS P2 FROM t ORDER BY a"));
    ASSERT_TRUE(rows);
    const auto band = Band(QStringLiteral("Body"));
    // Builds the row through both constructors from the same cursor position and compares keys,
    // value types, values and BLOB bytes. The type is compared separately so that a difference
    // hidden by a lenient == still fails.
    auto same = [&](const char *where, int count) {
        SCOPED_TRACE(where);
        const GroupItemPF direct(band, rows.get());
        const GroupItemPF seen(band, static_cast<const RecordSetInterface *>(rows.get()));
        ASSERT_EQ(seen.RecordSetValues()->Count(), count);
        ASSERT_EQ(direct.RecordSetValues()->Count(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(direct.RecordSetValues()->Key(i).StringValue(), seen.RecordSetValues()->Key(i).StringValue());
            const Variant a = direct.RecordSetValues()->ValueAt(i), b = seen.RecordSetValues()->ValueAt(i);
            EXPECT_EQ(a.GetType(), b.GetType()) << i;
            EXPECT_TRUE(a == b) << i;
        }
        EXPECT_EQ(direct.dictRecordSetBlobs, seen.dictRecordSetBlobs);
    };
    // One step back from the first record leaves the cursor before the data, where both forms must
    // give an empty row.
    rows->MovePrevious();
    same("before the first record", 0);
    int count = 0;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext(), ++count) {
        // Five columns give four entries, because A falls together with a.
        same("a record", 4);
        const GroupItemPF direct(band, rows.get());
        // The later column wins, so a reads 10, 20 and 30. The second record's p is NULL, and a
        // NULL leaves no saved BLOB at all, not an empty one.
        EXPECT_EQ(direct.RecordSetValues()->Value(QStringLiteral("a")).Int64Value(), (count + 1) * 10);
        EXPECT_EQ(direct.SavedBlob(QStringLiteral("P")).has_value(), count != 1);
    }
    EXPECT_EQ(count, 3);
    same("past the last record", 0);
}

// Rows that hold their query's record set make their values only when
// asked: by then the set stands elsewhere and the query's own handle is gone,
// and each row still gives exactly its own record, by name (one kept place per
// name across every row) and as a whole, the later of two same-named columns
// and the BLOB bytes included. Once made, the row's dictionary is the one
// every later read sees, a change made to it included, and a copy of a row
// has values of its own whenever it was made.
TEST(GroupItemPFTest, ARowHoldingItsRecordSetGivesItsOwnRecordWhenAskedLate)
{
    // The order of the steps is what matters here: make the rows, move the set, drop this handle,
    // and only then ask for values.
    RecordSetRef records = Query(QStringLiteral("CREATE TABLE t(a, b, p BLOB); INSERT INTO t VALUES (1, 'x', X'0102'), "
                                                "(2, NULL, NULL), (3, 'z', X'FF');"),
                                 QStringLiteral("SELECT a, b, p, a * 10 AS A, p AS P2 FROM t ORDER BY a"));
    ASSERT_TRUE(records);
    const auto band = Band(QStringLiteral("Body"));
    std::vector<std::shared_ptr<GroupItemPF>> held, taken;
    records->MovePrevious();
    // This row is made while the cursor stands before the data, and "past" below when it is beyond
    // the end. Both must stay empty even though the set is later moved to a real record.
    const GroupItemPF before(band, std::shared_ptr<const RecordSet>(records));
    for (records->MoveFirst(); !records->IsEOF(); records->MoveNext()) {
        // The first list shares ownership of the set and can read it later. The second is given a
        // bare pointer and serves as the expected result.
        held.push_back(std::make_shared<GroupItemPF>(band, records));
        taken.push_back(std::make_shared<GroupItemPF>(band, records.get()));
    }
    const GroupItemPF past(band, std::shared_ptr<const RecordSet>(records));
    ASSERT_EQ(held.size(), 3u);
    // This clone is taken before its source has been asked for any value, the case in which
    // sharing by mistake would be easiest.
    const std::shared_ptr<GroupItemPF> earlyCopy = held[2]->ClonePF();
    // Moving the cursor first means that a row reading the current record, and not its own, would
    // give the first record's values.
    records->MoveFirst();
    records.reset();

    const QStringList names{"a", "A", "b", "p", "P2", "missing", ""};
    // One remembered place per name is used for every row, before and after the dictionaries
    // exist, so a place found in one row must not mislead the lookup in another. The names include
    // a in both cases and some that match no column.
    std::vector<Dictionary::KeyPlace> places(size_t(names.size()));
    auto sameValues = [&](const GroupItemPF &row, const GroupItemPF &expected, const char *what) {
        SCOPED_TRACE(what);
        for (int n = 0; n < names.size(); ++n) {
            const Variant *found = row.FindValue(names[n], places[size_t(n)]);
            const Variant *want = expected.FindValue(names[n], places[size_t(n)]);
            // Both lookups must agree on whether the name exists before either pointer is
            // followed. A NULL column is found and holds nil, while an unknown name gives a null
            // pointer.
            ASSERT_EQ(found != nullptr, want != nullptr) << names[n].toStdString();
            if (found) {
                EXPECT_EQ(found->GetType(), want->GetType()) << names[n].toStdString();
                EXPECT_TRUE(*found == *want) << names[n].toStdString();
            }
        }
    };
    // By name first, no dictionary made; then the dictionaries in full.
    for (size_t r = 0; r < held.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        sameValues(*held[r], *taken[r], "by name");
        EXPECT_EQ(held[r]->FindValue(QStringLiteral("a"), places[0])->Int64Value(), qint64(r + 1) * 10);
        EXPECT_EQ(held[r]->dictRecordSetBlobs, taken[r]->dictRecordSetBlobs);
        EXPECT_EQ(held[r]->SavedBlob(QStringLiteral("P")).has_value(), r != 1);
    }
    // A separate second loop, so that the reads by name above are finished for all rows before the
    // first dictionary is made.
    for (size_t r = 0; r < held.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        const Dictionary &values = *held[r]->RecordSetValues();
        const Dictionary &expected = *taken[r]->RecordSetValues();
        EXPECT_EQ(values.Keys(), expected.Keys());
        ASSERT_EQ(values.Count(), 4);
        for (int i = 0; i < values.Count(); ++i)
            EXPECT_TRUE(values.ValueAt(i) == expected.ValueAt(i)) << i;
        // Two calls must return the same dictionary. A new one per call would lose changes made
        // through an earlier call.
        EXPECT_EQ(held[r]->RecordSetValues(), held[r]->RecordSetValues());
        sameValues(*held[r], *taken[r], "by name, the dictionary made");
    }
    // A change to a row's dictionary is that row's alone, and is what its
    // reads by name see from then on.
    const std::shared_ptr<GroupItemPF> lateCopy = held[1]->ClonePF();
    held[1]->RecordSetValues()->SetValue(QStringLiteral("B"), QStringLiteral("changed"));
    earlyCopy->RecordSetValues()->SetValue(QStringLiteral("a"), 99);
    EXPECT_EQ(held[1]->FindValue(QStringLiteral("b"), places[2])->StringValue(), QStringLiteral("changed"));
    EXPECT_TRUE(lateCopy->FindValue(QStringLiteral("b"), places[2])->IsNil());
    EXPECT_TRUE(taken[1]->FindValue(QStringLiteral("b"), places[2])->IsNil());
    // The source row keeps 3 * 10 = 30 while its clone reads the 99 written into it.
    EXPECT_EQ(held[2]->FindValue(QStringLiteral("a"), places[0])->Int64Value(), 30);
    EXPECT_EQ(earlyCopy->FindValue(QStringLiteral("a"), places[0])->Int64Value(), 99);
    EXPECT_EQ(held[2]->RecordSetValues()->Value(QStringLiteral("b")).StringValue(), QStringLiteral("z"));
    EXPECT_EQ(earlyCopy->SavedBlob(QStringLiteral("p2")), QByteArray("\xFF", 1));
    // No record, no values.
    for (const GroupItemPF *none : {&before, &past}) {
        EXPECT_EQ(none->FindValue(QStringLiteral("a"), places[0]), nullptr);
        EXPECT_EQ(none->RecordSetValues()->Count(), 0);
        EXPECT_TRUE(none->dictRecordSetBlobs.isEmpty());
    }
}

// Keys are matched with their exact case here, unlike record values. Missing keys give index -1,
// the colour 0xFFFFFFFF and an invisible row.
TEST(GroupItemPFTest, JSONForm)
{
    auto json = JSONItem::Parse(QStringLiteral(
        R"({"type":"Trailing","groupBy":"p","alternate":true,"fillcolor":"&h00FF0000","pageBreak":true,"Visible":true,"index":3})"));
    GroupItemPF row(json);
    EXPECT_EQ(row.GroupType, QStringLiteral("Trailing"));
    EXPECT_EQ(row.GroupByField, QStringLiteral("p"));
    EXPECT_TRUE(row.AlternateColors);
    EXPECT_EQ(row.EvenColor.ToInteger(), 0x00FF0000u);
    EXPECT_EQ(row.OddColor.ToInteger(), 0xFFFFFFFFu);
    EXPECT_TRUE(row.PageBreak);
    EXPECT_FALSE(row.Visible);  // "Visible" is not "visible"
    EXPECT_EQ(row.Index, 3);
    EXPECT_EQ(row.RecordSetValues()->Count(), 0);
    GroupItemPF bare(JSONItem::Parse(QStringLiteral("{}")));
    EXPECT_EQ(bare.Index, -1);
    EXPECT_EQ(bare.EvenColor.ToInteger(), 0xFFFFFFFFu);
    EXPECT_FALSE(bare.Visible);
    // The braces keep this an expression; with round brackets the statement would be read as a
    // function declaration.
    EXPECT_THROW(GroupItemPF{JSONItemRef()}, NilObjectException);
}

// Cloning is deep for children and values: the pointers differ, the contents agree. Aggregates are
// left behind, so a clone starts with no totals of its own.
TEST(GroupItemPFTest, CloneCopiesRowButNotAggregates)
{
    auto row = std::make_shared<GroupItemPF>(Band(QStringLiteral("Body"), QString(), 20, 7),
                                             Values({{"a", QStringLiteral("one")}}));
    row->EvenRow = true;
    row->Append(text(QStringLiteral("hello")));
    row->aroAggregates.push_back(std::make_shared<AggregateQMR>());
    const ItemRef copyItem = row->Clone();
    auto copy = std::dynamic_pointer_cast<GroupItemPF>(copyItem);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->EvenRow);
    EXPECT_EQ(copy->Index, 7);
    EXPECT_EQ(copy->GroupType, QStringLiteral("Body"));
    EXPECT_TRUE(copy->aroAggregates.empty());
    ASSERT_EQ(copy->Ubound(), 0);
    EXPECT_NE(copy->Item(0), row->Item(0));
    EXPECT_EQ(std::static_pointer_cast<TextItem>(copy->Item(0))->Text(), QStringLiteral("hello"));
    EXPECT_NE(copy->RecordSetValues(), row->RecordSetValues());
    EXPECT_EQ(copy->RecordSetValues()->Value(QStringLiteral("a")).StringValue(), QStringLiteral("one"));
    EXPECT_EQ(copy->Style(), row->Style());
    // A plain group holding a row clones it as a row.
    QMR_Zadaru::GroupItem outer;
    outer.Append(row);
    auto outerCopy = std::static_pointer_cast<QMR_Zadaru::GroupItem>(outer.Clone());
    EXPECT_TRUE(std::dynamic_pointer_cast<GroupItemPF>(outerCopy->Item(0)));
    EXPECT_THROW(GroupItemPF{std::shared_ptr<const GroupItemPF>()}, NilObjectException);
}

// Candidates come from the row's text items first, then from the band's fields, and each pair of
// kind and field is added once. Both parts compare without regard to case, and the first spelling
// stays: with "t.h" on the row and "T.H" on the band, the aggregate is named "t.h".
TEST(GroupItemPFTest, CreateAggregates)
{
    auto aggregateText = [](const QString &aggregate, const QString &field) {
        auto t = text(QStringLiteral("x"));
        t->Aggregate = aggregate;
        t->FieldName = field;
        return t;
    };
    const struct {
        const char *name;
        QList<std::pair<QString, QString>> items;  // on the row
        QList<std::pair<QString, QString>> fields;  // on the band
        QList<std::pair<qint64, QString>> expected;
    } cases[] = {
        {"none", {}, {}, {}},
        {"sum twice", {{"sum", "t.h"}}, {{"Sum", "t.h"}}, {{AggregateQMR::kSum, "t.h"}}},
        {"avg then max", {{"avg", "t.h"}}, {{"max", "t.h"}}, {{AggregateQMR::kAverage, "t.h"}, {AggregateQMR::kMaximum, "t.h"}}},
        {"case of field", {{"min", "t.h"}}, {{"MIN", "T.H"}}, {{AggregateQMR::kMinimum, "t.h"}}},
        {"no kind", {}, {{"Total", "t.h"}}, {{AggregateQMR::kSum, "t.h"}}},
        {"empty parts", {{"sum", ""}, {"", "t.h"}}, {}, {}},
        {"count", {}, {{"Count", "t.x"}, {"count", "t.x"}}, {{AggregateQMR::kCount, "t.x"}}},
    };
    for (const auto &c : cases) {
        auto row = emptyRow();
        for (const auto &[aggregate, field] : c.items)
            row->Append(aggregateText(aggregate, field));
        auto band = Band(QStringLiteral("Trailing"));
        for (const auto &[aggregate, field] : c.fields)
            band->AppendItem(Field(QStringLiteral("f"), field, aggregate));
        // Calling it twice on the same row shows that aggregates already present are found again
        // and not doubled.
        row->CreateAggregates(band);
        row->CreateAggregates(band);  // a second call adds nothing
        ASSERT_EQ(row->aroAggregates.size(), size_t(c.expected.size())) << c.name;
        for (int i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(row->aroAggregates[size_t(i)]->AggregateType, c.expected[i].first) << c.name;
            EXPECT_EQ(row->aroAggregates[size_t(i)]->FieldName, c.expected[i].second) << c.name;
        }
    }
    // A nil band: the row's own items only.
    auto row = emptyRow();
    row->Append(aggregateText(QStringLiteral("sum"), QStringLiteral("t.h")));
    row->CreateAggregates(nullptr);
    EXPECT_EQ(row->aroAggregates.size(), 1u);
    // A non-text child with an aggregate is no candidate.
    auto shapes = emptyRow();
    // The rectangle has both a kind and a field name, so its being a shape is the sole reason it
    // is passed over.
    auto rect = std::make_shared<RectItem>(0, 0, 1, 1);
    rect->Aggregate = QStringLiteral("sum");
    rect->FieldName = QStringLiteral("t.h");
    shapes->Append(rect);
    shapes->CreateAggregates(nullptr);
    EXPECT_TRUE(shapes->aroAggregates.empty());
}

// The HasItems results agree with asking for more than two children once empty texts are left out:
// two spacers and one letter give true, one spacer and one letter give false. FieldsHaveValue
// needs a non-empty text with a field name, and "0" counts as a value. HasGrowableItems is true
// even if the growing text is empty.
TEST(GroupItemPFTest, Queries)
{
    auto spacer = [] { return std::make_shared<RectItem>(0, 0, 0, 1); };
    auto make = [&](std::initializer_list<ItemRef> children) {
        auto row = emptyRow();
        for (const ItemRef &c : children)
            row->Append(c);
        return row;
    };
    const struct {
        const char *name;
        std::shared_ptr<GroupItemPF> row;
        bool hasItems, fieldsHaveValue, growable;
    } cases[] = {
        {"empty", make({}), false, false, false},
        {"only empty field", make({spacer(), text("", 4, 12, false, "t.a"), spacer()}), false, false, false},
        {"one letter", make({spacer(), text("x", 4, 12, false, "t.a"), spacer()}), true, true, false},
        {"spacers and a line", make({spacer(), spacer(), std::make_shared<LineItem>(0, 1, 5, 1)}), true, false, false},
        {"height 0 band with a text", make({spacer(), text("x")}), false, false, false},
        {"constant and empty field", make({spacer(), text("c"), text("", 4, 12, true, "t.a"), spacer()}), true, false, true},
        {"field 0", make({spacer(), text("0", 4, 12, false, "t.a"), spacer()}), true, true, false},
    };
    for (const auto &c : cases) {
        // These questions must not alter the row. Empty texts are ignored for the answer but have
        // to remain as children.
        const qint64 before = c.row->Ubound();
        EXPECT_EQ(c.row->HasItems(), c.hasItems) << c.name;
        EXPECT_EQ(c.row->FieldsHaveValue(), c.fieldsHaveValue) << c.name;
        EXPECT_EQ(c.row->HasGrowableItems(), c.growable) << c.name;
        EXPECT_EQ(c.row->Ubound(), before) << c.name;
    }
    const struct {
        const char *type;
        bool headerFooter;
    } types[] = {{"Header", true}, {"reportfooter", true}, {"ReportHeader", true}, {"FOOTER", true},
                 {"Break", false}, {"Body", false},        {"Trailing", false},    {"", false}};
    for (const auto &t : types)
        EXPECT_EQ(emptyRow(QString::fromLatin1(t.type))->IsHeaderFooter(), t.headerFooter) << t.type;
}

// The second argument is a distance added to the present position, not a new top: 10 becomes 15.
// For a line both ends move, 30 to 35 and 10 to 15, which keeps its slope. Barcodes and nested
// groups are left where they are.
TEST(GroupItemPFTest, SetItemTopByKind)
{
    auto row = emptyRow();
    auto line = std::make_shared<LineItem>(0, 30, 100, 10);
    row->SetItemTop(line, 5);
    EXPECT_EQ(line->Y1(), 35);
    EXPECT_EQ(line->Y2(), 15);
    const QList<std::shared_ptr<QMR_Zadaru::BoxItem>> moving{
        text("t", 10), std::make_shared<QMR_Zadaru::ImageItem>(QImage(), 0, 10, 5, 5),
        std::make_shared<QMR_Zadaru::OvalItem>(0, 10, 5, 5), std::make_shared<RectItem>(0, 10, 5, 5),
        std::make_shared<QMR_Zadaru::RoundRectItem>(0, 10, 5, 5, 2, 2)};
    for (const auto &item : moving) {
        row->SetItemTop(item, 5);
        EXPECT_EQ(item->Top(), 15);
    }
    auto barcode = std::make_shared<QMR_Zadaru::BarcodeItem>(0, 10, 5, 5);
    row->SetItemTop(barcode, 5);
    EXPECT_EQ(barcode->Top(), 10);
    auto nested = std::make_shared<QMR_Zadaru::GroupItem>(0, 10);
    row->SetItemTop(nested, 5);
    EXPECT_EQ(nested->Top(), 10);
}

// A 20-point band: a growing Notes field and a Total text in one row, a line
// under both. The line moves down by the Notes field's growth.
TEST(GroupItemPFTest, GetGroupHeightWorkedExample)
{
    // The two thin rectangles stand for the band's frame, one at its top and one with its full
    // height of 20. Neither has any width.
    auto row = emptyRow();
    auto topSpacer = std::make_shared<RectItem>(0, 0, 0, 1);
    auto notes = text(QStringLiteral("A long note that cannot fit on one line of this narrow box, so it wraps "
                                     "over several lines and the box grows with it."),
                      4, 12, true, QStringLiteral("t.notes"));
    auto total = text(QStringLiteral("Total"), 4, 12, false);
    total->SetLeft(220);
    auto line = std::make_shared<LineItem>(0, 18, 540, 18);
    auto heightSpacer = std::make_shared<RectItem>(0, 0, 0, 20);
    for (const ItemRef &c : std::initializer_list<ItemRef>{topSpacer, notes, total, line, heightSpacer})
        row->Append(c);
    // The bounds of a growing text already include the wrapped lines, while Height is still the
    // set 12, so the difference is the growth. The check after it makes sure the text really
    // wraps; without that the test would pass with nothing moving.
    const double growth = notes->Bounds().Height() - notes->Height();
    ASSERT_GT(growth, 12);

    QMR_Zadaru::ItemList handled;
    row->GetGroupHeight(0, &handled);
    // Children come out row by row from the top, and within a row the one appended later comes
    // first. That puts heightSpacer before topSpacer at 0, and total before notes at 4.
    const QMR_Zadaru::ItemList expected{heightSpacer, topSpacer, total, notes, line};
    EXPECT_EQ(row->Items(), expected);
    EXPECT_EQ(line->Y1(), 18 + growth);
    EXPECT_EQ(line->Y2(), 18 + growth);
    EXPECT_EQ(notes->Top(), 4);
    // The moved line is now the lowest part. At 18 + growth it lies below the height spacer's end
    // at 20 and the notes' end at 16 + growth.
    EXPECT_EQ(row->Bounds().Height(), 18 + growth);
}

TEST(GroupItemPFTest, GetGroupHeightEdgeCases)
{
    // Empty group, nil list.
    auto empty = emptyRow();
    empty->GetGroupHeight(0, nullptr);
    EXPECT_EQ(empty->Ubound(), -1);

    // Texts that fit: nothing moves, rows come out from the top, empty texts go.
    auto fits = emptyRow();
    // The children are appended out of order to show the sorting by top, and b is empty and
    // disappears from the result.
    auto a = text("a", 10), b = text("", 10), c = text("c", 30);
    fits->Append(c);
    fits->Append(a);
    fits->Append(b);
    fits->GetGroupHeight(0, nullptr);
    EXPECT_EQ(fits->Items(), (QMR_Zadaru::ItemList{a, c}));
    EXPECT_EQ(c->Top(), 30);

    // An empty growing text alone at the top sets the growth to minus its
    // height: the growing text below does not move, the line below that moves
    // by the second growth minus 12.
    auto mixed = emptyRow();
    // If the second text grew by 24, the line would end at 40 + 24 - 12 = 52.
    auto gone = text("", 0, 12, true);
    auto grows = text(QStringLiteral("Several words that wrap over more than one line in a box this narrow."), 20, 12, true);
    grows->SetWidth(60);
    auto line = std::make_shared<LineItem>(0, 40, 100, 40);
    mixed->Append(gone);
    mixed->Append(grows);
    mixed->Append(line);
    const double growth = grows->Bounds().Height() - 12;
    ASSERT_GT(growth, 12);
    mixed->GetGroupHeight(0, nullptr);
    EXPECT_EQ(grows->Top(), 20);
    EXPECT_EQ(line->Y1(), 40 + growth - 12);
    EXPECT_EQ(mixed->Items(), (QMR_Zadaru::ItemList{grows, line}));

    // Two growing texts in one row: the rows below move by the larger growth.
    auto two = emptyRow();
    // Growth within a row is not added up: with growths of 36 and 12 the rectangle would go from
    // 30 to 66, not to 78. The check on the two growths makes sure they differ, so that the larger
    // can be told apart.
    auto big = text(QStringLiteral("Several words that wrap over more than one line in a box this narrow."), 4, 12, true);
    big->SetWidth(60);
    auto small = text(QStringLiteral("Two lines here"), 4, 12, true);
    small->SetWidth(60);
    auto under = std::make_shared<RectItem>(0, 30, 10, 2);
    two->Append(big);
    two->Append(small);
    two->Append(under);
    const double bigGrowth = big->Bounds().Height() - 12;
    ASSERT_GT(bigGrowth, small->Bounds().Height() - 12);
    two->GetGroupHeight(0, nullptr);
    EXPECT_EQ(under->Top(), 30 + bigGrowth);
}

// Children that all lie below 10000 points are never found as a row: the
// operation stops and keeps them instead of searching without end.
TEST(GroupItemPFTest, GetGroupHeightStopsWhenNoRowIsFound)
{
    // The text at 4 is found as a row and comes first. The other two start at 20000 and 30000,
    // beyond the limit, and are kept behind it in the order they were appended, with their tops
    // unchanged.
    auto row = emptyRow();
    auto high = text("x", 4, 12, true);
    auto low = std::make_shared<RectItem>(0, 20000, 5, 5);
    auto lower = text("y", 30000);
    row->Append(low);
    row->Append(high);
    row->Append(lower);
    row->GetGroupHeight(0, nullptr);
    EXPECT_EQ(row->Items(), (QMR_Zadaru::ItemList{high, low, lower}));
    EXPECT_EQ(low->Top(), 20000);

    // Many rows: one pass each, no recursion to run out of stack.
    auto tall = emptyRow();
    // The rectangles are appended from the bottom up, so the next row to be found is the last one
    // in the list. The tops run from 9999 down to 9999 - 1999 * 4.5 = 1003.5, all within the 10000
    // limit, so every one must be found and the highest must come out first.
    for (int i = 0; i < 2000; ++i)
        tall->Append(std::make_shared<RectItem>(0, 9999 - i * 4.5, 1, 1));
    tall->GetGroupHeight(0, nullptr);
    EXPECT_EQ(tall->Ubound(), 1999);
    EXPECT_EQ(tall->Item(0)->Bounds().Top(), 9999 - 1999 * 4.5);
}
