/*
 * Pins how the string helpers treat mixed line ends, where CR LF is one end and a lone CR or LF is
 * one each, and how Str and CR turn simple values into text.
 */
#include "core/helpers/MiscHelpers.h"
#include "core/helpers/StringHelpers.h"

#include <gtest/gtest.h>

TEST(StringHelpers, LineCountCountsEachKindOfLineEndOnce)
{
    // The count is the number of ends plus one, so empty text has one line. LF followed by CR is
    // no pair: "\n\r" holds two ends and gives three lines.
    const struct {
        QString text;
        qint64 lines;
    } cases[] = {
        {QStringLiteral("one\r\ntwo"), 2},
        {QStringLiteral("one\rtwo\nthree"), 3},
        {QStringLiteral("one\n"), 2},
        {QStringLiteral("one\r\n\r\n"), 3},
        {QStringLiteral("\n\r"), 3},
        {QStringLiteral("single"), 1},
        {QString(), 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringHelpers::LineCount(c.text), c.lines) << c.text.toStdString();
}

TEST(StringHelpers, ReplaceLineEndingsTurnsAPairIntoOneEnd)
{
    // "\n\r\r\n" reads as LF, CR and a CR LF pair, hence three marks.
    const struct {
        QString text, lineEnd, expected;
    } cases[] = {
        {QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("\n"), QStringLiteral("a\nb\nc\nd")},
        {QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("<br>"), QStringLiteral("a<br>b<br>c<br>d")},
        {QStringLiteral("\n\r\r\n"), QStringLiteral("|"), QStringLiteral("|||")},
        {QStringLiteral("no ends"), QStringLiteral("|"), QStringLiteral("no ends")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringHelpers::ReplaceLineEndings(c.text, c.lineEnd), c.expected) << c.text.toStdString();
    // Without a second argument the line end is LF.
    EXPECT_EQ(StringHelpers::ReplaceLineEndings(QStringLiteral("x\r\ny\rz")), QStringLiteral("x\ny\nz"));
}

TEST(StringHelpers, StrOfBooleansIsLowerCase)
{
    EXPECT_EQ(StringHelpers::Str(true), QStringLiteral("true"));
    EXPECT_EQ(StringHelpers::Str(false), QStringLiteral("false"));
    EXPECT_EQ(StringHelpers::Str(QStringLiteral("As Is")), QStringLiteral("As Is"));
    EXPECT_EQ(MiscHelpers::CR(), QString(QChar(13)));
}
