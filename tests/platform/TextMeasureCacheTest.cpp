// The kept text measures: each the same as a fresh measure for every font
// and device resolution, bounded, and forgotten when the fonts change.

#include "platform/GraphicsSurface.h"
#include "platform/TextMeasureCache.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>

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

}  // namespace
