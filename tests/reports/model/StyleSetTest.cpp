// Style sets: typed accessors and their defaults, alignment words, value
// coercion, cloning, and resolution through the renderers' stack.

#include "platform/RuntimeException.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/StyleSet.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace QMR_Zadaru;

namespace {

// Each test builds its own sets in memory, so the tests share no state and can run in any order.
// Values go in through the typed setters or through SetValue, and are read back both by the typed
// getters and by Value, which shows the stored type as well as the content. The later tests build
// on that: coercion is first checked on CastValue alone and then through a set, and cloning and
// resolution are checked on sets filled the same way.
TEST(StyleSetTest, ANewSetHoldsNothingAndItsGettersGiveTheDefaults)
{
    StyleSet set;
    EXPECT_TRUE(set.Keys().isEmpty());
    // An absent fill has 255 as its fourth component, while the absent line and text colours below
    // have 0, so one shared default could not serve all three.
    EXPECT_EQ(set.FillColor(), Color(0, 0, 0, 255));
    EXPECT_EQ(set.LineColor(), Color(0, 0, 0, 0));
    EXPECT_EQ(set.LineWidth(), 1.0);
    EXPECT_EQ(set.TextColor(), Color(0, 0, 0, 0));
    EXPECT_EQ(set.TextFont(), QStringLiteral("Arial"));
    EXPECT_EQ(set.TextSize(), 13.0);
    EXPECT_FALSE(set.TextBold());
    EXPECT_FALSE(set.TextItalic());
    EXPECT_FALSE(set.TextUnderline());
    // Alignment is the exception among these getters: with nothing stored it raises instead of
    // giving a default.
    EXPECT_THROW(set.TextAlign(), KeyNotFoundException);
    EXPECT_THROW(set.Value(QStringLiteral("TextSize")), KeyNotFoundException);
    // The fallback is the caller's 7, not the 13 that TextSize() gives for the same missing key.
    EXPECT_EQ(set.Lookup(QStringLiteral("TextSize"), 7).Int64Value(), 7);
}

TEST(StyleSetTest, TypedSettersStoreUnderTheirKeysWhichMatchInAnyCase)
{
    StyleSet set;
    set.SetFillColor(Color(1, 2, 3, 4));
    set.SetLineColor(Color(5, 6, 7));
    set.SetLineWidth(2.5);
    set.SetTextBold(true);
    set.SetTextColor(Color(9, 9, 9));
    set.SetTextFont(QStringLiteral("DejaVu Sans"));
    set.SetTextItalic(true);
    set.SetTextSize(10);
    set.SetTextUnderline(true);
    // The setters above run in alphabetical order, so this list is both the order of insertion and
    // the sorted order. Reordering the calls would make the check depend on which of the two
    // Keys() follows.
    EXPECT_EQ(set.Keys(), (QStringList{"FillColor", "LineColor", "LineWidth", "TextBold", "TextColor", "TextFont",
                                       "TextItalic", "TextSize", "TextUnderline"}));
    for (const QString &key : set.Keys()) {
        EXPECT_TRUE(set.HasKey(key.toLower())) << key.toStdString();
        EXPECT_EQ(set.HasKey(key.toUpper()), set.HasStyle(key.toUpper()));
    }
    // The setter was given the integer 10, yet the stored value is a Double.
    EXPECT_EQ(set.Value(QStringLiteral("textsize")).GetType(), Variant::Type::Double);
    EXPECT_EQ(set.Value(QStringLiteral("TEXTBOLD")).GetType(), Variant::Type::Boolean);
    EXPECT_EQ(set.Value(QStringLiteral("fillcolor")).ColorValue(), Color(1, 2, 3, 4));
    EXPECT_EQ(set.TextFont(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(set.LineWidth(), 2.5);
    // Storing again under another spelling replaces the value, keeping the key.
    set.SetValue(QStringLiteral("TEXTSIZE"), 11.0);
    EXPECT_EQ(set.TextSize(), 11.0);
    // Nine setters made nine keys; a tenth would mean that TEXTSIZE was stored beside TextSize.
    EXPECT_EQ(set.Keys().size(), 9);
    set.Remove(QStringLiteral("fillCOLOR"));
    // Once its key is removed, the getter goes back to its default rather than raising.
    EXPECT_EQ(set.FillColor(), Color(0, 0, 0, 255));
    EXPECT_NO_THROW(set.Remove(QStringLiteral("NeverSet")));
    EXPECT_FALSE(set.HasStyle(QStringLiteral("FillColor")));
}

TEST(StyleSetTest, AlignmentIsStoredAsAWordAndReadBackFromAnyWord)
{
    StyleSet set;
    const struct {
        qint64 value;
        const char *word;
    } stored[] = {{0, "default"}, {1, "left"}, {2, "center"}, {3, "right"}, {4, "justify"}};
    for (const auto &c : stored) {
        set.SetTextAlign(TextAlignment(c.value));
        EXPECT_EQ(set.Value(QStringLiteral("TextAlign")), Variant(c.word));
        EXPECT_EQ(qint64(set.TextAlign()), c.value);
    }
    // A known word is stored first so that a refused number shows: 5, 7 and -1 must each leave
    // "right" in place, neither raising nor falling back to "default".
    set.SetTextAlign(TextAlignment::Right);
    for (qint64 refused : {5, 7, -1})
        set.SetTextAlign(TextAlignment(refused));
    EXPECT_EQ(set.Value(QStringLiteral("TextAlign")).StringValue(), QStringLiteral("right"));
    // Reading ignores case and gives 0 for an unknown or empty word. Values that are not text also
    // give 0: the number 3 is not taken as Right, although Right's own value is 3.
    const struct {
        Variant word;
        qint64 value;
    } read[] = {{"Center", 2},  {"RIGHT", 3},  {"Justify", 4}, {"LEFT", 1}, {"middle", 0},
                {"", 0},        {"default", 0}, {true, 0},     {3, 0}};
    for (const auto &c : read) {
        set.SetValue(QStringLiteral("TextAlign"), c.word);
        EXPECT_EQ(qint64(set.TextAlign()), c.value) << c.word.StringValue().toStdString();
    }
}

TEST(StyleSetTest, CastValueKeepsTextAndColoursWidensIntegersAndRefusesObjects)
{
    // The result starts out as this marker, so a refused row can show that CastValue left its
    // output alone. That is why the refused rows expect the type String.
    const Variant untouched(QStringLiteral("untouched"));
    const struct {
        Variant in;
        bool accepted;
        Variant::Type type;
        // An Int32 5 becomes an Int64, while an Int64 of 2 to the 40th becomes a Double. Text is
        // never parsed: "12" and "true" stay strings.
        Variant out;
    } cases[] = {
        {Variant(), true, Variant::Type::Nil, Variant()},
        {Variant(qint32(5)), true, Variant::Type::Int64, Variant(qint64(5))},
        {Variant(qint64(1) << 40), true, Variant::Type::Double, Variant(double(qint64(1) << 40))},
        {Variant(2.5), true, Variant::Type::Double, Variant(2.5)},
        {Variant(true), true, Variant::Type::Boolean, Variant(true)},
        {Variant("12"), true, Variant::Type::String, Variant("12")},
        {Variant("true"), true, Variant::Type::String, Variant("true")},
        {Variant("&hFF0000"), true, Variant::Type::String, Variant("&hFF0000")},
        {Variant(Color(1, 2, 3, 4)), true, Variant::Type::Color, Variant(Color(1, 2, 3, 4))},
        {Variant(QImage(1, 1, QImage::Format_RGB32)), false, Variant::Type::String, untouched},
        {Variant(std::make_shared<StyleSet>()), false, Variant::Type::String, untouched},
        {Variant(Date::FromSQLText(QStringLiteral("2024-01-02")).value()), false, Variant::Type::String, untouched},
    };
    for (const auto &c : cases) {
        Variant result = untouched;
        EXPECT_EQ(CastValue(c.in, result), c.accepted) << c.in.StringValue().toStdString();
        // The type is checked on its own, so the row does not rely on == telling one number type
        // from another.
        EXPECT_EQ(result.GetType(), c.type);
        EXPECT_TRUE(result == c.out);
    }
    // The set refuses what CastValue refuses, and keeps what it had.
    StyleSet set;
    set.SetTextFont(QStringLiteral("Arial"));
    EXPECT_THROW(set.SetValue(QStringLiteral("TextFont"), QImage(1, 1, QImage::Format_RGB32)), TypeMismatchException);
    EXPECT_EQ(set.TextFont(), QStringLiteral("Arial"));
    EXPECT_THROW(set.SetValue(QStringLiteral("Other"), std::make_shared<StyleSet>()), TypeMismatchException);
    // A refused value must not leave an empty key behind.
    EXPECT_FALSE(set.HasKey(QStringLiteral("Other")));
}

TEST(StyleSetTest, CloneIsIndependentBothWays)
{
    auto first = std::make_shared<StyleSet>();
    first->SetTextSize(9);
    first->SetValue(QStringLiteral("Count"), qint32(3));
    const StyleSetRef second = first->Clone();
    // This compares the pointers, so it asks for a separate object; the contents are compared
    // next.
    EXPECT_NE(first, second);
    EXPECT_EQ(second->Keys(), first->Keys());
    // The 3 went in as an Int32 and is a Double in the clone. That fits two passes through the
    // coercion tabled in the CastValue test, Int32 to Int64 on storing and Int64 to Double on
    // cloning, so a clone's number types need not match its source's.
    EXPECT_EQ(second->Value(QStringLiteral("Count")).GetType(), Variant::Type::Double);
    second->SetTextSize(20);
    EXPECT_EQ(first->TextSize(), 9.0);
    first->SetTextBold(true);
    EXPECT_FALSE(second->HasKey(QStringLiteral("TextBold")));
}

TEST(StyleSetTest, ResolutionTakesTheOwnSetThenTheInnermostOfTheStackThenTheDefault)
{
    auto document = std::make_shared<StyleSet>();
    auto page = std::make_shared<StyleSet>();
    auto group = std::make_shared<StyleSet>();
    auto own = std::make_shared<StyleSet>();
    document->SetTextSize(10);
    group->SetTextSize(12);
    page->SetTextBold(true);
    own->SetTextFont(QStringLiteral("Mine"));
    // The outermost set comes first and the innermost last, so the walk starts at the back.
    const std::vector<StyleSetRef> stack{document, page, group};
    const std::vector<StyleSetRef> empty;
    const QString size = QStringLiteral("TextSize");

    // A null own set is allowed and simply skipped. Both document (10) and group (12) hold a size,
    // and the inner 12 wins.
    EXPECT_EQ(ResolveStyle(nullptr, size, 13, &stack).DoubleValue(), 12);
    EXPECT_EQ(ResolveStyle(own, QStringLiteral("textfont"), "x", &stack).StringValue(), QStringLiteral("Mine"));
    own->SetTextSize(30);
    EXPECT_EQ(ResolveStyle(own, size, 13, &stack).DoubleValue(), 30);
    // Neither own nor group holds TextBold, so the walk goes on past group and finds it in page.
    EXPECT_TRUE(ResolveStyle(own, QStringLiteral("TextBold"), false, &stack).BooleanValue());
    // The default comes back exactly as given: an integer stays an integer.
    for (const std::vector<StyleSetRef> *s : {static_cast<const std::vector<StyleSetRef> *>(nullptr), &empty, &stack}) {
        // No stack, an empty stack and a stack without the key all end at the default. It stays an
        // Int32, whereas CastValue would have widened it to an Int64.
        const Variant v = ResolveStyle(nullptr, QStringLiteral("LineColor"), qint32(13), s);
        EXPECT_EQ(v.GetType(), Variant::Type::Int32);
        EXPECT_EQ(v.IntegerValue(), 13);
    }
    // A nil set in the stack raises once the walk reaches it.
    const std::vector<StyleSetRef> holed{document, nullptr, group};
    // Group is asked first and answers 12, so the nil set behind it is never reached.
    EXPECT_EQ(ResolveStyle(nullptr, size, 13, &holed).DoubleValue(), 12);
    // Group has no TextBold, so the walk meets the nil set and raises instead of skipping it for
    // document or the default. A null own set, by contrast, is accepted.
    EXPECT_THROW(ResolveStyle(nullptr, QStringLiteral("TextBold"), false, &holed), NilObjectException);
}

}  // namespace
