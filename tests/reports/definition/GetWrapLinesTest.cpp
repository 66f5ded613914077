/*
 * Pins down how text is broken into lines and how an overlong line is shortened, using a surface
 * whose fixed metrics make the widths easy to work out by hand. The unlimited and limited wrappers
 * differ in leading spaces, in blank lines and in how they measure a join, so their results cannot
 * be swapped.
 */
#include "platform/RecordingSurface.h"
#include "reports/definition/items/GetWrapLines.h"

#include <gtest/gtest.h>

using namespace DEZ_PrintKit;

namespace {

// Every character, the space included, 10 units wide; lines 10 high.
struct Fixed : RecordingSurface {
    Fixed() : RecordingSurface(10, 10) { SetFixedMetrics(true); }
};

struct WrapCase {
    const char *text;
    int width;
    QStringList lines;
};

TEST(GetWrapLinesTest, DesignerWrappingTableOfCases)
{
    // A first line that had to be wrapped starts with a space, and that space counts. At width 80,
    // " aaa bbb" would be exactly 80 wide and still breaks, so joined words must stay below the
    // width. A word too wide for the line is kept whole; after an earlier line it is preceded by
    // an empty one.
    const WrapCase cases[] = {
        {"hello world", 200, {"hello world"}},
        {"hello world", 100, {" hello", "world"}},
        {"aaa bbb cc", 80, {" aaa", "bbb cc"}},
        {"aaa bbb ccc ddd", 80, {" aaa", "bbb ccc", "ddd"}},
        {"abcdefghijkl", 100, {"abcdefghijkl"}},
        {"abcdefghijkl xy", 100, {"abcdefghijkl", "xy"}},
        {"ab\nabcdefghijkl", 100, {"ab", "", "abcdefghijkl"}},
        {"\n\nabc\n\n", 100, {"", "abc"}},
        {"\r\n\n\r", 100, {}},
        {"", 100, {}},
        {"a\r\nb\rc\nd", 100, {"a", "b", "c", "d"}},
        {"aaa  bbb", 200, {"aaa  bbb"}},
        {"ab cd", 0, {"ab", "cd"}},
        {"aaa bbb ccc", 75, {" aaa", "bbb ccc"}},
        {" x", 100, {" x"}},
    };
    Fixed g;
    for (const WrapCase &c : cases)
        EXPECT_EQ(GetWrapLines(g, QString::fromUtf8(c.text), c.width), c.lines) << c.text << " @" << c.width;
}

TEST(GetWrapLinesTest, LimitedVariantCountsNoJoiningSpaceAndStops)
{
    Fixed g;
    // Here " aaa" and "bbb" count as 40 + 30 = 70, which is within 75, although the joined line is
    // 80 wide. The unlimited wrapper counts the space and breaks the same text after " aaa".
    EXPECT_EQ(GetXWrapLines(g, QStringLiteral("aaa bbb ccc"), 75, 5), QStringList({" aaa bbb", "ccc"}));
    EXPECT_EQ(GetXWrapLines(g, QStringLiteral("x\ny\nz"), 100, 2), QStringList({" x", " y"}));
    EXPECT_EQ(GetXWrapLines(g, QStringLiteral("a\n\nb"), 100, 9), QStringList({" a", " ", " b"}));
    // A height turns into floor(height / line height) lines.
    EXPECT_EQ(GetWrapLines(g, QStringLiteral("a\nb\nc\nd"), 100, 25), QStringList({" a", " b"}));
    // A negative height means no limit and gives the lines without leading spaces, unlike the
    // limited call above.
    EXPECT_EQ(GetWrapLines(g, QStringLiteral("a\nb"), 100, -1), QStringList({"a", "b"}));
}

TEST(GetWrapLinesTest, ShorteningDropsWholeCodePointsFromTheStart)
{
    Fixed g;
    struct Case {
        QString line;
        double width;
        QString want;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one code point, two UTF-16 units
    // A width equal to the limit fits. Fixed metrics count UTF-16 units, so "x", the emoji and
    // "ab" measure 50; dropping "x" leaves 40, which fits into 41.
    const Case cases[] = {
        {QStringLiteral("abcdef"), 60, QStringLiteral("abcdef")},
        {QStringLiteral("abcdef"), 59, QStringLiteral("bcdef")},
        {QStringLiteral("abcdef"), 30, QStringLiteral("def")},
        {QStringLiteral("abcdef"), 5, QString()},
        {QString(), 5, QString()},
        {emoji + QStringLiteral("ab"), 20, QStringLiteral("ab")},
        {QStringLiteral("x") + emoji + QStringLiteral("ab"), 41, emoji + QStringLiteral("ab")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShortenFromStart(g, c.line, c.width), c.want) << c.line.toStdString() << " @" << c.width;
    // Never a lone surrogate.
    const QString cut = ShortenFromStart(g, emoji + emoji, 25);
    EXPECT_TRUE(cut.isEmpty() || !cut.front().isLowSurrogate());
}

}  // namespace
