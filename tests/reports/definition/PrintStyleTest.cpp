/*
 * Checks a print style as a plain record: how it is written to JSON, read back, compared, built
 * from a dictionary and turned into a style set. Most tests walk a table of cases and measure the
 * result against a newly constructed record, whose values are what the reader falls back on. The
 * round trip goes from SerializeJSON through text and JSONItem::Parse into the constructor, and
 * CompareAllButName judges the outcome, so the name needs a check of its own wherever it matters.
 */
#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/model/StyleSet.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DEZ_PrintKit;

namespace {

JSONItemRef parse(const char *text)
{
    return JSONItem::Parse(QString::fromUtf8(text));
}

// Returns the whole text, so a comparison with it also fixes member order, spelling and quoting.
QString written(const PrintStyle &style)
{
    return PrintStyle::SerializeJSON(style)->ToString();
}

}  // namespace

// Numbers, booleans and colours are all written as quoted strings, and the expected members stand
// in alphabetical order. A change to either alters the text of saved styles.
TEST(PrintStyleJSON, WriterGivesFourteenStringMembersInDeclarationOrder)
{
    struct Case {
        const char *what;
        PrintStyleRef style;
        const char *json;
    };
    // The two records differ only in Name, TextFont, TextSize and Type. A new record has Arial 12
    // and no type, while DefaultStyle has Helvetica 11 and the type Text, so neither can stand in
    // for the other.
    const Case cases[] = {
        {"new record", std::make_shared<PrintStyle>(),
         R"({"Bold":"False","CornerHeight":"0","CornerWidth":"0","FillColor":"&h00FFFFFF","Italic":"False",)"
         R"("LineColor":"&h00000000","LineWidth":"1","Name":"","TextAlign":"Left","TextColor":"&h00000000",)"
         R"("TextFont":"Arial","TextSize":"12","Type":"","Underline":"False"})"},
        {"DefaultStyle", DefaultStyle(),
         R"({"Bold":"False","CornerHeight":"0","CornerWidth":"0","FillColor":"&h00FFFFFF","Italic":"False",)"
         R"("LineColor":"&h00000000","LineWidth":"1","Name":"DefaultStyle","TextAlign":"Left",)"
         R"("TextColor":"&h00000000","TextFont":"Helvetica","TextSize":"11","Type":"Text","Underline":"False"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(written(*c.style), QString::fromUtf8(c.json));
    }
}

TEST(PrintStyleJSON, ChangedValuesAreWrittenInTheirTextForms)
{
    PrintStyle s;
    s.Bold = true;
    s.Underline = true;
    s.CornerHeight = 2.5;
    // 0.1 has no exact binary form, so the writer must give the short text and not a long tail of
    // digits.
    s.CornerWidth = 0.1;
    s.FillColor = Color(255, 255, 255, 255);
    // The last argument moves to the front of the text: transparency 40, then red 12, green AB and
    // blue CD give &h4012ABCD.
    s.LineColor = Color(0x12, 0xAB, 0xCD, 0x40);
    s.LineWidth = 3;
    // Negative sizes are written as they are; the writer does not clamp them.
    s.TextSize = -7;
    s.Name = QStringLiteral("Über & \"quoted\"");
    const JSONItemRef j = PrintStyle::SerializeJSON(s);
    EXPECT_EQ(j->Value(QStringLiteral("Bold")).StringValue(), QStringLiteral("True"));
    EXPECT_EQ(j->Value(QStringLiteral("Underline")).StringValue(), QStringLiteral("True"));
    EXPECT_EQ(j->Value(QStringLiteral("CornerHeight")).StringValue(), QStringLiteral("2.5"));
    EXPECT_EQ(j->Value(QStringLiteral("CornerWidth")).StringValue(), QStringLiteral("0.1"));
    EXPECT_EQ(j->Value(QStringLiteral("FillColor")).StringValue(), QStringLiteral("&hFFFFFFFF"));
    EXPECT_EQ(j->Value(QStringLiteral("LineColor")).StringValue(), QStringLiteral("&h4012ABCD"));
    EXPECT_EQ(j->Value(QStringLiteral("LineWidth")).StringValue(), QStringLiteral("3"));
    EXPECT_EQ(j->Value(QStringLiteral("TextSize")).StringValue(), QStringLiteral("-7"));
    EXPECT_EQ(j->Value(QStringLiteral("Name")).StringValue(), s.Name);
    // The reader also accepts a lower-case name member, but the writer must not produce one.
    EXPECT_FALSE(j->HasName(QStringLiteral("name")));
}

TEST(PrintStyleJSON, WhatTheWriterWritesReadsBackEqual)
{
    PrintStyle s;
    s.Bold = true;
    s.Italic = true;
    // One third has no finite decimal form, so it comes back equal only if enough digits are
    // written, up to 17 for a double.
    s.CornerHeight = 1.0 / 3.0;
    s.CornerWidth = 1e-7;
    s.FillColor = Color(255, 255, 255, 255);
    s.LineColor = Color(1, 2, 3, 4);
    s.LineWidth = 0.25;
    s.Name = QStringLiteral("Heading");
    s.TextAlign = QStringLiteral("Justify");
    s.TextColor = Color(200, 100, 50, 0);
    s.TextFont = QStringLiteral("DejaVu Sans");
    // Nine thousand million is beyond a 32-bit integer, whose limit is 2,147,483,647, so the size
    // must stay 64 bits wide through writing and reading.
    s.TextSize = 9000000000LL;
    s.Type = QStringLiteral("Shape");
    // Through text, as a file carries it.
    const PrintStyle back(JSONItem::Parse(PrintStyle::SerializeJSON(s)->ToString()));
    EXPECT_TRUE(back.CompareAllButName(&s));
    EXPECT_EQ(back.Name, s.Name);
    // These repeat two fields with exact equality, so the result does not hang on how
    // CompareAllButName treats them and a failure shows the values.
    EXPECT_EQ(back.CornerHeight, s.CornerHeight);
    EXPECT_EQ(back.TextSize, s.TextSize);
}

TEST(PrintStyleJSON, ReaderTakesNameCaseEmptyMembersAndLooseForms)
{
    struct Case {
        const char *json;
        std::function<void(const PrintStyle &)> check;
    };
    // The yardstick for input that must change nothing: empty strings, null and text that does not
    // parse all have to leave a record equal to this one.
    const PrintStyle fresh;
    // A non-empty lower-case name wins over Name, an empty one gives way to it, and NAME is
    // ignored. A fractional size is cut, not rounded, so 10.9 gives 10. For doubles, 1e300 is
    // finite and kept, but 1e999 overflows and leaves the line width at 1.
    const Case cases[] = {
        {R"({"name":"Title"})",
         [&](const PrintStyle &s) {
             EXPECT_EQ(s.Name, QStringLiteral("Title"));
             PrintStyle named = fresh;
             EXPECT_TRUE(s.CompareAllButName(&named));
         }},
        {R"({"Name":"A","name":"B"})", [](const PrintStyle &s) { EXPECT_EQ(s.Name, QStringLiteral("B")); }},
        {R"({"Name":"A","name":""})", [](const PrintStyle &s) { EXPECT_EQ(s.Name, QStringLiteral("A")); }},
        {R"({"NAME":"A"})", [](const PrintStyle &s) { EXPECT_EQ(s.Name, QString()); }},
        {R"({"TextSize":"","TextFont":"","FillColor":"","Bold":"","LineWidth":null})",
         [&](const PrintStyle &s) { EXPECT_TRUE(s.CompareAllButName(&fresh)); }},
        {R"({"FillColor":"&h00ff00aa","TextColor":"&hff000000"})",
         [](const PrintStyle &s) {
             // Lower-case hex digits are accepted. In 00ff00aa the leading 00 is the transparency,
             // followed by red FF, green 00 and blue AA.
             EXPECT_EQ(s.FillColor, Color(0xFF, 0x00, 0xAA, 0));
             EXPECT_EQ(s.TextColor, Color(0, 0, 0, 255));
         }},
        {R"({"Bold":"true","Italic":true,"Underline":"TRUE"})",
         [](const PrintStyle &s) {
             EXPECT_TRUE(s.Bold);
             EXPECT_TRUE(s.Italic);
             EXPECT_TRUE(s.Underline);
         }},
        {R"({"TextSize":14,"LineWidth":2.5,"CornerWidth":"4"})",
         [](const PrintStyle &s) {
             EXPECT_EQ(s.TextSize, 14);
             EXPECT_EQ(s.LineWidth, 2.5);
             EXPECT_EQ(s.CornerWidth, 4);
         }},
        // Text that does not read keeps the new-record value.
        {R"({"TextSize":"big","Bold":"yes","FillColor":"red","LineWidth":"NaN","CornerHeight":"2x"})",
         [&](const PrintStyle &s) { EXPECT_TRUE(s.CompareAllButName(&fresh)); }},
        {R"({"TextSize":"10.9"})", [](const PrintStyle &s) { EXPECT_EQ(s.TextSize, 10); }},
        {R"({"LineWidth":"1e300"})", [](const PrintStyle &s) { EXPECT_EQ(s.LineWidth, 1e300); }},
        {R"({"LineWidth":"1e999"})", [](const PrintStyle &s) { EXPECT_EQ(s.LineWidth, 1.0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        c.check(PrintStyle(parse(c.json)));
    }
}

// Unreadable text falls back quietly, but a JSON value of the wrong type raises, and so does a
// number that is out of range. 1e300 is a valid double, yet a 64-bit integer ends near 9.2e18, so
// as a text size it raises whether quoted or not.
TEST(PrintStyleJSON, ReaderRaisesForOtherTypesAndSizesNoIntegerHolds)
{
    struct Case {
        const char *json;
        const char *exception;
    };
    const Case cases[] = {
        {R"({"Bold":1})", "TypeMismatchException"},
        {R"({"Name":5})", "TypeMismatchException"},
        {R"({"TextFont":true})", "TypeMismatchException"},
        {R"({"FillColor":[1]})", "TypeMismatchException"},
        {R"({"LineWidth":{}})", "TypeMismatchException"},
        {R"({"TextSize":"1e300"})", "OutOfBoundsException"},
        {R"({"TextSize":1e300})", "OutOfBoundsException"},
        {R"({"FillColor":-1})", "OutOfBoundsException"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        try {
            PrintStyle s(parse(c.json));
            // Reached only when the constructor returns normally; without it a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException &e) {
            // One handler for the base class serves both kinds, so the class name tells them
            // apart.
            EXPECT_EQ(e.ClassName(), QString::fromLatin1(c.exception));
        }
    }
    // The braces matter: with parentheses this statement would be parsed as a function declaration
    // and nothing would be constructed.
    EXPECT_THROW(PrintStyle{JSONItemRef()}, NilObjectException);
    EXPECT_THROW(PrintStyle(parse("[]")), TypeMismatchException);
}

TEST(PrintStyleCompare, AllButTheNameMustAgree)
{
    struct Case {
        const char *what;
        std::function<void(PrintStyle &)> change;
        bool equal;
    };
    // Font, alignment and type ignore letter case. Colours compare with their transparency, so the
    // two whites differ here although the preview paints neither.
    const Case cases[] = {
        {"name only", [](PrintStyle &s) { s.Name = QStringLiteral("Other"); }, true},
        {"font case", [](PrintStyle &s) { s.TextFont = QStringLiteral("ARIAL"); }, true},
        {"align case", [](PrintStyle &s) { s.TextAlign = QStringLiteral("left"); }, true},
        {"type case", [](PrintStyle &s) { s.Type = QStringLiteral("TEXT"); }, true},
        {"two whites", [](PrintStyle &s) { s.FillColor = Color(255, 255, 255, 255); }, false},
        {"bold", [](PrintStyle &s) { s.Bold = true; }, false},
        {"italic", [](PrintStyle &s) { s.Italic = true; }, false},
        {"underline", [](PrintStyle &s) { s.Underline = true; }, false},
        {"corner height", [](PrintStyle &s) { s.CornerHeight = 0.5; }, false},
        {"corner width", [](PrintStyle &s) { s.CornerWidth = 0.5; }, false},
        {"line colour alpha", [](PrintStyle &s) { s.LineColor = Color(0, 0, 0, 1); }, false},
        {"line width", [](PrintStyle &s) { s.LineWidth = 2; }, false},
        {"align", [](PrintStyle &s) { s.TextAlign = QStringLiteral("Center"); }, false},
        {"text colour", [](PrintStyle &s) { s.TextColor = Color(1, 0, 0); }, false},
        {"font", [](PrintStyle &s) { s.TextFont = QStringLiteral("Arial Black"); }, false},
        {"size", [](PrintStyle &s) { s.TextSize = 13; }, false},
        {"type", [](PrintStyle &s) { s.Type = QStringLiteral("Shape"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PrintStyle a;
        a.Name = QStringLiteral("Body");
        // A new record has an empty type, so it is set here to let the type case differ by letter
        // case alone.
        a.Type = QStringLiteral("Text");
        // The copy is taken before the change, so each case differs in a single field.
        PrintStyle b = a;
        c.change(b);
        // Compared both ways round, because the result must not depend on which record is asked.
        EXPECT_EQ(a.CompareAllButName(&b), c.equal);
        EXPECT_EQ(b.CompareAllButName(&a), c.equal);
    }
    PrintStyle a;
    EXPECT_THROW(a.CompareAllButName(PrintStyleRef()), NilObjectException);
}

// Values may arrive in another type than the field: a double for the integer size, where 14.9 is
// cut to 14, and text for the boolean and the line width.
TEST(PrintStyleDictionary, TakesKeysSpelledLikeThePropertiesAndDefaultsTheRest)
{
    auto d = std::make_shared<Dictionary>();
    d->SetValue(QStringLiteral("name"), QStringLiteral("Notes"));
    d->SetValue(QStringLiteral("TextSize"), 14.9);
    d->SetValue(QStringLiteral("Bold"), QStringLiteral("True"));
    d->SetValue(QStringLiteral("FillColor"), Color(1, 2, 3, 4));
    d->SetValue(QStringLiteral("LineWidth"), QStringLiteral("2.5"));
    const PrintStyle s(d);
    EXPECT_EQ(s.Name, QStringLiteral("Notes"));
    EXPECT_EQ(s.TextSize, 14);
    EXPECT_TRUE(s.Bold);
    EXPECT_EQ(s.FillColor, Color(1, 2, 3, 4));
    EXPECT_EQ(s.LineWidth, 2.5);
    // Missing keys take the values of a new record, hence Arial and not the Helvetica of
    // DefaultStyle.
    EXPECT_EQ(s.TextFont, QStringLiteral("Arial"));
    EXPECT_EQ(s.TextAlign, QStringLiteral("Left"));
    EXPECT_EQ(s.Type, QString());
    EXPECT_THROW(PrintStyle{DictionaryRef()}, NilObjectException);
}

TEST(PrintStyleDefault, EachCallIsANewEqualRecord)
{
    const PrintStyleRef a = DefaultStyle();
    const PrintStyleRef b = DefaultStyle();
    // This compares the pointers, so it proves two separate objects; equal content is checked
    // next.
    ASSERT_NE(a, b);
    EXPECT_TRUE(a->CompareAllButName(b));
    EXPECT_EQ(a->Name, b->Name);
    // If the calls shared one record, this edit would change the default for every other holder.
    a->TextSize = 30;
    EXPECT_EQ(b->TextSize, 11);
}

TEST(PrintStyleZadaruStyleSet, CarriesTheTextSettingsAndAKnownAlignment)
{
    struct Case {
        const char *align;
        const char *stored;  // nullptr: no alignment key
    };
    // Known alignments are stored in lower case whatever their spelling. An unknown or empty one
    // leaves the key out altogether instead of storing a value.
    const Case cases[] = {
        {"center", "center"}, {"Left", "left"},   {"RIGHT", "right"}, {"Justify", "justify"},
        {"default", "default"}, {"Middle", nullptr}, {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.align);
        PrintStyle s;
        s.TextAlign = QString::fromLatin1(c.align);
        s.Bold = true;
        s.Underline = true;
        s.TextSize = 17;
        s.TextFont = QStringLiteral("Times");
        s.TextColor = Color(1, 2, 3, 4);
        // Fill and line width are set away from their defaults so that their absence from the set
        // below shows they are not carried over.
        s.FillColor = Color(9, 9, 9);
        s.LineWidth = 5;
        const QMR_Zadaru::StyleSetRef set = s.ZadaruStyleSet();
        ASSERT_TRUE(set);
        EXPECT_TRUE(set->TextBold());
        EXPECT_FALSE(set->TextItalic());
        EXPECT_TRUE(set->TextUnderline());
        EXPECT_EQ(set->TextSize(), 17.0);
        EXPECT_EQ(set->TextFont(), QStringLiteral("Times"));
        EXPECT_EQ(set->TextColor(), Color(1, 2, 3, 4));
        EXPECT_FALSE(set->HasKey(QStringLiteral("FillColor")));
        EXPECT_FALSE(set->HasKey(QStringLiteral("LineWidth")));
        if (c.stored)
            EXPECT_EQ(set->Value(QStringLiteral("TextAlign")).StringValue(), QString::fromLatin1(c.stored));
        else
            EXPECT_FALSE(set->HasKey(QStringLiteral("TextAlign")));
    }
}
