// The kept text measures: each the same as a fresh measure for every font
// and device resolution, bounded, and forgotten when the fonts change.

#include "platform/GraphicsSurface.h"
#include "platform/TextMeasureCache.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <thread>

namespace {

QImage Device(int dpi)
{
    QImage picture(1, 1, QImage::Format_ARGB32_Premultiplied);
    picture.setDotsPerMeterX(qRound(dpi / 0.0254));
    picture.setDotsPerMeterY(qRound(dpi / 0.0254));
    return picture;
}

QFont Font(const char *family, int pixelSize, bool bold = false, bool italic = false,
           QFont::HintingPreference hinting = QFont::PreferNoHinting)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(hinting);
    return font;
}

QFont PointFont(const char *family, double points)
{
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(points);
    return font;
}

class TextMeasureCacheTest : public ::testing::Test {
protected:
    void SetUp() override { TextMeasureCache::ClearThisThread(); }
    void TearDown() override { TextMeasureCache::ClearThisThread(); }
    TextMeasureCache &cache = TextMeasureCache::ThisThread();
};

TEST_F(TextMeasureCacheTest, EveryMeasureIsWhatTheFontGivesOnThatDevice)
{
    const QImage at72 = Device(72), at144 = Device(144);
    struct Case {
        QFont font;
        const QImage *device;
    };
    // Fonts that differ in one value only, and the same point-sized font on
    // two resolutions: a key missing any of them hands out another's widths.
    const Case cases[] = {
        {Font("Liberation Sans", 12), &at72},
        {Font("Liberation Sans", 13), &at72},
        {Font("Liberation Sans", 12, true), &at72},
        {Font("Liberation Sans", 12, false, true), &at72},
        {Font("Liberation Sans", 12, false, false, QFont::PreferFullHinting), &at72},
        {Font("Liberation Serif", 12), &at72},
        {Font("DejaVu Sans Mono", 12), &at72},
        {PointFont("Liberation Sans", 10), &at72},
        {PointFont("Liberation Sans", 10), &at144},
    };
    const QString texts[] = {QStringLiteral("Hello, world"), QStringLiteral("Wide WWW mmm"), QString(),
                             QStringLiteral("\u00e9t\u00e9 \u4e2d\u6587"), QString(2000, QLatin1Char('x'))};
    // Twice round: the second round answers from what the first one kept.
    for (int round = 0; round < 2; ++round)
        for (const Case &c : cases) {
            const QFontMetricsF fm(c.font, const_cast<QImage *>(c.device));
            for (const QString &text : texts)
                EXPECT_EQ(cache.Width(c.font, c.device, text), fm.horizontalAdvance(text))
                    << c.font.toString().toStdString() << " dpi " << c.device->logicalDpiX() << " round " << round;
            EXPECT_EQ(cache.Ascent(c.font, c.device), fm.ascent());
            EXPECT_EQ(cache.LineSpacing(c.font, c.device), fm.lineSpacing());
        }
    // The long text is measured each time, not kept.
    EXPECT_EQ(cache.Count(), int(std::size(cases)) * 4);
    // The cases really differ where it matters to this test.
    EXPECT_NE(cache.Width(cases[7].font, &at72, texts[0]), cache.Width(cases[8].font, &at144, texts[0]));
}

TEST_F(TextMeasureCacheTest, ASurfaceMeasuresThroughItAtItsPaintersFont)
{
    QImage picture = Device(72);
    GraphicsSurface g(&picture);
    g.SetFont(GraphicsSurface::MakeFont(QStringLiteral("Liberation Sans"), 11));
    const QFontMetricsF fm(g.Font(), &picture);
    EXPECT_EQ(g.TextWidth(QStringLiteral("Entry 12")), fm.horizontalAdvance(QStringLiteral("Entry 12")));
    EXPECT_EQ(g.LineHeight(), fm.lineSpacing());
    EXPECT_EQ(g.TextAscent(), fm.ascent());
    EXPECT_EQ(cache.Count(), 1);
    g.SetFont(GraphicsSurface::MakeFont(QStringLiteral("Liberation Sans"), 11, true));
    EXPECT_EQ(g.TextWidth(QStringLiteral("Entry 12")),
              QFontMetricsF(g.Font(), &picture).horizontalAdvance(QStringLiteral("Entry 12")));
    EXPECT_EQ(cache.Count(), 2);
}

TEST_F(TextMeasureCacheTest, ItStaysBoundedAndRightWhenFull)
{
    const QImage device = Device(72);
    const QFont font = Font("Liberation Sans", 10);
    const QFontMetricsF fm(font, const_cast<QImage *>(&device));
    for (int i = 0; i < TextMeasureCache::kCapacity + 50; ++i) {
        const QString text = QStringLiteral("text %1").arg(i);
        const double width = cache.Width(font, &device, text);
        if (i % 997 == 0 || i >= TextMeasureCache::kCapacity) {
            EXPECT_EQ(width, fm.horizontalAdvance(text)) << i;
        }
        ASSERT_LE(cache.Count(), TextMeasureCache::kCapacity);
    }
    EXPECT_GT(cache.Count(), 0);
    TextMeasureCache::ClearThisThread();
    EXPECT_EQ(cache.Count(), 0);
}

