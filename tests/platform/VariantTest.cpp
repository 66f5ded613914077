/*
 * Pins down how a Variant converts, compares and hashes. A conversion yields a value by fixed
 * rules or throws, equality depends on the kinds held, and equal values must hash alike because
 * Dictionary looks keys up by them. Cases mostly sit in tables run through one loop, so a new rule
 * usually means one more row.
 */
#include "platform/Dictionary.h"
#include "platform/RuntimeException.h"
#include "platform/Variant.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

// An abstract layer between Object and the stored class, so that a cast to it has to find an
// interface that is neither the base nor the exact type.
class Shape : public Object {
public:
    virtual int Sides() const = 0;
};
class Square : public Shape {
public:
    int Sides() const override { return 4; }
};

TEST(VariantTest, TextAndNumbersConvertByTheFrameworkRules)
{
    struct ToText {
        Variant value;
        const char *expected;
    };
    // The fourth argument of Color is written first: 255, 0, 16, 0 becomes 00 FF 00 10. Wide whole
    // numbers are written out in full, without an exponent.
    const ToText toText[] = {
        {Variant(), ""},        {Variant(true), "True"},          {Variant(false), "False"},
        {Variant(60.0), "60"},  {Variant(0.1), "0.1"},            {Variant(qint64(1) << 40), "1099511627776"},
        {Variant(-7), "-7"},    {Variant(Color(255, 0, 16, 0)), "&h00FF0010"},
        {Variant(Date(2026, 3, 4, 5, 6, 7)), "2026-03-04 05:06:07"},
    };
    for (const auto &[v, expected] : toText)
        EXPECT_EQ(v.StringValue(), QString::fromLatin1(expected)) << expected;

    // The number at the start of a text counts and the rest is dropped: 12pt gives 12, and 2.0.9
    // is read as 2.0 up to its second point. With no number at the start the result is 0.
    EXPECT_EQ(Variant("12pt").IntegerValue(), 12);
    EXPECT_EQ(Variant("abc").DoubleValue(), 0);
    EXPECT_EQ(Variant("2.0.9").DoubleValue(), 2);
    // Fractions are cut toward zero; rounding down would give -4.
    EXPECT_EQ(Variant(-3.9).IntegerValue(), -3);
    // This is 2 to the 53rd plus 1, which a double cannot hold. Reading the text through a double
    // would end in 992.
    EXPECT_EQ(Variant("9007199254740993").Int64Value(), 9007199254740993LL);
    EXPECT_EQ(Variant(true).IntegerValue(), 1);
    EXPECT_TRUE(Variant("TRUE").BooleanValue());
    EXPECT_FALSE(Variant("false").BooleanValue());
    EXPECT_TRUE(Variant("2").BooleanValue());
    EXPECT_FALSE(Variant().BooleanValue());
    EXPECT_EQ(Variant("2026-01-31").DateValue(), Date(2026, 1, 31));
    // Here the fourth component comes last, unlike in the &h text above, where it leads.
    EXPECT_EQ(Variant("&c11223344").ColorValue(), Color(0x11, 0x22, 0x33, 0x44));
}

TEST(VariantTest, ImpossibleConversionsThrowInsteadOfGuessing)
{
    // None of the next three fits its target: 1e300 and 2 to the 40th are too large, and NaN has
    // no whole value. Each must throw rather than wrap or be cut.
    EXPECT_THROW(Variant(1e300).IntegerValue(), OutOfBoundsException);
    EXPECT_THROW(Variant(std::numeric_limits<double>::quiet_NaN()).Int64Value(), OutOfBoundsException);
    EXPECT_THROW(Variant(qint64(1) << 40).IntegerValue(), OutOfBoundsException);
    EXPECT_THROW(Variant(std::make_shared<Square>()).StringValue(), TypeMismatchException);
    EXPECT_THROW(Variant(3).ObjectValue(), TypeMismatchException);
    EXPECT_THROW(Variant().DateValue(), NilObjectException);
    EXPECT_THROW(Variant("not a date").DateValue(), TypeMismatchException);
    // Caught by hand because the error number has to be read from the exception; FAIL covers the
    // case where nothing is thrown.
    try {
        Variant(std::make_shared<Square>()).DoubleValue();
        FAIL();
    } catch (const RuntimeException &e) {
        EXPECT_EQ(e.ErrorNumber(), 13);
    }
}

