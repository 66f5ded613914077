// Text layout and auto-height: where lines break, how high a text measures,
// and that the text item's box follows the measurement.

#include "ModelTestSupport.h"

#include "reports/model/RectItem.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextFitBound.h"
#include "reports/model/TextLayout.h"

#include <QFontDatabase>
#include <QRandomGenerator>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace QMR_Zadaru;

namespace {

// Liberation Sans stands in for Arial (metric-compatible).
TextLayout::Font Sans(double size = 13)
{
    TextLayout::Font font;
    font.Family = QStringLiteral("Liberation Sans");
    font.Size = size;
    return font;
}

double Width(const QString &text, const TextLayout::Font &font = Sans())
{
    return TextLayout::TextWidth(font, text);
}

TEST(TextLayoutTest, LinesBreakGreedilyAtSpacesAfterTheHardBreaks)
{
    const QString two = QStringLiteral("alpha beta");
    const double alphaBeta = Width(two);
    const double alpha = Width(QStringLiteral("alpha"));
    const struct {
        const char *name;
        QString text;
        double width;
        QStringList lines;
    } cases[] = {
        {"fits exactly", two, alphaBeta, {"alpha beta"}},
        {"a hair too narrow", two, alphaBeta - 0.01, {"alpha", "beta"}},
        {"one word per line", QStringLiteral("alpha beta gamma"), alpha, {"alpha", "beta", "gamma"}},
        {"LF", QStringLiteral("one\ntwo\nthree"), 1000, {"one", "two", "three"}},
        {"CR LF", QStringLiteral("one\r\ntwo\r\nthree"), 1000, {"one", "two", "three"}},
        {"CR", QStringLiteral("one\rtwo\rthree"), 1000, {"one", "two", "three"}},
        {"blank line kept", QStringLiteral("one\n\ntwo"), 1000, {"one", "", "two"}},
        {"lines trimmed", QStringLiteral("  alpha   beta"), alpha, {"alpha", "beta"}},
        // A word wider than the box stays on the first line instead of
        // leaving an empty one before it.
        {"wide first word", QStringLiteral("Extraordinarily wide"), alpha, {"Extraordinarily", "wide"}},
        {"wide word after spaces", QStringLiteral("  Extraordinarily"), alpha, {"Extraordinarily"}},
        {"wide middle word", QStringLiteral("a Extraordinarily b"), alpha, {"a", "Extraordinarily", "b"}},
        {"empty", QString(), 100, {""}},
        {"zero width", QStringLiteral("a b c"), 0, {"a", "b", "c"}},
    };
    for (const auto &c : cases) {
        const auto layout = TextLayout::Layout(Sans(), c.width, c.text);
        EXPECT_EQ(layout->Lines, c.lines) << c.name;
        ASSERT_EQ(layout->Widths.size(), layout->Lines.size()) << c.name;
        for (qsizetype i = 0; i < layout->Lines.size(); ++i)
            EXPECT_DOUBLE_EQ(layout->Widths[i], layout->Lines[i].isEmpty() ? 0 : Width(layout->Lines[i])) << c.name;
    }
}

TEST(TextLayoutTest, LongLinesBreakAsTheWordByWordRuleDoes)
{
    // The doubling search must give what adding one word at a time gives.
    QString text;
    for (int i = 0; i < 120; ++i)
        text += QStringLiteral("w%1%2 ").arg(i).arg(QString(i % 7, QLatin1Char('x')));
    const TextLayout::Font font = Sans(11);
    for (double width : {40.0, 97.5, 160.0, 333.0}) {
        QStringList expected;
        QStringList current;
        for (const QString &word : text.split(QLatin1Char(' '))) {
            current.append(word);
            if (Width(current.join(QLatin1Char(' ')), font) > width && !current.mid(0, current.size() - 1).join(QLatin1Char(' ')).trimmed().isEmpty()) {
                current.removeLast();
                expected.append(current.join(QLatin1Char(' ')).trimmed());
                current = QStringList{word};
            }
        }
        expected.append(current.join(QLatin1Char(' ')).trimmed());
        EXPECT_EQ(TextLayout::Layout(font, width, text)->Lines, expected) << width;
    }
}

TEST(TextLayoutTest, FontsArePixelSizedWithoutHinting)
{
    const struct {
        double size;
        int pixels;
    } sizes[] = {{13, 13},     {12.4, 12},      {12.5, 13}, {0.4, 1},           {0, 1},     {-4, 1},
                 {1e300, 1},   {std::nan(""), 1}, {1, 1},   {0.5, 1},           {0.99, 1},  {-0.0, 1},
                 {16384, 16384}, {16384.4, 16384}, {16384.5, 1}, {16385, 1}, {HUGE_VAL, 1}, {-HUGE_VAL, 1}};
    for (const auto &c : sizes) {
        EXPECT_EQ(TextLayout::PixelSize(c.size), c.pixels) << c.size;
        const QFont font = TextLayout::MakeFont(Sans(c.size));
        EXPECT_EQ(font.pixelSize(), c.pixels);
        EXPECT_EQ(font.hintingPreference(), QFont::PreferNoHinting);
    }
    const auto layout = TextLayout::Layout(Sans(20), 100, QStringLiteral("x"));
    const QImage device = TextLayout::MeasuringPicture();
    const QFontMetricsF fm(TextLayout::MakeFont(Sans(20)), &device);
    EXPECT_EQ(device.logicalDpiX(), 72);
    EXPECT_EQ(layout->LineHeight, fm.lineSpacing());
    EXPECT_EQ(layout->Ascent, fm.ascent());
    EXPECT_GT(layout->LineHeight, 20);
    EXPECT_LT(layout->LineHeight, 26);
}

TEST(TextLayoutTest, AutoHeightIsTheLinesPlusTwoAndNeverBelowTheStoredHeight)
{
    const double line = TextLayout::Layout(Sans(), 100, QStringLiteral("x"))->LineHeight;
    const struct {
        const char *name;
        QString text;
        double width, height;
        bool autoHeight;
        double expected;
    } cases[] = {
        {"stored height wins", QStringLiteral("short"), 200, 100, true, 100},
        {"measured wins", QStringLiteral("short"), 200, 10, true, line + 2},
        {"off: stored", QStringLiteral("one\ntwo\nthree"), 200, 10, false, 10},
        {"LF", QStringLiteral("one\ntwo\nthree"), 200, 10, true, 3 * line + 2},
        {"CR LF", QStringLiteral("one\r\ntwo\r\nthree"), 200, 10, true, 3 * line + 2},
        {"CR", QStringLiteral("one\rtwo\rthree"), 200, 10, true, 3 * line + 2},
        {"wraps at the width", QStringLiteral("alpha beta gamma"), Width(QStringLiteral("alpha")), 1, true,
         3 * line + 2},
    };
    for (const auto &c : cases) {
        auto style = std::make_shared<StyleSet>();
        style->SetTextFont(QStringLiteral("Liberation Sans"));
        TextItem item(c.text, 5, 6, c.width, c.height, style);
        item.SetAutoAdjustHeight(c.autoHeight);
        item.oBackgroundRect = std::make_shared<RectItem>(5, 6, c.width, 1);
        const QMR_Zadaru::Rect r = item.Bounds();
        EXPECT_DOUBLE_EQ(r.Height(), c.expected) << c.name;
        EXPECT_EQ(r.Left(), 5);
        EXPECT_EQ(r.Top(), 6);
        EXPECT_EQ(item.Height(), c.height) << c.name;
        EXPECT_EQ(item.Value(QStringLiteral("height")).DoubleValue(), c.height);
        // The background follows every measurement, and only those.
        EXPECT_DOUBLE_EQ(item.oBackgroundRect->Height(), c.autoHeight ? c.expected : 1) << c.name;
    }
}

TEST(TextLayoutTest, TheOwnStyleAloneSetsTheMeasuringFont)
{
    // No text keys: Arial 13, as a hidden text holding only a colour does.
    TextItem plain(QStringLiteral("x"), 0, 0, 100, 0);
    plain.SetAutoAdjustHeight(true);
    plain.Style()->SetTextColor(Color(0, 0, 0, 255));
    const auto arial13 = TextLayout::Layout(TextLayout::Font(), 100, QStringLiteral("x"));
    EXPECT_DOUBLE_EQ(plain.Bounds().Height(), arial13->LineHeight + 2);
    EXPECT_EQ(plain.OwnFont().Family, QStringLiteral("Arial"));
    EXPECT_EQ(plain.OwnFont().Size, 13);

    // A size below 1 measures at 1.
    const auto size1 = TextLayout::Layout(Sans(1), 100, QStringLiteral("x"));
    for (double size : {0.0, -4.0, 0.4, 1e300}) {
        TextItem item(QStringLiteral("x"), 0, 0, 100, 0);
        item.Style()->SetTextFont(QStringLiteral("Liberation Sans"));
        item.Style()->SetTextSize(size);
        item.SetAutoAdjustHeight(true);
        EXPECT_DOUBLE_EQ(item.Bounds().Height(), size1->LineHeight + 2) << size;
    }
    // Bold text is wider: the flags reach the measurement.
    TextLayout::Font bold = Sans();
    bold.Bold = true;
    EXPECT_GT(Width(QStringLiteral("Wide Words Here"), bold), Width(QStringLiteral("Wide Words Here")));
    // A value of the wrong kind leaves the default.
    auto odd = std::make_shared<StyleSet>();
    odd->SetValue(QStringLiteral("TextBold"), Color(1, 2, 3));
    odd->SetValue(QStringLiteral("TextSize"), QStringLiteral("9pt"));
    const TextLayout::Font resolved = TextLayout::Resolve(odd, nullptr);
    EXPECT_FALSE(resolved.Bold);
    EXPECT_EQ(resolved.Size, 9);
}

// Texts sharing a style set, measured one after another on one thread: each
// is measured in the font its own set holds at that moment, whether the set
// was changed after a measure or the item was given another set made
// earlier.
TEST(TextLayoutTest, AGrowingTextIsMeasuredInItsSetsFontAsItStandsNow)
{
    const QString words = QStringLiteral("Several words that wrap once the font grows large enough");
    const auto heightIn = [&](double size) {
        return TextLayout::Layout(Sans(size), 120, words)->Height() + 2;
    };
    ASSERT_LT(heightIn(8), heightIn(20));
    const auto style = [](double size) {
        auto set = std::make_shared<StyleSet>();
        set->SetTextFont(QStringLiteral("Liberation Sans"));
        set->SetTextSize(size);
        return set;
    };
    const StyleSetRef shared = style(8);
    const StyleSetRef large = style(20);  // made before any measure
    TextItem first(words, 0, 0, 120, 0, shared);
    TextItem second(words, 0, 0, 120, 0, shared);
    TextItem other(words, 0, 0, 120, 0, large);
    for (TextItem *item : {&first, &second, &other})
        item->SetAutoAdjustHeight(true);

    EXPECT_DOUBLE_EQ(first.Bounds().Height(), heightIn(8));
    EXPECT_DOUBLE_EQ(other.Bounds().Height(), heightIn(20));
    EXPECT_DOUBLE_EQ(second.Bounds().Height(), heightIn(8));
    // The shared set changed after the measures.
    shared->SetTextSize(20);
    EXPECT_DOUBLE_EQ(first.Bounds().Height(), heightIn(20));
    EXPECT_DOUBLE_EQ(second.Bounds().Height(), heightIn(20));
    shared->SetTextSize(8);
    EXPECT_DOUBLE_EQ(first.Bounds().Height(), heightIn(8));
    // Another set, made before the measures, changing nothing as it is given.
    first.SetStyle(large);
    EXPECT_DOUBLE_EQ(first.Bounds().Height(), heightIn(20));
    EXPECT_EQ(first.OwnFont().Size, 20);
    EXPECT_DOUBLE_EQ(second.Bounds().Height(), heightIn(8));
    EXPECT_EQ(second.OwnFont().Size, 8);
}

// A growing text asked for its box again and again answers what a text
// made afresh in its state measures, after each change of what its height
// depends on: its width, its least height, its text, its style set changed
// in place or another set given (one made before the measures, changing
// nothing as it is given). Its background follows every answer.
TEST(TextLayoutTest, AGrowingTextAskedAgainMeasuresAsATextMadeInItsStateNow)
{
    const QString words = QStringLiteral("Several words that wrap into more lines the narrower the box");
    const auto style = [](double size) {
        auto set = std::make_shared<StyleSet>();
        set->SetTextFont(QStringLiteral("Liberation Sans"));
        set->SetTextSize(size);
        return set;
    };
    const StyleSetRef own = style(9);
    const StyleSetRef large = style(18);
    TextItem item(words, 0, 0, 160, 10, own);
    item.SetAutoAdjustHeight(true);
    item.SetWrapLines(true);
    auto background = std::make_shared<RectItem>(0, 0, 160, 0);
    item.oBackgroundRect = background;

    const auto fresh = [&] {
        TextItem made(item.Text(), 0, 0, item.Width(), item.Height(), item.Style());
        made.SetAutoAdjustHeight(true);
        return made.Bounds().Height();
    };
    const struct {
        const char *change;
        std::function<void()> apply;
    } changes[] = {
        {"as made", [] {}},
        {"narrower", [&] { item.SetWidth(70); }},
        {"wider", [&] { item.SetWidth(400); }},
        {"narrower again", [&] { item.SetWidth(70); }},
        {"taller least height", [&] { item.SetHeight(300); }},
        {"lower least height", [&] { item.SetHeight(4); }},
        {"shorter text", [&] { item.SetText(QStringLiteral("Few")); }},
        {"longer text", [&] { item.SetText(words + QLatin1Char(' ') + words); }},
        {"set grows in place", [&] { own->SetTextSize(20); }},
        {"set shrinks in place", [&] { own->SetTextSize(7); }},
        {"another set", [&] { item.SetStyle(large); }},
        {"the first set again", [&] { item.SetStyle(own); }},
    };
    double last = -1;
    int differing = 0;
    for (const auto &c : changes) {
        c.apply();
        SCOPED_TRACE(c.change);
        const double expected = fresh();
        differing += expected != last;
        last = expected;
        EXPECT_DOUBLE_EQ(item.Bounds().Height(), expected);
        background->SetHeight(1);
        EXPECT_DOUBLE_EQ(item.Bounds().Height(), expected);
        EXPECT_DOUBLE_EQ(background->Height(), expected);
    }
    // Each change but the way back to a state before changed the answer.
    EXPECT_GE(differing, 10);
}

TEST(TextLayoutTest, TheMeasuringPictureIsMadeAtFirstNeedAndNeverCopied)
{
    TextItem item(QStringLiteral("x"), 0, 0, 50, 0);
    EXPECT_EQ(item.picString().width(), 1);
    EXPECT_EQ(item.picString().height(), 1);
    EXPECT_EQ(item.picString().logicalDpiX(), 72);
    const qint64 key = item.picString().cacheKey();
    EXPECT_EQ(item.picString().cacheKey(), key);
    item.SetPicString(QImage());
    item.SetAutoAdjustHeight(true);
    EXPECT_GT(item.Bounds().Height(), 2);
    EXPECT_FALSE(item.picString().isNull());
    const auto copy = std::static_pointer_cast<TextItem>(item.Clone());
    EXPECT_NE(copy->picString().cacheKey(), item.picString().cacheKey());
}

TEST(TextLayoutTest, TheCacheGivesTheSameLinesAndStaysBounded)
{
    const auto first = TextLayout::Layout(Sans(), 77, QStringLiteral("cached words here"));
    const auto again = TextLayout::Layout(Sans(), 77, QStringLiteral("cached words here"));
    EXPECT_EQ(first, again);
    EXPECT_NE(TextLayout::Layout(Sans(), 78, QStringLiteral("cached words here")), first);
    TextLayout::Font italic = Sans();
    italic.Italic = true;
    EXPECT_NE(TextLayout::Layout(italic, 77, QStringLiteral("cached words here")), first);
    for (int i = 0; i < 3 * TextLayout::kCacheCapacity; ++i) {
        TextLayout::Layout(Sans(), 50, QString::number(i));
        // A layout in use survives however many others pass through.
        if (i % 1000 == 0) {
            EXPECT_EQ(TextLayout::Layout(Sans(), 77, QStringLiteral("cached words here")), first);
        }
    }
    EXPECT_LE(TextLayout::CachedCount(), 2 * TextLayout::kCacheCapacity);
    EXPECT_GE(TextLayout::CachedCount(), TextLayout::kCacheCapacity);
    // Long texts are not kept.
    const QString longText(TextLayout::kCachedTextLength + 1, QLatin1Char('a'));
    EXPECT_NE(TextLayout::Layout(Sans(), 50, longText), TextLayout::Layout(Sans(), 50, longText));
    // Cleared, the cache measures afresh, to the same lines.
    TextLayout::ClearCache();
    EXPECT_EQ(TextLayout::CachedCount(), 0);
    const auto fresh = TextLayout::Layout(Sans(), 77, QStringLiteral("cached words here"));
    EXPECT_NE(fresh, first);
    EXPECT_EQ(fresh->Lines, first->Lines);
    EXPECT_EQ(TextLayout::CachedCount(), 1);
}

// The texts of a 200-page report fit: a document's growing texts, measured
// while its pages are laid out, are all still kept when its pages are drawn.
TEST(TextLayoutTest, TenThousandTextsAreAllStillKept)
{
    TextLayout::ClearCache();
    std::vector<std::shared_ptr<const TextLayout::Result>> first;
    for (int i = 0; i < 10000; ++i)
        first.push_back(TextLayout::Layout(Sans(), 60, QStringLiteral("entry %1 of a report").arg(i)));
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(TextLayout::Layout(Sans(), 60, QStringLiteral("entry %1 of a report").arg(i)), first[size_t(i)])
            << i;
}

// A layout as measured afresh: what any kept answer must equal.
void ExpectMeasuredAfresh(const std::shared_ptr<const TextLayout::Result> &kept, const TextLayout::Font &font,
                          double width, const QString &text)
{
    TextLayout::ClearCache();
    const auto fresh = TextLayout::Layout(font, width, text);
    EXPECT_EQ(kept->Lines, fresh->Lines);
    EXPECT_EQ(kept->Widths, fresh->Widths);
    EXPECT_EQ(kept->LineHeight, fresh->LineHeight);
    EXPECT_EQ(kept->Ascent, fresh->Ascent);
    EXPECT_EQ(kept->PixelSize, fresh->PixelSize);
}

// A later run asks for its texts in its earlier order; where one of them
// differs in any part of what it is measured by, it gets its own layout,
// never the one that stood at its place before.
TEST(TextLayoutTest, ATextAskedWhereAnotherStoodBeforeGetsItsOwnLayout)
{
    const QString before = QStringLiteral("the text before");
    const QString base = QStringLiteral("alpha beta gamma delta");
    const QString after = QStringLiteral("the text after");
    const double width = 60;
    struct Case {
        const char *name;
        std::function<void(TextLayout::Font &, double &, QString &)> change;
    };
    const std::vector<Case> cases{
        {"last letter", [](TextLayout::Font &, double &, QString &t) { t[t.size() - 1] = QLatin1Char('s'); }},
        {"first letter", [](TextLayout::Font &, double &, QString &t) { t[0] = QLatin1Char('A'); }},
        {"one letter more", [](TextLayout::Font &, double &, QString &t) { t += QLatin1Char('s'); }},
        {"its first word over the same characters",
         [&](TextLayout::Font &, double &, QString &t) { t = QString::fromRawData(base.constData(), 5); }},
        {"empty", [](TextLayout::Font &, double &, QString &t) { t.clear(); }},
        {"wider", [](TextLayout::Font &, double &w, QString &) { w = 200; }},
        {"narrower by the least step", [](TextLayout::Font &, double &w, QString &) { w = std::nextafter(w, 0.0); }},
        {"no width", [](TextLayout::Font &, double &w, QString &) { w = std::nan(""); }},
        {"larger", [](TextLayout::Font &f, double &, QString &) { f.Size = 20; }},
        {"one pixel larger", [](TextLayout::Font &f, double &, QString &) { f.Size = 14; }},
        {"bold", [](TextLayout::Font &f, double &, QString &) { f.Bold = true; }},
        {"italic", [](TextLayout::Font &f, double &, QString &) { f.Italic = true; }},
        {"underlined", [](TextLayout::Font &f, double &, QString &) { f.Underline = true; }},
        {"another family of the same length",
         [](TextLayout::Font &f, double &, QString &) { f.Family = QStringLiteral("Liberation Mono"); }},
        {"another family",
         [](TextLayout::Font &f, double &, QString &) { f.Family = QStringLiteral("Liberation Serif"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextLayout::ClearCache();
        const auto beforeLayout = TextLayout::Layout(Sans(), width, before);
        const auto earlier = TextLayout::Layout(Sans(), width, base);
        const auto afterLayout = TextLayout::Layout(Sans(), width, after);
        // The same order again, the same texts (copies): the kept layouts.
        EXPECT_EQ(TextLayout::Layout(Sans(), width, QString(before.constData(), before.size())), beforeLayout);
        EXPECT_EQ(TextLayout::Layout(Sans(), width, QString(base.constData(), base.size())), earlier);
        EXPECT_EQ(TextLayout::Layout(Sans(), width, QString(after.constData(), after.size())), afterLayout);
        // Then once more, with the text in the middle changed.
        TextLayout::Font font = Sans();
        double changedWidth = width;
        QString text = base;
        c.change(font, changedWidth, text);
        EXPECT_EQ(TextLayout::Layout(Sans(), width, before), beforeLayout);
        const auto later = TextLayout::Layout(font, changedWidth, text);
        EXPECT_NE(later, earlier);
        EXPECT_EQ(TextLayout::Layout(Sans(), width, after), afterLayout);
        // And the one kept before is still there for its own text.
        EXPECT_EQ(TextLayout::Layout(Sans(), width, before), beforeLayout);
        EXPECT_EQ(TextLayout::Layout(Sans(), width, base), earlier);
        ExpectMeasuredAfresh(later, font, changedWidth, text);
    }
}

// The height alone is the layout's height, asked first or after the layout,
// found by the order of asking or by its text, for texts of one line or
// many, kept or too long to keep.
TEST(TextLayoutTest, TheHeightAloneIsTheLayoutsHeight)
{
    const QString longText = QStringLiteral("word ").repeated(int(TextLayout::kCachedTextLength / 5 + 1));
    const std::vector<QString> texts{QStringLiteral("one line"),
                                     QStringLiteral("a text of several words that wraps in a narrow box"),
                                     QStringLiteral("hard\nbreaks\r\nhere"),
                                     QString(),
                                     longText};
    TextLayout::Font bold = Sans(17);
    bold.Bold = true;
    for (const bool layoutFirst : {false, true}) {
        TextLayout::ClearCache();
        for (int pass = 0; pass < 3; ++pass) {
            for (const TextLayout::Font &font : {Sans(), bold}) {
                for (const QString &text : texts) {
                    for (const double width : {40.0, 400.0}) {
                        SCOPED_TRACE(testing::Message() << "pass " << pass << " first " << layoutFirst << " size "
                                                        << font.Size << " width " << width << " text "
                                                        << text.left(30).toStdString());
                        // A copy of the text: a kept key is compared by its
                        // characters.
                        const QString copy(text.constData(), text.size());
                        double height;
                        std::shared_ptr<const TextLayout::Result> layout;
                        if (layoutFirst) {
                            layout = TextLayout::Layout(font, width, text);
                            height = TextLayout::Height(font, width, copy);
                        } else {
                            height = TextLayout::Height(font, width, copy);
                            layout = TextLayout::Layout(font, width, text);
                        }
                        EXPECT_EQ(height, layout->Height());
                        EXPECT_GT(height, 0);
                    }
                }
            }
        }
    }
    // Several lines measure higher than one.
    EXPECT_GT(TextLayout::Height(Sans(), 40, texts[1]), 2 * TextLayout::Height(Sans(), 40, texts[0]));
}

// Each thread follows its own order of asking. The entry a thread asked for
// last may be dropped with the whole cache by another thread (a window
// closing, or others' texts filling two generations) and its memory reused
// by new entries: the thread's next ask must neither read it nor take
// another text's answer, whatever now stands there.
TEST(TextLayoutTest, AnEntryDroppedByAnotherThreadIsNeverFollowed)
{
    const std::vector<QString> texts{QStringLiteral("first of the run"), QStringLiteral("second of the run"),
                                     QStringLiteral("third of the run, longer, wrapping")};
    std::vector<double> expected;
    for (const QString &text : texts) {
        TextLayout::ClearCache();
        expected.push_back(TextLayout::Layout(Sans(), 60, text)->Height());
    }
    for (const int dropping : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "dropped by " << (dropping == 0   ? "clearing"
                                                             : dropping == 1 ? "two generations"
                                                                             : "clearing, then others"));
        TextLayout::ClearCache();
        // Two runs in this order: the second follows the first's order.
        for (int run = 0; run < 2; ++run)
            for (size_t i = 0; i < texts.size(); ++i)
                EXPECT_EQ(TextLayout::Height(Sans(), 60, texts[i]), expected[i]);
        // This thread stands on the last text. Another drops every entry.
        std::thread other([&] {
            if (dropping != 1)
                TextLayout::ClearCache();
            if (dropping != 0) {
                // As many new entries as two generations hold, of other
                // texts (asked in the same order, each after the other).
                for (int i = 0; i < 2 * TextLayout::kCacheCapacity; ++i)
                    TextLayout::Layout(Sans(), 60, QStringLiteral("other %1").arg(i));
            }
        });
        other.join();
        // The order of this thread's texts again, each right.
        for (int run = 0; run < 2; ++run)
            for (size_t i = 0; i < texts.size(); ++i) {
                EXPECT_EQ(TextLayout::Height(Sans(), 60, texts[i]), expected[i]) << "run " << run << " text " << i;
                EXPECT_EQ(TextLayout::Layout(Sans(), 60, texts[i])->Height(), expected[i]);
            }
    }
}

// Threads asking for the same texts at once, in orders of their own, while
// one more clears the cache now and then: every answer is its own text's.
TEST(TextLayoutTest, ThreadsAskingAtOnceGetTheirOwnTextsAnswers)
{
    TextLayout::ClearCache();
    std::vector<QString> texts;
    std::vector<double> expected;
    for (int i = 0; i < 200; ++i) {
        texts.push_back(i % 3 == 0 ? QStringLiteral("entry %1 with words enough to wrap twice in the box").arg(i)
                                   : QStringLiteral("entry %1").arg(i));
        expected.push_back(TextLayout::Layout(Sans(), 90, texts.back())->Height());
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t k = 0; k < texts.size(); ++k) {
                    // Forwards, backwards and in strides: orders that differ.
                    const size_t i = t == 0 ? k : t == 1 ? texts.size() - 1 - k : (k * 7) % texts.size();
                    const double height = round % 2 == 0 ? TextLayout::Height(Sans(), 90, texts[i])
                                                         : TextLayout::Layout(Sans(), 90, texts[i])->Height();
                    if (height != expected[i])
                        ++wrong;
                }
        });
    threads.emplace_back([] {
        for (int i = 0; i < 20; ++i) {
            TextLayout::ClearCache();
            if (i % 3 == 0)
                TextLayout::ForgetKeptHeights();
        }
    });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A layout found by the order of asking is as much in use as one found by
// its text: however many others pass through between the asks, it is kept.
TEST(TextLayoutTest, ALayoutFoundByTheOrderOfAskingIsKeptAsInUse)
{
    TextLayout::ClearCache();
    const QString first = QStringLiteral("asked first");
    const QString second = QStringLiteral("asked second");
    const auto firstLayout = TextLayout::Layout(Sans(), 77, first);
    const auto secondLayout = TextLayout::Layout(Sans(), 77, second);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < TextLayout::kCacheCapacity; ++i)
            TextLayout::Layout(Sans(), 50, QString::number(round * TextLayout::kCacheCapacity + i));
        EXPECT_EQ(TextLayout::Layout(Sans(), 77, first), firstLayout);
        EXPECT_EQ(TextLayout::Layout(Sans(), 77, second), secondLayout);
    }
    EXPECT_LE(TextLayout::CachedCount(), 2 * TextLayout::kCacheCapacity);
}

