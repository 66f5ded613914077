/*
 * Checks how the SC_ calls of a band script read a row's columns and change the band's items. Row
 * builds a band and its dictionary of column values, and a ScriptContext receives both together
 * with a row counter. A reading call goes from the UID to a field item, from there to the column
 * in its FieldName, and then converts the value; a changing call writes to the item itself, so the
 * tests look at the items afterwards. Most tests call the context directly, while the last one
 * sends real script source through ScriptMaster.
 */
#include "reports/engine/ScriptContext.h"
#include "reports/engine/ScriptMaster.h"

#include "platform/Date.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"

#include "reports/engine/QStringPrinter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace DEZ_PrintKit;

namespace {

// The band and the returned pointer share the item, so a test can keep the pointer and see what a
// script changed. The UID goes in through the unchecked setter, and Row uses this for an empty UID
// and for two that differ only in case.
template <class T>
std::shared_ptr<T> addItem(const PrintBandRef &band, const QString &uid)
{
    auto item = std::make_shared<T>();
    item->SetUIDUnchecked(uid);
    band->AppendItem(item);
    return item;
}

// FieldName and Alias get the same text, so the reads in these tests cannot tell which of the two
// names the column was found by.
std::shared_ptr<PrintField> addField(const PrintBandRef &band, const QString &uid, const QString &fieldName)
{
    auto field = addItem<PrintField>(band, uid);
    field->FieldName = fieldName;
    field->Alias = fieldName;
    return field;
}

// A band holding one item of every kind, field items over the columns of
// `fields`, the way the engine hands a row to the context.
struct Row {
    // Both are shared pointers because the context is handed the same objects: a value a test sets
    // in fields later, before or after SetRow, goes into the dictionary the row was built with.
    PrintBandRef band = std::make_shared<PrintBand>();
    DictionaryRef fields = std::make_shared<Dictionary>();
    std::shared_ptr<PrintText> text, dupFirst, dupSecond, noUID;
    std::shared_ptr<PrintConstant> constant;
    std::shared_ptr<PrintRect> rect;
    std::shared_ptr<PrintOval> oval;
    std::shared_ptr<PrintLine> line;
    std::shared_ptr<PrintImage> image;
    std::shared_ptr<PrintBarcode> barcode;
    std::shared_ptr<PrintField> textField;

    // The order of the items matters for one pair: "dup" is appended before "DUP", and the test on
    // equal UIDs expects the later one to win.
    Row()
    {
        band->BandType = QStringLiteral("Body");
        text = addItem<PrintText>(band, QStringLiteral("T"));
        constant = addItem<PrintConstant>(band, QStringLiteral("C"));
        rect = addItem<PrintRect>(band, QStringLiteral("R"));
        oval = addItem<PrintOval>(band, QStringLiteral("O"));
        line = addItem<PrintLine>(band, QStringLiteral("L"));
        image = addItem<PrintImage>(band, QStringLiteral("I"));
        barcode = addItem<PrintBarcode>(band, QStringLiteral("BC"));
        dupFirst = addItem<PrintText>(band, QStringLiteral("dup"));
        dupSecond = addItem<PrintText>(band, QStringLiteral("DUP"));
        noUID = addItem<PrintText>(band, QString());
        textField = addField(band, QStringLiteral("textField"), QStringLiteral("t.text"));
        // Each pair is a UID and its column. "missing" points to t.missing, which gets no value
        // below, while "Mixed" asks for T.MixedCase and the value is stored as t.mixedcase, so it
        // is found only if column names ignore case.
        for (const auto &[uid, column] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"int", "t.int"}, {"nul", "t.nul"}, {"missing", "t.missing"}, {"unit", "t.unit"},
                 {"big", "t.big"}, {"half", "t.half"}, {"huge", "t.huge"}, {"nan", "t.nan"},
                 {"yes", "t.yes"}, {"no", "t.no"}, {"when", "t.when"}, {"neg", "t.neg"}, {"Mixed", "T.MixedCase"}})
            addField(band, QString::fromLatin1(uid), QString::fromLatin1(column));
        fields->SetValue("t.int", qint64(42));
        // A column that exists but holds NULL, as opposed to t.missing, which is not in the
        // dictionary at all; both have to read as empty.
        fields->SetValue("t.nul", Variant());
        fields->SetValue("t.text", "some text");
        fields->SetValue("t.unit", "12pt");
        // This is 2^53 + 1, the first whole number a double cannot hold. Stored as text, it shows
        // that the integer read does not pass through a double, which would give ...992.
        fields->SetValue("t.big", "9007199254740993");
        fields->SetValue("t.half", 2.5);
        // Above the largest qint64, about 9.22e18, so the integer read has no value to return and
        // gives 0 while the double read keeps 9.5e18.
        fields->SetValue("t.huge", 9.5e18);
        fields->SetValue("t.nan", std::numeric_limits<double>::quiet_NaN());
        fields->SetValue("t.yes", true);
        fields->SetValue("t.no", false);
        fields->SetValue("t.when", Date(2026, 12, 17, 8, 30, 5));
        fields->SetValue("t.neg", -7.9);
        fields->SetValue("t.mixedcase", qint64(5));
        // Columns under the names of non-field items: they must never be read.
        fields->SetValue("T", "column named like a text item");
    }
};

