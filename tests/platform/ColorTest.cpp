/*
 * Pins how Color converts to and from QColor, its stored text forms and an integer. Its fourth
 * component counts transparency, 0 being opaque, so it is turned round whenever a QColor is made
 * or read.
 */
#include "platform/Color.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorTest, AlphaIsTransparencyAtTheQtBoundary)
{
    const Color opaque(10, 20, 30, 0);
    EXPECT_EQ(opaque.ToQColor().alpha(), 255);
    const Color invisible(10, 20, 30, 255);
    EXPECT_EQ(invisible.ToQColor().alpha(), 0);
    const QColor q(1, 2, 3, 200);
    const Color c = Color::FromQColor(q);
    // 255 - 200 = 55, and the way back gives 200 again.
    EXPECT_EQ(c.Alpha(), 55);
    EXPECT_EQ(c.ToQColor(), q);
}

TEST(ColorTest, StoredTextFormsReadAndWrite)
{
    const Color c(0x12, 0xAB, 0xFF, 0x40);
    // The &c form puts the transparency 40 last, the &h form puts it first.
    EXPECT_EQ(c.ToCText(), QStringLiteral("&c12ABFF40"));
    EXPECT_EQ(c.ToHText(), QStringLiteral("&h4012ABFF"));
    EXPECT_EQ(c.ToHexText(), QStringLiteral("12ABFF"));

    const std::pair<const char *, Color> good[] = {
        {"&c12ABFF40", c},           {"&C12abff40", c},          {"&h4012ABFF", c},
        {"&H4012abff", c},           {"12ABFF", Color(0x12, 0xAB, 0xFF)},
        {"#12abff", Color(0x12, 0xAB, 0xFF)},                    {" &c000000 ", Color(0, 0, 0)},
        {"&hFF0000", Color(255, 0, 0)},
    };
    for (const auto &[text, expected] : good) {
        const std::optional<Color> parsed = Color::FromText(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
    // Seven digits, a non-hex digit, an unknown prefix and a colour name are refused, not partly
    // read.
    for (const char *bad : {"", "&c12", "&c12ABFF4", "12ABFG", "&x123456", "1234567", "&h", "red"})
        EXPECT_FALSE(Color::FromText(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_EQ(Color::FromText(c.ToCText()), c);
    EXPECT_EQ(Color::FromText(c.ToHText()), c);
    EXPECT_EQ(Color::FromInteger(c.ToInteger()), c);
}

}  // namespace