// The layout as it was first written, with no kept widths: each candidate
// line measured whole by the font metrics, each line measured again. Every
// layout must give its lines and widths bit for bit.
namespace reference {

void BreakLine(const QString &line, double limit, const QFontMetricsF &fm, TextLayout::Result &out)
{
    const auto width = [&](const QString &t) { return fm.horizontalAdvance(t); };
    const auto fits = [&](double w) { return !(w > limit); };
    const double whole = width(line);
    if (fits(whole)) {
        const QString trimmed = line.trimmed();
        out.Lines.append(trimmed);
        out.Widths.append(trimmed.size() == line.size() ? whole : width(trimmed));
        return;
    }
    QList<qsizetype> starts, ends;
    qsizetype from = 0;
    for (;;) {
        const qsizetype space = line.indexOf(QLatin1Char(' '), from);
        starts.append(from);
        ends.append(space < 0 ? line.size() : space);
        if (space < 0)
            break;
        from = space + 1;
    }
    const int n = int(starts.size());
    int i = 0;
    while (i < n) {
        const auto span = [&](int last) { return line.mid(starts[i], ends[last] - starts[i]); };
        const auto spanFits = [&](int last) { return fits(width(span(last))); };
        int first = i;
        while (first < n - 1 && QStringView(line).mid(starts[first], ends[first] - starts[first]).trimmed().isEmpty())
            ++first;
        int end = first;
        if (first < n - 1 && spanFits(first)) {
            int lo = first, hi = -1, step = 1;
            for (;;) {
                const int probe = std::min(lo + step, n - 1);
                if (!spanFits(probe)) {
                    hi = probe;
                    break;
                }
                lo = probe;
                if (probe == n - 1)
                    break;
                step *= 2;
            }
            if (hi >= 0)
                while (hi - lo > 1) {
                    const int mid = lo + (hi - lo) / 2;
                    (spanFits(mid) ? lo : hi) = mid;
                }
            end = lo;
        }
        const QString text = span(end).trimmed();
        out.Lines.append(text);
        out.Widths.append(text.isEmpty() ? 0.0 : width(text));
        i = end + 1;
    }
}

TextLayout::Result Layout(const TextLayout::Font &font, double width, const QString &text)
{
    const QImage device = TextLayout::MeasuringPicture();
    const QFontMetricsF fm(TextLayout::MakeFont(font), const_cast<QImage *>(&device));
    TextLayout::Result result;
    result.LineHeight = fm.lineSpacing();
    result.Ascent = fm.ascent();
    result.PixelSize = TextLayout::PixelSize(font.Size);
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : normal.split(QLatin1Char('\n')))
        BreakLine(line, width, fm, result);
    return result;
}

}  // namespace reference