// One UID with the results expected of the four reading calls; text serves both calls that return
// a string. A number of NaN is allowed and is compared differently.
struct ReadCase {
    const char *uid;
    const char *text;
    qint64 integer;
    double number;
};

class ScriptContextReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ScriptContextReadTest, EachReadingCallConvertsTheFieldItemsColumnOrGivesTheEmptyValue)
{
    const ReadCase &c = GetParam();
    Row row;
    // The counter of 3 plays no part in these reads, which depend on the band and the dictionary
    // only.
    ScriptContext context(row.band, row.fields, 3);
    const QString uid = QString::fromLatin1(c.uid);
    EXPECT_EQ(context.SC_GetFieldStringValue(uid), QString::fromUtf8(c.text));
    EXPECT_EQ(context.SC_GetFieldRecordsetName(uid), QString::fromUtf8(c.text));
    EXPECT_EQ(context.SC_GetFieldIntegerValue(uid), c.integer);
    // NaN is unequal even to itself, so EXPECT_DOUBLE_EQ would fail on a correct result.
    if (std::isnan(c.number))
        EXPECT_TRUE(std::isnan(context.SC_GetFieldDoubleValue(uid)));
    else
        EXPECT_DOUBLE_EQ(context.SC_GetFieldDoubleValue(uid), c.number);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ScriptContextReadTest,
    ::testing::Values(ReadCase{"int", "42", 42, 42.0},
                      ReadCase{"INT", "42", 42, 42.0},        // UIDs ignore case
                      ReadCase{"Mixed", "5", 5, 5.0},         // so do column names
                      ReadCase{"nul", "", 0, 0.0},            // NULL
                      ReadCase{"missing", "", 0, 0.0},        // no such column
                      ReadCase{"textField", "some text", 0, 0.0},
                      ReadCase{"unit", "12pt", 12, 12.0},     // text reads as a number by Val
                      ReadCase{"big", "9007199254740993", 9007199254740993LL, 9007199254740992.0},
                      ReadCase{"half", "2.5", 2, 2.5},
                      ReadCase{"neg", "-7.9", -7, -7.9},      // toward zero
                      ReadCase{"huge", "9500000000000000000", 0, 9.5e18},   // no 64-bit integer holds it
                      ReadCase{"nan", "NAN", 0, std::numeric_limits<double>::quiet_NaN()},
                      ReadCase{"yes", "True", 1, 1.0},
                      ReadCase{"no", "False", 0, 0.0},
                      ReadCase{"T", "", 0, 0.0},              // a text item reads as empty
                      ReadCase{"C", "", 0, 0.0},
                      ReadCase{"R", "", 0, 0.0},
                      ReadCase{"I", "", 0, 0.0},
                      ReadCase{"nobody", "", 0, 0.0},
                      ReadCase{"", "", 0, 0.0}),
    [](const auto &info) {
        // GoogleTest needs non-empty, unique names. The empty UID gets a name of its own and the
        // others get their index, so "int" and "INT" become int_0 and INT_1.
        std::string name = info.param.uid;
        return name.empty() ? std::string("EmptyUID") : name + "_" + std::to_string(info.index);
    });

}  // namespace

// A date's numbers are its seconds, which depend on the zone.
TEST(ScriptContextTest, ADateColumnReadsAsSQLTextOrAsItsSeconds)
{
    Row row;
    ScriptContext context(row.band, row.fields, 1);
    EXPECT_EQ(context.SC_GetFieldStringValue("when"), "2026-12-17 08:30:05");
    // The expected seconds come from an equal Date made in the same process, so the zone affects
    // both sides alike and the test holds in any zone.
    const Date when(2026, 12, 17, 8, 30, 5);
    EXPECT_DOUBLE_EQ(context.SC_GetFieldDoubleValue("when"), when.TotalSeconds());
    EXPECT_EQ(context.SC_GetFieldIntegerValue("when"), qint64(when.TotalSeconds()));
}

