/*
 * Checks the text helpers against fixed tables: reading numbers from text, writing them with or
 * without a pattern, converting them to integers, and comparing, searching, cutting and replacing
 * text. A typical test walks its table, calls one helper for each row and compares the result
 * exactly, streaming the input so that a failing row can be told from the others. Numbers written
 * by one helper are also read back by another, which ties the two directions together. The tests
 * share only the case structs and hand no data to each other, so they can run in any order.
 */
#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <tuple>

namespace {

struct ValCase {
    const char *text;
    // Compared with ==, so a row can expect infinity but not NaN, and 0 matches -0.
    double expected;
};

// Val takes as much of the start as forms a number, after leading blanks and tabs, and ignores the
// rest. With no number there it gives 0 and reports no error.
TEST(TextTest, ValReadsTheLeadingNumber)
{
    // An exponent without digits is left out: "2e+" reads as 2. "&o17" is 1 * 8 + 7 = 15, and
    // "&h1g" stops before the g. The comma ends "12,5" at 12, as only the point separates
    // decimals. 9007199254740993 is 2^53 + 1, which no double can hold; it lies halfway between
    // two doubles and goes to the even one, 9007199254740992.
    const ValCase cases[] = {
        {"2.0.9", 2},     {"12pt", 12},      {"abc", 0},         {"", 0},           {"   42", 42},
        {"\t-3.5x", -3.5}, {"+7", 7},        {".5", 0.5},        {"-.25", -0.25},   {"1e3", 1000},
        {"1.5E-2", 0.015}, {"2e", 2},        {"2e+", 2},         {"&hFF", 255},     {"&h1g", 1},
        {"&o17", 15},      {"&b101", 5},     {"&hz", 0},         {"-", 0},          {".", 0},
        {"12,5", 12},      {"0.1", 0.1},     {"9007199254740993", 9007199254740992.0},
        {"1e400", std::numeric_limits<double>::infinity()},
    };
    for (const ValCase &c : cases)
        EXPECT_EQ(Val(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(TextTest, IsNumericAcceptsOnlyWholeNumbersAndStartsWithNumberALeadingOne)
{
    struct Case {
        const char *text;
        bool numeric, startsWithNumber;
    };
    // Outer blanks are allowed in a numeric text, inner ones are not. "-.5e" separates the two
    // answers: -.5 is a leading number, but the open exponent is left over, so the whole is not
    // numeric. A bare "&h" has no digits and fails both.
    const Case cases[] = {
        {"12", true, true},     {" -1.5e3 ", true, true}, {".5", true, true},     {"&hFF", true, true},
        {"12pt", false, true},  {"", false, false},       {".", false, false},    {"-", false, false},
        {"1 2", false, true},   {"abc", false, false},    {"2.0.9", false, true}, {"&h", false, false},
        {"  x1", false, false}, {"-.5e", false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsNumeric(QString::fromUtf8(c.text)), c.numeric) << c.text;
        EXPECT_EQ(StartsWithNumber(QString::fromUtf8(c.text)), c.startsWithNumber) << c.text;
    }
}

TEST(TextTest, NumberTextIsLocaleFreeShortestAndReadsBack)
{
    // Negative zero loses its sign. 1e20 is written out in full, while 1.5e-10 keeps its exponent.
    const std::pair<double, const char *> cases[] = {
        {60, "60"},           {1234567, "1234567"}, {-5, "-5"},        {0, "0"},      {-0.0, "0"},
        {0.1, "0.1"},         {1.5, "1.5"},         {-2.25, "-2.25"},  {1e20, "100000000000000000000"},
        {1.0 / 3, "0.3333333333333333"}, {1.5e-10, "1.5e-10"},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(NumberText(value), QString::fromLatin1(expected)) << expected;
    // Equality without a tolerance: the text must carry enough digits to give back the very same
    // double, so cutting even one needed digit fails here.
    for (double v : {0.1, 1.0 / 3, 123456.789, 1e-300, 6.02214076e23, -7.5})
        EXPECT_EQ(Val(NumberText(v)), v) << NumberText(v).toStdString();
    EXPECT_EQ(Str(60.0), QStringLiteral("60"));
    // Too large for 32 bits, so the value has to stay a 64-bit integer all the way to the text.
    EXPECT_EQ(Str(qint64(-9000000000)), QStringLiteral("-9000000000"));
}

struct FormatCase {
    double value;
    // Up to three sections separated by semicolons: for positive numbers, for negative ones and
    // for zero.
    const char *pattern;
    const char *expected;
};

TEST(TextTest, FormatPatterns)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The double nearest 1.005 lies
    // slightly below it, yet 1.01 is expected, so rounding must go by the shortest decimal digits
    // and not by the binary value. A # shows no leading zero, so -0.4 with "-#" rounds to nothing
    // and drops its minus too. A section for negatives replaces the minus: -5 with "#;(#)" is
    // "(5)". Integer digits beyond the pattern are kept, as in 123 with "00".
    const FormatCase cases[] = {
        {0.5, "##.0", ".5"},          {1, "##.0", "1.0"},            {0, "##.0", ".0"},
        {123.45, "##.0", "123.5"},    {2, "#0.0000000000", "2.0000000000"},
        {0.1, "#0.0000000000", "0.1000000000"},                      {-3.6, "-#", "-4"},
        {3.4, "-#", "3"},             {-0.4, "-#", ""},              {2.5, "#", "3"},
        {-2.5, "-#", "-3"},           {0, "#", ""},                  {0, "0", "0"},
        {7, "00", "07"},              {123, "00", "123"},            {1234567.891, "#,##0.00", "1,234,567.89"},
        {12, "#,##0.00", "12.00"},    {1.005, "0.00", "1.01"},       {0.125, "0.00", "0.13"},
        {9.99, "0.0", "10.0"},        {1499.6, "-0", "1500"},        {100, "-0.0##############", "100.0"},
        {0.1, "-0.0##############", "0.1"},                          {-1.25, "-0.0##############", "-1.25"},
        {-5, "#", "-5"},              {5, "+#", "+5"},               {-5, "+#", "-5"},
        {0.256, "#%", "26%"},         {42, "#### items", "42 items"},
        {-5, "#;(#)", "(5)"},          {7.25, "#0 (approx.)", "7 (approx.)"}, {3, "#.## h", "3 h"},
        {1.5, "Total: #,##0.0", "Total: 1.5"},         {0, "#;(#);zero", "zero"},     {12.345, "###.0", "12.3"},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(Format(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected))
            << c.value << " with " << c.pattern;
}

TEST(TextTest, CheckedConversionsTruncateAndRefuseWhatDoesNotFit)
{
    EXPECT_EQ(CheckedToInt32(3.99), 3);
    EXPECT_EQ(CheckedToInt32(-3.99), -3);
    EXPECT_EQ(CheckedToInt32(-2147483648.0), INT32_MIN);
    // The fraction is cut before the range counts: this is above INT32_MAX as a double but fits
    // once truncated.
    EXPECT_EQ(CheckedToInt32(2147483647.9), INT32_MAX);
    EXPECT_EQ(CheckedToInt64(-9.2e18), qint64(-9.2e18));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf, 2147483648.0, -2147483649.0, 1e300})
        EXPECT_THROW(CheckedToInt32(bad), OutOfBoundsException) << bad;
    // 9223372036854775808 is 2^63, one past the largest qint64. That largest value itself becomes
    // 2^63 when converted to double, so a plain "greater than the maximum" test in doubles would
    // let this number through.
    for (double bad : {nan, inf, -inf, 9223372036854775808.0, -1e19})
        EXPECT_THROW(CheckedToInt64(bad), OutOfBoundsException) << bad;
    // The Try form answers with an empty optional where the checked one throws.
    EXPECT_FALSE(TryToInt32(nan).has_value());
}

// The refusal names the number as it would be written, short: a report file
// with a height of 1e300 is told in a box, which a number of three hundred
// digits runs out of.
TEST(TextTest, ANumberThatDoesNotFitIsNamedInItsShortestForm)
{
    const struct {
        double value;
        // Selects the 64-bit conversion; otherwise the 32-bit one runs.
        bool wide;
        const char *message;
    } cases[] = {
        { 1e300, false, "The number 1e+300 does not fit an integer" },
        { 2147483648.0, false, "The number 2147483648 does not fit an integer" },
        { -2147483649.5, false, "The number -2147483649.5 does not fit an integer" },
        { -1e19, true, "The number -1e+19 does not fit an integer" },
        { 1.5e308, true, "The number 1.5e+308 does not fit an integer" },
    };
    for (const auto &c : cases) {
        // Caught by hand because the message is compared as well. The message shows the number as
        // it was given, before truncation: -2147483649.5 keeps its .5.
        try {
            (void)(c.wide ? CheckedToInt64(c.value) : CheckedToInt32(c.value));
            // Reached only when nothing was thrown. It records the failure without ending the
            // test, so the remaining rows still run.
            ADD_FAILURE() << c.message;
        } catch (const OutOfBoundsException &e) {
            EXPECT_EQ(e.Message().toStdString(), c.message);
        }
    }
}

TEST(TextTest, SearchAndComparisonIgnoreCase)
{
    EXPECT_TRUE(TextEquals(QStringLiteral("Hello"), QStringLiteral("hELLO")));
    EXPECT_FALSE(TextEquals(QStringLiteral("Hello"), QStringLiteral("Hello ")));
    // Letters beyond ASCII and beyond the basic plane (a surrogate pair)
    // fold as well; a letter that folds to two letters elsewhere does not.
    // Views with their lengths: the linker may merge u"" into the tail of
    // another constant at an odd address, where Qt's length scan faults.
    const std::tuple<std::u16string_view, std::u16string_view, bool> folds[] = {
        {u"\u00c4rger \u00d6l", u"\u00e4RGER \u00f6L", true},
        {u"\u0394\u03b5\u03bb\u03c4\u03b1", u"\u03b4\u0395\u039b\u03a4\u0391", true},
        {u"\U00010400x", u"\U00010428X", true},
        {u"Stra\u00dfe", u"STRASSE", false},
        {u"", u"", true},
        {u"a", u"", false},
        // Marks one case apart from each other in ASCII's table are no letters.
        {u"a@[\\]^_", u"a`{|}~\u007f", false},
        {u"@", u"`", false},
        {u"entries.Entry_1", u"ENTRIES.entry_1", true},
        {u"entries.entry_1", u"entries.entry_2", false},
        // ASCII first, then letters beyond it, either side.
        {u"ab\u00c4x", u"AB\u00e4X", true},
        {u"ab\u00c4x", u"AB\u00e4Y", false},
        {u"\u00e4", u"a", false},
        // A sign that folds to an ASCII letter.
        {u"\u212a", u"k", true},
        {u"\u212aelvin", u"KELVIN", true},
    };
    for (const auto &[a, b, equal] : folds) {
        const QString left = QString::fromUtf16(a.data(), qsizetype(a.size())),
                      right = QString::fromUtf16(b.data(), qsizetype(b.size()));
        EXPECT_EQ(TextEquals(left, right), equal) << left.toStdString() << " / " << right.toStdString();
        // Both orders are tried, since the two sides may take different paths when only one has
        // letters beyond ASCII.
        EXPECT_EQ(TextEquals(right, left), equal);
        // Ties the result to Qt's own case-insensitive comparison, so the table cannot drift away
        // from it.
        EXPECT_EQ(TextEquals(left, right), left.compare(right, Qt::CaseInsensitive) == 0);
    }
    // Texts over one buffer: the same text only at the same size.
    static const char16_t buffer[] = u"Hello";
    // fromRawData does not copy, so both strings point at the same characters, which must outlive
    // them; the static buffer does. A shortcut that compares only the pointers would call "Hello"
    // and "Hell" equal.
    const QString whole = QString::fromRawData(reinterpret_cast<const QChar *>(buffer), 5);
    const QString part = QString::fromRawData(reinterpret_cast<const QChar *>(buffer), 4);
    EXPECT_TRUE(TextEquals(whole, QString(whole)));
    EXPECT_FALSE(TextEquals(whole, part));
    EXPECT_FALSE(TextEquals(part, whole));
    EXPECT_TRUE(TextEquals(part, QStringLiteral("hELL")));
    // Start, source, sought text, expected place. Places count from 1 and 0 means not found. The
    // result counts from the beginning of the source, not from the start: "A" from place 2 of
    // "abcabc" is at 4. A start of 0 works like 1, and an empty sought text is not found.
    const std::tuple<int, const char *, const char *, int> cases[] = {
        {1, "Hello World", "world", 7}, {1, "abc", "d", 0},   {1, "abc", "", 0},  {2, "abcabc", "A", 4},
        {0, "abc", "a", 1},             {4, "abc", "c", 0},   {3, "abc", "C", 3},
    };
    for (const auto &[start, source, find, expected] : cases)
        EXPECT_EQ(InStr(start, QString::fromLatin1(source), QString::fromLatin1(find)), expected) << source << "/" << find;
    EXPECT_EQ(InStr(QStringLiteral("xAx"), QStringLiteral("a")), 2);
}

TEST(TextTest, PiecesCountFromOne)
{
    const QString t = QStringLiteral("Hello");
    EXPECT_EQ(Mid(t, 2), QStringLiteral("ello"));
    EXPECT_EQ(Mid(t, 2, 3), QStringLiteral("ell"));
    EXPECT_EQ(Mid(t, 1, 100), t);
    // One past the last character is a permitted start and gives an empty text.
    EXPECT_EQ(Mid(t, 6), QString());
    // The length counts from the given start even before the text: places 0 and 1 are asked for
    // and only 1 exists, so the result is "H" and not "He".
    EXPECT_EQ(Mid(t, 0, 2), QStringLiteral("H"));
    EXPECT_EQ(Mid(t, 3, -1), QString());
    EXPECT_EQ(Left(t, 2), QStringLiteral("He"));
    EXPECT_EQ(Right(t, 2), QStringLiteral("lo"));
    EXPECT_EQ(Left(t, -1), QString());
    EXPECT_EQ(Right(t, 10), t);
}

TEST(TextTest, FieldsCountFromOneAndIgnoreSeparatorCase)
{
    // A field number out of range gives an empty text, the same as a field that is empty. An empty
    // separator leaves the whole text as field 1.
    const std::tuple<const char *, const char *, int, const char *> cases[] = {
        {"a,b,c", ",", 1, "a"},     {"a,b,c", ",", 3, "c"},      {"a,b,c", ",", 4, ""},
        {"a,b,c", ",", 0, ""},      {"a,,c", ",", 2, ""},        {"oneXtwoxthree", "x", 3, "three"},
        {"a--b", "--", 2, "b"},     {"whole", "", 1, "whole"},   {"whole", "", 2, ""},
        {"", ",", 1, ""},
    };
    for (const auto &[text, sep, n, expected] : cases)
        EXPECT_EQ(NthField(QString::fromLatin1(text), QString::fromLatin1(sep), n), QString::fromLatin1(expected))
            << text << " " << sep << " " << n;
    // There is one field more than there are separators, so an empty text has one field and "a,"
    // has two.
    const std::tuple<const char *, const char *, int> counts[] = {
        {"a,b,c", ",", 3}, {"abc", ",", 1}, {"", ",", 1}, {"a,", ",", 2}, {"aXbxc", "x", 3}, {"a,b", "", 1},
    };
    for (const auto &[text, sep, expected] : counts)
        EXPECT_EQ(CountFields(QString::fromLatin1(text), QString::fromLatin1(sep)), expected) << text;
}

TEST(TextTest, ReplaceFirstOrAllIgnoringCase)
{
    // Only the first match changes, and case is ignored in finding it: "A" matches the leading
    // "a".
    EXPECT_EQ(Replace(QStringLiteral("a-A-a"), QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("x-A-a"));
    EXPECT_EQ(ReplaceAll(QStringLiteral("a-A-a"), QStringLiteral("a"), QStringLiteral("xy")), QStringLiteral("xy-xy-xy"));
    EXPECT_EQ(Replace(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
    // Inserted text is not searched again; otherwise replacing "a" by "aa" would never end.
    EXPECT_EQ(ReplaceAll(QStringLiteral("aaa"), QStringLiteral("a"), QStringLiteral("aa")), QStringLiteral("aaaaaa"));
    // "\r\n" counts as one line ending but "\n\r" as two, which leaves an empty line between d and
    // e.
    EXPECT_EQ(ReplaceLineEndings(QStringLiteral("a\r\nb\rc\nd\n\re"), QStringLiteral("|")),
              QStringLiteral("a|b|c|d||e"));
    EXPECT_EQ(ReplaceLineEndings(QStringLiteral("x\r\n"), EndOfLine()), QStringLiteral("x\n"));
}

TEST(TextTest, CaseAndTrimming)
{
    // The remaining letters of a word are lowered, and an apostrophe does not begin a new word:
    // "It's", not "It'S".
    EXPECT_EQ(Titlecase(QStringLiteral("hELLO wORLD, it's me")), QStringLiteral("Hello World, It's Me"));
    EXPECT_EQ(Uppercase(QStringLiteral("äb")), QStringLiteral("ÄB"));
    EXPECT_EQ(Trim(QStringLiteral(" \t a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(LTrim(QStringLiteral("  a ")), QStringLiteral("a "));
    EXPECT_EQ(RTrim(QStringLiteral("  a ")), QStringLiteral("  a"));
}

}  // namespace

// The percent scaling comes before the digits are written, so -1e307 becomes -1e309, beyond the
// range of a double. The result is then the bare word with its sign, without the pattern's percent
// sign. 1e306 scales to 1e308, which still fits and prints as a 1 with 308 zeros.
TEST(TextTest, PercentOfAHugeValueIsInfiniteNotReadPastItsDigits)
{
    // Times 100 these leave the doubles; under ASan the old reader overran.
    const FormatCase cases[] = {
        {1.7976931348623157e308, "0%", "INF"},
        {-1e307, "#%", "-INF"},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(Format(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected)) << c.value;
    // Still finite after the scaling: every digit printed.
    EXPECT_EQ(Format(1e306, QStringLiteral("0%")), QStringLiteral("1") + QString(308, QLatin1Char('0')) + QLatin1Char('%'));
}