TEST_F(TextMeasureCacheTest, EachThreadKeepsItsOwn)
{
    const QImage device = Device(72);
    const QFont font = Font("Liberation Sans", 10);
    cache.Width(font, &device, QStringLiteral("main"));
    int otherCount = -1;
    double otherWidth = 0;
    std::thread other([&] {
        otherWidth = TextMeasureCache::ThisThread().Width(font, &device, QStringLiteral("main"));
        otherCount = TextMeasureCache::ThisThread().Count();
        TextMeasureCache::ClearThisThread();
    });
    other.join();
    EXPECT_EQ(otherCount, 1);
    EXPECT_EQ(otherWidth, cache.Width(font, &device, QStringLiteral("main")));
    EXPECT_EQ(cache.Count(), 1);
}

// A font added to the application may be what a family now resolves to:
// everything kept is measured again.
TEST_F(TextMeasureCacheTest, AChangeOfTheFontsForgetsEverythingKept)
{
    const QImage device = Device(72);
    const QFont font = Font("Liberation Sans", 10);
    for (const char *text : {"one", "two", "three"})
        cache.Width(font, &device, QString::fromLatin1(text));
    ASSERT_EQ(cache.Count(), 3);
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_GE(id, 0);
    EXPECT_EQ(cache.Width(font, &device, QStringLiteral("one")),
              QFontMetricsF(font, const_cast<QImage *>(&device)).horizontalAdvance(QStringLiteral("one")));
    EXPECT_EQ(cache.Count(), 1);
    QFontDatabase::removeApplicationFont(id);
    cache.Width(font, &device, QStringLiteral("two"));
    EXPECT_EQ(cache.Count(), 1);
}

// The page contents of a PDF, uncompressed: the drawing operators.
QList<QByteArray> PdfContents(const QByteArray &pdf)
{
    QList<QByteArray> contents;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream\n", at)) >= 0) {
        at += 7;
        const qsizetype end = pdf.indexOf("endstream", at);
        if (end < 0)
            break;
        // Only the deflated ones (zlib's first byte); others hold no drawing.
        if (pdf.at(at) != '\x78') {
            at = end;
            continue;
        }
        // qUncompress wants the expected size first; it grows from any guess.
        const QByteArray data = QByteArray("\0\0\x10\0", 4) + pdf.mid(at, end - at);
        const QByteArray plain = qUncompress(data);
        if (plain.contains("BT\n"))
            contents << plain;
        at = end;
    }
    return contents;
}

// The texts drawn on a PDF page at their places in the font, through a
// surface that draws kept shapes or not; `fromKept` counts the lines drawn
// from kept glyphs.
QByteArray PdfOfTexts(const QFont &font, const QStringList &texts, bool keptShapes, int *fromKept = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSize(400, 800), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    {
        GraphicsSurface g(&painter, 400, 800);
        g.SetDrawsKeptShapes(keptShapes);
        g.SetFont(font);
        for (qsizetype i = 0; i < texts.size(); ++i)
            // Each text twice: the second from what the first kept.
            for (const double x : {10.0, 200.25})
                g.DrawString(texts[i], x, 20 + 14.5 * double(i));
        if (fromKept)
            *fromKept = g.KeptShapeDraws();
    }
    painter.end();
    return bytes;
}

// Texts with kerning pairs, ligatures, outer blanks, accents, a combining
// mark, characters another font supplies, a narrow no-break space.
const QStringList &ShapedTexts()
{
    static const QStringList texts{
        QStringLiteral("AV To Wa Yo LT"),
        QStringLiteral("office flat ffl"),
        QStringLiteral("  two blanks before and after  "),
        QStringLiteral("\u00e9t\u00e9 \u00c5ngstr\u00f6m na\u00efve"),
        QStringLiteral("e\u0301 a\u0308 combined"),
        QStringLiteral("\u4e2d\u6587 and Latin"),
        QStringLiteral("12:30\u202fPM"),
        QStringLiteral("2026-03-04 1,234.50"),
        QStringLiteral("x"),
        QString(),
    };
    return texts;
}