// Makes all three changing calls on every UID and then compares what changed with the table. An
// item of the wrong kind, or a UID no item has, must leave the band as it was without raising an
// error.
TEST(ScriptContextTest, ChangingCallsReachOnlyTheKindsTheyServe)
{
    struct Case {
        const char *uid;
        bool takesText, takesStyle, takesPicture;
    };
    const Case cases[] = {
        {"T", true, true, false},  {"textField", true, true, false}, {"C", true, true, false},
        {"R", false, true, false}, {"O", false, true, false},        {"L", false, false, false},
        {"I", false, false, true}, {"BC", false, false, false},      {"nobody", false, false, false},
    };
    // Each case builds a new Row, as changes left by the case before would make the check of the
    // other items fail.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uid);
        Row row;
        ScriptContext context(row.band, row.fields, 1);
        context.SC_SetTextItemValue(c.uid, "new text");
        context.SC_SetStyle(c.uid, "No Such Style");
        context.SC_SetPicture(c.uid, "logo");
        // Finds the item by its exact UID, without the context's own lookup. For "nobody" it gives
        // null, so the casts below skip their checks and the final loop covers the whole band.
        const PrintItemRef target = [&]() -> PrintItemRef {
            for (const auto &it : row.band->Items())
                if (it->UID() == QLatin1String(c.uid))
                    return it;
            return nullptr;
        }();
        // Comparing two booleans checks both directions: a call that should work did, and one that
        // should not left the item alone.
        if (auto t = std::dynamic_pointer_cast<PrintText>(target)) {
            EXPECT_EQ(t->Data == "new text", c.takesText);
            EXPECT_EQ(t->ZadaruStyle == "No Such Style", c.takesStyle);
        }
        if (auto s = std::dynamic_pointer_cast<PrintShape>(target)) {
            EXPECT_EQ(s->ZadaruStyle == "No Such Style", c.takesStyle);
        }
        if (auto i = std::dynamic_pointer_cast<PrintImage>(target)) {
            EXPECT_EQ(i->Name == "logo", c.takesPicture);
        }
        // Nothing else of the band changes.
        for (const auto &it : row.band->Items()) {
            // The target was checked above and may rightly hold the new text or picture name.
            if (it == target)
                continue;
            if (auto t = std::dynamic_pointer_cast<PrintText>(it)) {
                EXPECT_NE(t->Data, "new text") << it->UID().toStdString();
            }
            if (auto i = std::dynamic_pointer_cast<PrintImage>(it)) {
                EXPECT_NE(i->Name, "logo");
            }
        }
    }
}

TEST(ScriptContextTest, OfTwoItemsWithOneUIDOnlyTheLaterIsReachedAndItemsWithoutUIDNever)
{
    Row row;
    ScriptContext context(row.band, row.fields, 1);
    // "Dup" matches neither UID exactly, so the call succeeds only through the lookup that ignores
    // case, and there the later item has taken the place of the earlier.
    context.SC_SetTextItemValue("Dup", "changed");
    EXPECT_EQ(row.dupSecond->Data, "changed");
    EXPECT_NE(row.dupFirst->Data, "changed");
    // An empty UID is not a key: the item without a UID keeps its text instead of being matched by
    // the empty string.
    context.SC_SetTextItemValue("", "changed");
    EXPECT_NE(row.noUID->Data, "changed");
}

TEST(ScriptContextTest, OneContextServesRowAfterRowWithTheRowsItsGiven)
{
    // A context made without a row must still answer, with empty values and a counter of 0, rather
    // than fail on the absent band.
    ScriptContext context;
    EXPECT_EQ(context.SC_GetFieldStringValue("int"), "");  // no row yet
    EXPECT_EQ(context.SC_GetCounter(), 0);
    Row first, second;
    second.fields->SetValue("t.int", qint64(7));
    // No table of UIDs is given here, so the context has to find the items from the band itself;
    // the second SetRow below passes one.
    context.SetRow(first.band, first.fields, 1);
    EXPECT_EQ(context.SC_GetFieldIntegerValue("int"), 42);
    context.SC_SetTextItemValue("T", "row 1");
    // The engine may hand over its own UID table.
    context.SetRow(second.band, second.fields, 2, ScriptContext::ItemsByUID(*second.band));
    EXPECT_EQ(context.SC_GetCounter(), 2);
    EXPECT_EQ(context.SC_GetFieldIntegerValue("int"), 7);
    context.SC_SetTextItemValue("T", "row 2");
    // After the second SetRow the same UID "T" leads to the second band, so the first band keeps
    // the text written during its own row.
    EXPECT_EQ(first.text->Data, "row 1");
    EXPECT_EQ(second.text->Data, "row 2");
}

TEST(ScriptContextTest, AScriptReachesAllEightCallsByNameWithTypedResults)
{
    Row row;
    ScriptContext context;
    ScriptMaster runner;
    // With counter 3, n is 42 + 3 = 45 and d is 2.5 * 2 = 5, which gives the text 42/12pt/45/5.
    // SC_GetCounter is called both with and without parentheses, and both forms must compile.
    row.band->SetScript(QStringLiteral(
        "Dim n As Integer = SC_GetFieldIntegerValue(\"int\") + SC_GetCounter\n"
        "Dim d As Double = SC_GetFieldDoubleValue(\"half\") * 2\n"
        "SC_SetTextItemValue(\"T\", SC_GetFieldStringValue(\"int\") + \"/\" + SC_GetFieldRecordsetName(\"unit\") + \"/\" + Str(n) + \"/\" + Str(d))\n"
        "If SC_GetCounter() = 3 Then SC_SetStyle(\"R\", \"Third\")\n"
        "SC_SetPicture(\"I\", \"pic\" + Str(SC_GetCounter))\n"));
    // An empty return means the row added no error entry; if it did, LastError is printed with the
    // failure.
    EXPECT_EQ(runner.ScriptRow(context, row.band, row.fields, 3), "") << runner.LastError.toStdString();
    EXPECT_EQ(row.text->Data, "42/12pt/45/5");
    EXPECT_EQ(row.rect->ZadaruStyle, "Third");
    EXPECT_EQ(row.image->Name, "pic3");
}
