// The bound that spares a growing text its measuring: never narrower than
// the text shaped, in any font the system has, and the height it answers the
// measured one to the bit.

#include "reports/model/TextFitBound.h"
#include "reports/model/TextLayout.h"

#include <QFontDatabase>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace QMR_Zadaru;

namespace {

TextLayout::Font FontOf(const QString &family, double size, bool bold = false, bool italic = false)
{
    TextLayout::Font font;
    font.Family = family;
    font.Size = size;
    font.Bold = bold;
    font.Italic = italic;
    return font;
}

// Texts that shaping treats unlike their characters alone: kerning pairs,
// ligatures, figures, quotes and accents, blanks and soft hyphens, and
// random strings of every printable Latin-1 character.
QStringList Corpus()
{
    QStringList texts = {
        QStringLiteral("AVAWAYAT To Ty Yo Vo We LT P. F, r. y. 'A' \"T\""),
        QStringLiteral("office affluent fjord ffi ffl fi fl ff"),
        QStringLiteral("1111 7/4 1,234.56 \u00BD \u00BC \u00BE 10\u00B0"),
        QStringLiteral("\u00ABquoted\u00BB \u00C6sop \u00C5ngstr\u00F6m na\u00EFve fa\u00E7ade \u00DF\u00FF"),
        QStringLiteral("  lead and trail  \u00A0 nbsp\u00A0\u00A0 soft\u00ADhyphen\u00AD"),
        QStringLiteral("review item 1234 with a longer note that needs a second line in the report"),
        QStringLiteral("WWWWWWWWWW MMMMMMMM @@@@ %%%%"),
        QStringLiteral("iiiiiiiiiiiiiiiiiiii ............ ||||"),
        QString(),
    };
    QRandomGenerator random(20261219);
    for (int i = 0; i < 120; ++i) {
        QString text;
        const int length = 1 + int(random.bounded(40));
        for (int c = 0; c < length; ++c) {
            const int code = int(random.bounded(0x20 + 0x5F + 0x60));
            text += QChar(code < 0x5F ? 0x20 + code : 0xA0 + (code - 0x5F) % 0x60);
        }
        texts.append(text);
    }
    return texts;
}

TEST(TextFitBoundTest, TheBoundIsNeverNarrowerThanTheTextShapedInAnyFont)
{
    const QStringList corpus = Corpus();
    int bounded = 0, usableFonts = 0;
    for (const QString &family : QFontDatabase::families()) {
        for (const double size : { 7.0, 8.0, 13.0, 30.0 }) {
            for (const bool bold : { false, true }) {
                const TextLayout::Font font = FontOf(family, size, bold, !bold && size == 13);
                if (!TextFitBound::Usable(font))
                    continue;
                ++usableFonts;
                for (const QString &text : corpus) {
                    const double bound = TextFitBound::Bound(font, text);
                    if (!std::isfinite(bound))
                        continue;
                    ++bounded;
                    EXPECT_LE(TextLayout::TextWidth(font, text), bound)
                        << family.toStdString() << " " << size << (bold ? " bold" : "") << ": \""
                        << text.toStdString() << "\"";
                }
            }
        }
    }
    // The fonts reports use most stand in for Arial and Helvetica.
    EXPECT_TRUE(TextFitBound::Usable(FontOf(QStringLiteral("Liberation Sans"), 8)));
    EXPECT_TRUE(TextFitBound::Usable(FontOf(QStringLiteral("Arial"), 10, true)));
    EXPECT_GT(usableFonts, 8);
    EXPECT_GT(bounded, 1000);
}

TEST(TextFitBoundTest, EveryPairOfCharactersStaysWithinItsBound)
{
    // Kerning acts on pairs: DejaVu Sans widens some of them.
    for (const QString &family : { QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Serif") }) {
        const TextLayout::Font font = FontOf(family, 9);
        ASSERT_TRUE(TextFitBound::Usable(font)) << family.toStdString();
        for (char16_t a = 0x20; a <= 0xFF; ++a) {
            if (a > 0x7E && a < 0xA0)
                continue;
            for (char16_t b = 0x20; b <= 0xFF; ++b) {
                if (b > 0x7E && b < 0xA0)
                    continue;
                const QString pair = QString(QChar(a)) + QChar(b);
                const double bound = TextFitBound::Bound(font, pair);
                if (std::isfinite(bound)) {
                    ASSERT_LE(TextLayout::TextWidth(font, pair), bound)
                        << family.toStdString() << " " << int(a) << " " << int(b);
                }
            }
        }
    }
}

TEST(TextFitBoundTest, ANoteOfPlainWordsIsBoundedCloseToItsWidth)
{
    // What spares a run the shaping of its notes: a bound near the width, so
    // that a note a little narrower than its box is known to fit. Counting
    // for every glyph the kerning that widens any, every advance rounded up
    // to a whole pixel, or the font's widest glyph for every glyph a
    // substitution may replace put it half as wide again, or twice.
    const QStringList notes = {
        QStringLiteral("review item 1234 with a longer note that needs a second line in the report"),
        QStringLiteral("Call with the design team about the release plan, then wrote the minutes"),
    };
    for (const QString &family : { QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans") }) {
        for (const double size : { 6.0, 8.0, 10.0 }) {
            const TextLayout::Font font = FontOf(family, size);
            ASSERT_TRUE(TextFitBound::Usable(font)) << family.toStdString();
            for (const QString &note : notes) {
                const double width = TextLayout::TextWidth(font, note);
                const double bound = TextFitBound::Bound(font, note);
                EXPECT_LE(bound, width * 1.1 + 2) << family.toStdString() << " " << size;
                EXPECT_TRUE(TextFitBound::OneLineHeight(font, width * 1.1 + 2, note).has_value())
                    << family.toStdString() << " " << size;
            }
        }
    }
}

TEST(TextFitBoundTest, AOneLineAnswerIsTheMeasuredHeightToTheBit)
{
    int answered = 0;
    for (const QString &family : { QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Serif") }) {
        for (const double size : { 6.5, 8.0, 12.0 }) {
            const TextLayout::Font font = FontOf(family, size);
            for (const QString &text : Corpus()) {
                const double bound = TextFitBound::Bound(font, text);
                if (!std::isfinite(bound))
                    continue;
                // At the bound exactly, a little wider, and far wider.
                for (const double width : { bound, bound + 0.5, bound * 3 + 100 }) {
                    const std::optional<double> height = TextFitBound::OneLineHeight(font, width, text);
                    ASSERT_TRUE(height.has_value()) << text.toStdString();
                    ++answered;
                    const auto measured = TextLayout::Layout(font, width, text);
                    EXPECT_EQ(measured->Lines.size(), 1) << text.toStdString();
                    EXPECT_EQ(*height, measured->Height()) << text.toStdString();
                    EXPECT_EQ(TextLayout::Height(font, width, text), measured->Height())
                        << text.toStdString();
                }
                // A hair narrower than the bound, measuring decides.
                if (bound > 0) {
                    EXPECT_FALSE(
                        TextFitBound::OneLineHeight(font, std::nextafter(bound, 0.0), text).has_value());
                }
            }
        }
    }
    EXPECT_GT(answered, 300);
}

TEST(TextFitBoundTest, TextsAndWidthsTheBoundDoesNotCoverAreLeftToMeasuring)
{
    const TextLayout::Font sans = FontOf(QStringLiteral("Liberation Sans"), 9);
    const QString longest(TextFitBound::kLongestText, QLatin1Char('i'));
    const struct {
        const char *name;
        QString text;
        double width;
    } cases[] = {
        { "a tab", QStringLiteral("a\tb"), 500 },
        { "a line feed", QStringLiteral("a\nb"), 500 },
        { "a carriage return", QStringLiteral("a\rb"), 500 },
        { "a delete control", QStringLiteral("a\u007Fb"), 500 },
        { "a C1 control", QStringLiteral("a\u0085b"), 500 },
        { "beyond Latin-1", QStringLiteral("caf\u00E9 \u0101"), 500 },
        { "Hebrew", QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), 500 },
        { "an emoji", QStringLiteral("ok \U0001F600"), 500 },
        { "a combining mark", QStringLiteral("e\u0301"), 500 },
        { "too long", longest + QLatin1Char('i'), 1e9 },
        { "NaN width", QStringLiteral("ab"), std::nan("") },
        { "negative width", QStringLiteral("ab"), -1 },
        { "infinite width", QStringLiteral("ab"), std::numeric_limits<double>::infinity() },
        { "too narrow", QStringLiteral("a longer text"), 10 },
    };
    for (const auto &c : cases)
        EXPECT_FALSE(TextFitBound::OneLineHeight(sans, c.width, c.text).has_value()) << c.name;
    EXPECT_TRUE(TextFitBound::OneLineHeight(sans, 1e9, longest).has_value());
    // A face without the characters falls back to another: not bounded.
    if (QFontDatabase::families().contains(QStringLiteral("FontAwesome"))) {
        const TextLayout::Font symbols = FontOf(QStringLiteral("FontAwesome"), 9);
        EXPECT_FALSE(TextFitBound::OneLineHeight(symbols, 1e6, QStringLiteral("abc")).has_value());
    }
}

TEST(TextFitBoundTest, ThreadsShareTheBoundsAndEachGetsItsFontsOwn)
{
    // More fonts than are kept, asked on four threads at once: each answer
    // is the one its font gives alone.
    std::vector<TextLayout::Font> fonts;
    for (int size = 6; size < 30; ++size)
        fonts.push_back(
            FontOf(size % 2 ? QStringLiteral("Liberation Sans") : QStringLiteral("DejaVu Serif"), size));
    const QString text = QStringLiteral("a note of some words");
    std::vector<double> expected;
    for (const TextLayout::Font &font : fonts)
        expected.push_back(TextFitBound::Bound(font, text));
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < fonts.size(); ++i) {
                    const size_t f = (i * 7 + size_t(t) * 5 + size_t(round)) % fonts.size();
                    if (TextFitBound::Bound(fonts[f], text) != expected[f])
                        ++wrong[size_t(t)];
                }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << t;
}

} // namespace