TEST_F(TextMeasureCacheTest, AShapedTextHasItsMeasuredWidthAndIsDrawnWhereDrawTextDrawsIt)
{
    const QImage device = Device(72);
    const QFont fonts[] = {GraphicsSurface::MakeFont(QStringLiteral("Liberation Sans"), 8),
                           GraphicsSurface::MakeFont(QStringLiteral("Liberation Serif"), 13, true, true),
                           GraphicsSurface::MakeFont(QStringLiteral("DejaVu Sans"), 10)};
    for (const QFont &font : fonts) {
        const QFontMetricsF fm(font, const_cast<QImage *>(&device));
        for (const QString &text : ShapedTexts()) {
            const TextMeasureCache::Shaped &shaped = cache.Shape(font, &device, text);
            EXPECT_EQ(shaped.width, fm.horizontalAdvance(text)) << text.toStdString();
            EXPECT_TRUE(shaped.drawable) << text.toStdString();
        }
        // The same operators, glyphs and places, with each text shaped once.
        const quint64 before = cache.Shapings();
        const QList<QByteArray> drawn = PdfContents(PdfOfTexts(font, ShapedTexts(), false));
        int fromKept = -1;
        const QList<QByteArray> kept = PdfContents(PdfOfTexts(font, ShapedTexts(), true, &fromKept));
        ASSERT_EQ(drawn.size(), 1);
        EXPECT_EQ(kept, drawn) << font.family().toStdString();
        EXPECT_EQ(fromKept, 2 * ShapedTexts().size());
        // The writer's 72 dpi are the measuring picture's: what was measured
        // is drawn without being shaped again.
        EXPECT_EQ(cache.Shapings() - before, 0u);
    }
}

// Texts whose glyph runs would not stand for them are measured as before and
// drawn whole; a text too long to keep is shaped every time.
TEST_F(TextMeasureCacheTest, TextsTheRunsCannotStandForAreDrawnWhole)
{
    const QImage device = Device(72);
    const QFont font = GraphicsSurface::MakeFont(QStringLiteral("DejaVu Sans"), 10);
    const QFontMetricsF fm(font, const_cast<QImage *>(&device));
    const QStringList whole{QStringLiteral("a\tb"),
                            QStringLiteral("one\ntwo"),
                            QStringLiteral("line\u2028break"),
                            QStringLiteral("\u05e9\u05dc\u05d5\u05dd 12"),
                            QStringLiteral("abc \u0627\u0644\u0639"),
                            QStringLiteral("left \u202eright"),
                            QStringLiteral("multi\x9clength")};
    for (const QString &text : whole) {
        const TextMeasureCache::Shaped &shaped = cache.Shape(font, &device, text);
        EXPECT_FALSE(shaped.drawable) << text.toStdString();
        EXPECT_TRUE(shaped.runs.isEmpty());
        EXPECT_EQ(shaped.width, fm.horizontalAdvance(text)) << text.toStdString();
    }
    const QList<QByteArray> drawn = PdfContents(PdfOfTexts(font, whole, false));
    ASSERT_EQ(drawn.size(), 1);
    int fromKept = -1;
    EXPECT_EQ(PdfContents(PdfOfTexts(font, whole, true, &fromKept)), drawn);
    EXPECT_EQ(fromKept, 0);
    // A text never measured has no kept shapes: drawn whole, not shaped here.
    const quint64 shapings = cache.Shapings();
    PdfOfTexts(font, {QStringLiteral("never measured")}, true, &fromKept);
    EXPECT_EQ(fromKept, 0);
    EXPECT_EQ(cache.Shapings(), shapings);

    const QString longText(TextMeasureCache::kLongestText + 1, QLatin1Char('w'));
    const quint64 before = cache.Shapings();
    EXPECT_EQ(cache.Shape(font, &device, longText).width, fm.horizontalAdvance(longText));
    EXPECT_EQ(cache.Shape(font, &device, longText).width, fm.horizontalAdvance(longText));
    EXPECT_EQ(cache.Shapings() - before, 2u);
    EXPECT_EQ(cache.ShapedCount(), int(whole.size()));
}

TEST_F(TextMeasureCacheTest, ShapedTextsStayBoundedAndAreShapedOnceWhileKept)
{
    const QImage device = Device(72);
    const QFont font = Font("Liberation Sans", 9);
    const QFontMetricsF fm(font, const_cast<QImage *>(&device));
    const quint64 start = cache.Shapings();
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(cache.Shape(font, &device, QStringLiteral("row %1").arg(i)).width,
                      fm.horizontalAdvance(QStringLiteral("row %1").arg(i)));
    EXPECT_EQ(cache.Shapings() - start, 100u);
    for (int i = 0; i < TextMeasureCache::kShapedCapacity + 50; ++i) {
        cache.Shape(font, &device, QStringLiteral("entry %1").arg(i));
        ASSERT_LE(cache.ShapedCount(), TextMeasureCache::kShapedCapacity);
    }
    const QString last = QStringLiteral("entry %1").arg(TextMeasureCache::kShapedCapacity + 49);
    EXPECT_EQ(cache.Shape(font, &device, last).width, fm.horizontalAdvance(last));
    TextMeasureCache::ClearThisThread();
    EXPECT_EQ(cache.ShapedCount(), 0);
}

}  // namespace