// A corpus of texts (Latin, accents, ligatures and kerning pairs, blanks of
// every kind, other scripts and directions, combining marks, emoji,
// controls, long lines) in several fonts, sizes and widths: every layout and
// height is the reference's, bit for bit, measured afresh, kept, and after the
// layouts were dropped.
TEST(TextLayoutTest, ACorpusLaysOutBitForBitAsTheFirstRuleMeasured)
{
    const QStringList pieces{
        QStringLiteral("review"),  QStringLiteral("item"),     QStringLiteral("123"),      QStringLiteral("office"),
        QStringLiteral("ffl"),     QStringLiteral("fi"),       QStringLiteral("AV"),       QStringLiteral("To"),
        QStringLiteral("WAVE"),    QStringLiteral("Yo,"),      QStringLiteral("\u00e9l\u00e8ve"),
        QStringLiteral("na\u0308ive"), QStringLiteral("e\u0301\u0327"), QStringLiteral("\u05e9\u05dc\u05d5\u05dd"),
        QStringLiteral("\u0645\u0631\u062d\u0628\u0627"), QStringLiteral("\u4e2d\u6587"),
        QStringLiteral("\U0001F600"), QStringLiteral("\U0001F468\u200D\U0001F469"), QStringLiteral("\t"),
        QStringLiteral("a\tb"),    QStringLiteral("\u00a0"),   QStringLiteral("\u2003"),   QStringLiteral("\u0001"),
        QStringLiteral("\u200b"),  QStringLiteral("\u2028"),   QStringLiteral("x\u0300"),  QStringLiteral("Extraordinarily"),
        QStringLiteral("w"),       QStringLiteral("\u202e"),   QStringLiteral("1,234.50"), QStringLiteral("-"),
        QStringLiteral(""),
    };
    QRandomGenerator random(7);
    std::vector<QString> texts{QString(), QStringLiteral(" "), QStringLiteral("  "),
                               QStringLiteral("review item 123 with a longer note that needs a second line in the report"),
                               QStringLiteral("one\ntwo\r\nthree\rfour"), QStringLiteral("x ").repeated(300)};
    for (int t = 0; t < 400; ++t) {
        QString text;
        const int words = 1 + int(random.bounded(t % 10 == 0 ? 60 : 12));
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                text += random.bounded(8) == 0 ? QStringLiteral("  ") : random.bounded(20) == 0 ? QStringLiteral("\n")
                                                                                                 : QStringLiteral(" ");
            text += pieces[int(random.bounded(pieces.size()))];
        }
        if (random.bounded(6) == 0)
            text = QLatin1Char(' ') + text;
        if (random.bounded(6) == 0)
            text += QLatin1Char(' ');
        texts.push_back(text);
    }
    std::vector<TextLayout::Font> fonts;
    for (const double size : {7.0, 8.0, 10.0, 13.0}) {
        TextLayout::Font f = Sans(size);
        fonts.push_back(f);
        f.Bold = true;
        fonts.push_back(f);
    }
    TextLayout::Font italic = Sans(9);
    italic.Italic = true;
    fonts.push_back(italic);
    TextLayout::Font serif = Sans(11);
    serif.Family = QStringLiteral("Liberation Serif");
    fonts.push_back(serif);
    TextLayout::Font dejavu = Sans(9);
    dejavu.Family = QStringLiteral("DejaVu Sans");
    fonts.push_back(dejavu);
    TextLayout::ForgetKeptHeights();
    for (int pass = 0; pass < 3; ++pass) {
        // The first pass measures, the second finds what it kept, the third
        // finds the kept heights after the layouts were dropped.
        if (pass == 2)
            TextLayout::ClearCache();
        int compared = 0;
        for (const TextLayout::Font &font : fonts) {
            for (const double width : {20.0, 55.5, 270.0, 1000.0}) {
                for (size_t t = 0; t < texts.size(); ++t) {
                    if ((t + size_t(width)) % 3 != 0 && t > 5)
                        continue;
                    const QString &text = texts[t];
                    const TextLayout::Result expected = reference::Layout(font, width, text);
                    const double height = TextLayout::Height(font, width, text);
                    ASSERT_EQ(height, expected.Height()) << "pass " << pass << " text " << t << " size " << font.Size;
                    if (pass == 2)
                        continue;
                    const auto layout = TextLayout::Layout(font, width, text);
                    ASSERT_EQ(layout->Lines, expected.Lines) << "text " << t << " width " << width;
                    ASSERT_EQ(layout->Widths, expected.Widths) << "text " << t << " width " << width;
                    ASSERT_EQ(layout->LineHeight, expected.LineHeight);
                    ASSERT_EQ(layout->Ascent, expected.Ascent);
                    ASSERT_EQ(layout->PixelSize, expected.PixelSize);
                    ++compared;
                }
            }
        }
        if (pass < 2) {
            EXPECT_GT(compared, 2000);
        }
    }
}