TEST(VariantTest, EqualityFollowsKind)
{
    struct Pair {
        Variant a, b;
        bool equal;
    };
    // Numeric kinds compare by exact value, so 9007199254740993 differs from the double
    // 9007199254740992.0 even though converting the integer would round it to the same number.
    // Text and booleans do not equal numbers. Month 13 of 2025 rolls over to January 2026, and a
    // Color given three components has 0 as its fourth.
    const Pair cases[] = {
        {Variant("Hello"), Variant("hELLO"), true},
        {Variant(1), Variant(qint64(1)), true},
        {Variant(1), Variant(1.0), true},
        {Variant(1), Variant(1.5), false},
        {Variant(qint64(9007199254740993LL)), Variant(9007199254740992.0), false},
        // Two wide whole numbers, beyond a double's digits too.
        {Variant(qint64(5)), Variant(qint64(5)), true},
        {Variant(qint64(5)), Variant(qint64(-5)), false},
        {Variant(qint64(9007199254740993LL)), Variant(qint64(9007199254740992LL)), false},
        {Variant(qint64(9007199254740993LL)), Variant(qint64(9007199254740993LL)), true},
        {Variant(1), Variant("1"), false},
        {Variant(true), Variant(1), false},
        {Variant(), Variant(), true},
        {Variant(), Variant(""), false},
        {Variant(0), Variant(), false},
        {Variant(Color(1, 2, 3)), Variant(Color(1, 2, 3, 0)), true},
        {Variant(Date(2026, 1, 1)), Variant(Date(2025, 13, 1)), true},
    };
    for (const auto &[a, b, equal] : cases) {
        EXPECT_EQ(a == b, equal) << a.StringValue().toStdString() << " vs " << b.StringValue().toStdString();
        EXPECT_EQ(b == a, equal);
        if (equal) {
            // Checked in this direction alone: unequal values are free to share a hash.
            EXPECT_EQ(a.Hash(), b.Hash()) << a.StringValue().toStdString();
        }
    }
}

// Texts equal but for letter case hash alike in every script (outside ASCII,
// beyond the BMP, a final sigma), so a Dictionary finds a key however it is
// written; different texts keep apart.
TEST(VariantTest, TextsEqualButForLetterCaseHashAlike)
{
    // The Kelvin sign U+212A folds to a plain k. The rows place it at offsets 0, 1, 2 and 3, so
    // every position within a step of four units is met. A null string also has to match an empty
    // one.
    const std::pair<QString, QString> same[] = {
        {QStringLiteral("entries.dateTime"), QStringLiteral("ENTRIES.DATETIME")},
        {QStringLiteral("Ärger über Öl"), QStringLiteral("ärger ÜBER öL")},
        {QStringLiteral("ΣΑΣ"), QStringLiteral("σας")},
        {QString::fromUcs4(U"\U00010400x"), QString::fromUcs4(U"\U00010428X")},
        {QString(), QStringLiteral("")},
        // Four ASCII units at a time on one side, a letter beyond ASCII
        // folding to an ASCII one on the other, at every place in a word.
        {QString::fromUcs4(U"\u212aelvin"), QStringLiteral("KELVIN")},
        {QString::fromUcs4(U"x\u212aELVINXX"), QStringLiteral("XkelvinXX")},
        {QString::fromUcs4(U"xy\u212a"), QStringLiteral("XYk")},
        {QString::fromUcs4(U"xyz\u212aabcd"), QStringLiteral("XYZKABCD")},
        {QStringLiteral("ABCDEFGH\u00c4"), QStringLiteral("abcdefgh\u00e4")},
        {QString::fromUcs4(U"ABC\U00010400DEFGHIJ"), QString::fromUcs4(U"abc\U00010428defghij")},
        {QStringLiteral("@[`{Az"), QStringLiteral("@[`{aZ")},
    };
    for (const auto &[a, b] : same) {
        ASSERT_TRUE(Variant(a) == Variant(b)) << a.toStdString();
        EXPECT_EQ(Variant(a).Hash(), Variant(b).Hash()) << a.toStdString();
        Dictionary d;
        d.SetValue(a, 1);
        EXPECT_TRUE(d.HasKey(b)) << a.toStdString();
        // Writing through the other spelling replaces the entry instead of adding one, so the
        // count stays 1 and the first spelling reads back 2.
        d.SetValue(b, 2);
        EXPECT_EQ(d.Count(), 1);
        EXPECT_EQ(d.Value(a).Int64Value(), 2);
    }
    std::set<size_t> hashes;
    for (int i = 0; i < 1000; ++i)
        hashes.insert(Variant(QStringLiteral("Column%1").arg(i)).Hash());
    // A hash need not be unique in general; this demands no collision among these thousand similar
    // names, which differ just in their last digits.
    EXPECT_EQ(hashes.size(), 1000u);
    EXPECT_NE(Variant(QStringLiteral("ab")).Hash(), Variant(QStringLiteral("ba")).Hash());
    // Marks one case apart from each other in ASCII's table are no letters.
    EXPECT_NE(Variant(QStringLiteral("a@[\\")).Hash(), Variant(QStringLiteral("a`{|")).Hash());
    // A trailing zero character must count, or text padded with zeros to a full step would collide
    // with the shorter text.
    EXPECT_NE(Variant(QStringLiteral("a")).Hash(), Variant(QString(QStringLiteral("a")) + QChar(0)).Hash());
}

TEST(VariantTest, ObjectsCastToTheirInterfaceAndCompareByIdentity)
{
    auto square = std::make_shared<Square>();
    const Variant v(square);
    ASSERT_TRUE(v.IsObject());
    auto shape = v.ObjectAs<Shape>();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->Sides(), 4);
    // A cast to an unrelated class gives null and does not throw, so callers have to test the
    // result.
    EXPECT_EQ(v.ObjectAs<Dictionary>(), nullptr);
    EXPECT_TRUE(v == Variant(square));
    EXPECT_FALSE(v == Variant(std::make_shared<Square>()));
    // A null pointer is stored as Nil, so IsNil is enough to tell that there is no object.
    EXPECT_TRUE(Variant(std::shared_ptr<Square>()).IsNil());
}

}  // namespace