// The heights a run asked for outlive the window's forgetting (the layouts
// dropped): a run in a window opened again finds them, each its own text's,
// as measured afresh, and keeps one record per key however often it asks.
TEST(TextLayoutTest, KeptHeightsOutliveTheLayoutsAndAreEachKeysOwn)
{
    TextLayout::ForgetKeptHeights();
    TextLayout::ClearCache();
    const double width = 60;
    const QString base = QStringLiteral("alpha beta gamma delta");
    struct Case {
        const char *name;
        std::function<void(TextLayout::Font &, double &, QString &)> change;
    };
    const std::vector<Case> cases{
        {"as it is", [](TextLayout::Font &, double &, QString &) {}},
        {"last letter", [](TextLayout::Font &, double &, QString &t) { t[t.size() - 1] = QLatin1Char('s'); }},
        {"first letter", [](TextLayout::Font &, double &, QString &t) { t[0] = QLatin1Char('A'); }},
        {"one letter more", [](TextLayout::Font &, double &, QString &t) { t += QLatin1Char('s'); }},
        {"one letter less", [](TextLayout::Font &, double &, QString &t) { t.chop(1); }},
        {"its first word", [&](TextLayout::Font &, double &, QString &t) { t = base.left(5); }},
        {"empty", [](TextLayout::Font &, double &, QString &t) { t.clear(); }},
        // The same low bytes, one character beyond Latin-1.
        {"beyond Latin-1", [](TextLayout::Font &, double &, QString &t) { t[0] = QChar(0x0161); }},
        {"all beyond Latin-1", [](TextLayout::Font &, double &, QString &t) { t = QString(t.size(), QChar(0x0161)); }},
        {"wider", [](TextLayout::Font &, double &w, QString &) { w = 200; }},
        {"narrower by the least step", [](TextLayout::Font &, double &w, QString &) { w = std::nextafter(w, 0.0); }},
        {"no width", [](TextLayout::Font &, double &w, QString &) { w = std::nan(""); }},
        {"larger", [](TextLayout::Font &f, double &, QString &) { f.Size = 20; }},
        {"one pixel larger", [](TextLayout::Font &f, double &, QString &) { f.Size = 14; }},
        {"a size of the same pixels", [](TextLayout::Font &f, double &, QString &) { f.Size = 13.2; }},
        {"bold", [](TextLayout::Font &f, double &, QString &) { f.Bold = true; }},
        {"italic", [](TextLayout::Font &f, double &, QString &) { f.Italic = true; }},
        {"underlined", [](TextLayout::Font &f, double &, QString &) { f.Underline = true; }},
        {"another family of the same length",
         [](TextLayout::Font &f, double &, QString &) { f.Family = QStringLiteral("Liberation Mono"); }},
        {"another family",
         [](TextLayout::Font &f, double &, QString &) { f.Family = QStringLiteral("Liberation Serif"); }},
    };
    struct Key {
        TextLayout::Font font;
        double width;
        QString text;
        double height;
    };
    std::vector<Key> keys;
    for (const Case &c : cases) {
        Key k{Sans(), width, base, 0};
        c.change(k.font, k.width, k.text);
        k.height = TextLayout::Layout(k.font, k.width, k.text)->Height();
        keys.push_back(k);
    }
    TextLayout::ClearCache();
    // Asked in order: the first time each is measured and kept (a size that
    // rounds to the same pixels is the same key). A text shown to fit its
    // line without measuring is not kept.
    int expectedCount = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Key &k = keys[i];
        EXPECT_EQ(TextLayout::Height(k.font, k.width, k.text), k.height);
        if (std::string(cases[i].name) != "a size of the same pixels" &&
            !TextFitBound::OneLineHeight(k.font, k.width, k.text))
            ++expectedCount;
        EXPECT_EQ(TextLayout::KeptHeightCount(), expectedCount);
    }
    EXPECT_GE(expectedCount, int(keys.size()) - 4);
    // Then, after the window's forgetting, in the same order, in reverse and
    // each after another: each key finds its own record, none measured (the
    // layouts stay unmeasured) and none kept again.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TextLayout::ClearCache();
        for (size_t j = 0; j < keys.size(); ++j) {
            const size_t i = round == 0 ? j : round == 1 ? keys.size() - 1 - j : (j * 7) % keys.size();
            SCOPED_TRACE(cases[i].name);
            const Key &k = keys[i];
            // A copy: a kept text is compared by its characters.
            EXPECT_EQ(TextLayout::Height(k.font, k.width, QString(k.text.constData(), k.text.size())), k.height);
        }
        EXPECT_EQ(TextLayout::CachedCount(), 0);
        EXPECT_EQ(TextLayout::KeptHeightCount(), expectedCount);
    }
    // Forgotten, they are measured (and kept) again.
    TextLayout::ForgetKeptHeights();
    EXPECT_EQ(TextLayout::KeptHeightCount(), 0);
    EXPECT_EQ(TextLayout::Height(Sans(), width, base), keys[0].height);
    EXPECT_EQ(TextLayout::CachedCount(), 1);
    EXPECT_EQ(TextLayout::KeptHeightCount(), 1);
}

// A later run asks for its heights in its earlier order; a text asked where
// another of the same length stood before gets its own height, never the one
// that followed there before.
TEST(TextLayoutTest, AKeptHeightAskedWhereAnotherStoodBeforeIsItsOwn)
{
    const QString before = QStringLiteral("the text before");
    const QString spaced = QStringLiteral("aa aa aa aa aa");
    const QString after = QStringLiteral("the text after");
    const struct {
        const char *name;
        TextLayout::Font font;
        double width;
        QString text;
    } cases[] = {
        {"a text of the same length", Sans(), 30, QStringLiteral("aaaaaaaaaaaaaa")},
        {"another width", Sans(), 45, spaced},
        {"another size", Sans(20), 30, spaced},
        // Kept as one byte a character, the spaces' low bytes are those of
        // U+0120, which breaks no line.
        {"characters beyond Latin-1 of the same low bytes", Sans(), 30,
         QString(spaced).replace(QLatin1Char(' '), QChar(0x0120))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextLayout::ForgetKeptHeights();
        TextLayout::ClearCache();
        const double expected = TextLayout::Layout(c.font, c.width, c.text)->Height();
        const double spacedHeight = TextLayout::Layout(Sans(), 30, spaced)->Height();
        ASSERT_NE(expected, spacedHeight);
        for (int run = 0; run < 2; ++run) {
            TextLayout::Height(Sans(), 30, before);
            EXPECT_EQ(TextLayout::Height(Sans(), 30, spaced), spacedHeight);
            TextLayout::Height(Sans(), 30, after);
        }
        TextLayout::ClearCache();
        TextLayout::Height(Sans(), 30, before);
        EXPECT_EQ(TextLayout::Height(c.font, c.width, c.text), expected);
        TextLayout::Height(Sans(), 30, after);
        // Both kept, each its own.
        TextLayout::Height(Sans(), 30, before);
        EXPECT_EQ(TextLayout::Height(Sans(), 30, spaced), spacedHeight);
        TextLayout::Height(Sans(), 30, before);
        EXPECT_EQ(TextLayout::Height(c.font, c.width, c.text), expected);
        EXPECT_EQ(TextLayout::KeptHeightCount(), 4);
    }
}

// The kept heights of many texts, asked as runs ask (the same order again,
// now and then another text between), each right; bounded in texts, in
// characters and in fonts, and long texts not kept.
TEST(TextLayoutTest, KeptHeightsAreRightAndStayBounded)
{
    TextLayout::ForgetKeptHeights();
    TextLayout::ClearCache();
    QRandomGenerator random(42);
    std::vector<QString> texts;
    std::vector<double> expected;
    for (int i = 0; i < 3000; ++i) {
        texts.push_back(i % 5 == 0 ? QStringLiteral("entry %1 with words enough to wrap twice in the box").arg(i)
                        : i % 5 == 1 ? QStringLiteral("\u00e9l\u00e8ve %1 \u0161 \u05e9\u05dc\u05d5\u05dd").arg(i)
                                     : QStringLiteral("entry %1").arg(i));
        expected.push_back(TextLayout::Layout(Sans(9), 90, texts.back())->Height());
    }
    for (int run = 0; run < 3; ++run) {
        TextLayout::ClearCache();
        for (size_t i = 0; i < texts.size(); ++i) {
            ASSERT_EQ(TextLayout::Height(Sans(9), 90, texts[i]), expected[i]) << "run " << run << " text " << i;
            if (random.bounded(10) == 0)
                TextLayout::Height(Sans(9), 90, QStringLiteral("between %1").arg(random.bounded(100)));
        }
    }
    // The texts shown to fit without measuring are not kept.
    int measured = 0;
    for (const QString &text : texts)
        measured += TextFitBound::OneLineHeight(Sans(9), 90, text) ? 0 : 1;
    EXPECT_GE(measured, 1200);
    EXPECT_LE(TextLayout::KeptHeightCount(), measured + 100);
    EXPECT_GE(TextLayout::KeptHeightCount(), measured);
    // Texts longer than kept are measured each time.
    const QString longText(TextLayout::kKeptHeightLength + 1, QLatin1Char('a'));
    const int before = TextLayout::KeptHeightCount();
    EXPECT_EQ(TextLayout::Height(Sans(), 50, longText), TextLayout::Layout(Sans(), 50, longText)->Height());
    EXPECT_EQ(TextLayout::KeptHeightCount(), before);
    // More texts than kept: they start over, and stay right. (A tab keeps
    // each from fitting its line unmeasured.)
    for (int i = 0; i < TextLayout::kKeptHeights + 10; ++i)
        TextLayout::Height(Sans(), 50, QString::number(i) + QLatin1Char('\t'));
    EXPECT_LE(TextLayout::KeptHeightCount(), TextLayout::kKeptHeights);
    EXPECT_GE(TextLayout::KeptHeightCount(), 10);
    // More characters than kept.
    TextLayout::ForgetKeptHeights();
    const QString wide(TextLayout::kKeptHeightLength - 8, QChar(0x0161));
    const int perBytes = int(TextLayout::kKeptHeightBytes / (2 * TextLayout::kKeptHeightLength));
    for (int i = 0; i < 3 * perBytes; ++i)
        TextLayout::Height(Sans(), 50, wide + QString::number(i));
    EXPECT_LE(TextLayout::KeptHeightCount(), perBytes * 2);
    // More fonts than kept.
    TextLayout::ForgetKeptHeights();
    const QString sized = QStringLiteral("sized\ttext");
    for (int size = 5; size < 205; ++size)
        TextLayout::Height(Sans(size), 50, sized);
    EXPECT_LE(TextLayout::KeptHeightCount(), 64);
    EXPECT_GE(TextLayout::KeptHeightCount(), 1);
    for (int size = 5; size < 205; ++size) {
        TextLayout::ClearCache();
        EXPECT_EQ(TextLayout::Height(Sans(size), 50, sized), TextLayout::Layout(Sans(size), 50, sized)->Height())
            << size;
    }
}

// A font added to the application may be what a family now resolves to: the
// kept heights (and layouts) are measured again.
TEST(TextLayoutTest, AChangeOfTheFontsForgetsTheKeptHeights)
{
    TextLayout::ForgetKeptHeights();
    // Words wider than the width: measured, not shown to fit.
    for (const char *text : {"one", "two", "three"})
        TextLayout::Height(Sans(), 5, QString::fromLatin1(text));
    ASSERT_EQ(TextLayout::KeptHeightCount(), 3);
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_GE(id, 0);
    TextLayout::Height(Sans(), 5, QStringLiteral("one"));
    EXPECT_EQ(TextLayout::KeptHeightCount(), 1);
    EXPECT_EQ(TextLayout::CachedCount(), 1);
    QFontDatabase::removeApplicationFont(id);
    TextLayout::Height(Sans(), 5, QStringLiteral("two"));
    EXPECT_EQ(TextLayout::KeptHeightCount(), 1);
}

}  // namespace
