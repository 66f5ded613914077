// The style preview read back as pixels, on a real measuring surface.

#include "platform/GraphicsSurface.h"
#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/items/PrintKitFunctions.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace DEZ_PrintKit;

namespace {

// The surface is built on a pointer to the picture, so the picture has to be declared first:
// members are constructed in declaration order and destroyed in reverse. One pixel is enough
// because Draw returns an image of its own.
struct Scratch {
    QImage picture{1, 1, QImage::Format_ARGB32_Premultiplied};
    GraphicsSurface graphics{&picture};
};

// The dark red matters: the drawing test finds the lettering by that colour, so a change here
// means changing its thresholds too.
PrintStyle named(const QString &name, qint64 size = 20)
{
    PrintStyle s;
    s.Name = name;
    s.TextFont = QStringLiteral("DejaVu Sans");
    s.TextSize = size;
    s.TextColor = Color(200, 0, 0);
    return s;
}

int countPixels(const QImage &image, const std::function<bool(QColor)> &test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

}  // namespace

TEST(PrintStyleDraw, TheNameInItsLookOnTheFillOrOnNothing)
{
    // The fourth Color argument is transparency, so 0 is opaque and 255 fully clear. White at
    // either end must leave the background clear, while other colours must come back at the corner
    // as the fill itself.
    struct Case {
        const char *what;
        Color fill;
        bool painted;
    };
    const Case cases[] = {
        {"opaque white", Color(255, 255, 255, 0), false},
        {"transparent white", Color(255, 255, 255, 255), false},
        {"pale blue", Color(200, 220, 255, 0), true},
        {"transparent black", Color(0, 0, 0, 255), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        PrintStyle s = named(QStringLiteral("Ab"));
        s.FillColor = c.fill;
        const QImage picture = s.Draw(&scratch.graphics);
        ASSERT_FALSE(picture.isNull());
        // Exactly as large as the name measures on the scratch surface, whose
        // font the measurement leaves set.
        EXPECT_EQ(scratch.graphics.Font().pixelSize(), 20);
        EXPECT_EQ(picture.width(), int(scratch.graphics.TextWidth(QStringLiteral("Ab"))));
        EXPECT_EQ(picture.height(), int(scratch.graphics.TextHeight(QStringLiteral("Ab"), 1000)));
        // This pixel stands for the background. It is compared exactly, so any ink reaching it
        // would spoil the match.
        const QColor corner = picture.pixelColor(picture.width() - 1, picture.height() - 1);
        if (c.painted)
            EXPECT_EQ(corner, c.fill.ToQColor());
        else
            EXPECT_EQ(corner.alpha(), 0);
        // Fully inked pixels are (200, 0, 0). The pale blue fill also has red 200, but its green
        // of 220 rules it out, and an edge pixel half blended with it has green near 110 and is
        // not counted either.
        const int text = countPixels(picture, [](QColor p) { return p.red() > 150 && p.green() < 60 && p.alpha() > 200; });
        EXPECT_GT(text, 20);
    }
}

TEST(PrintStyleDraw, NothingToDrawGivesNoPicture)
{
    Scratch scratch;
    EXPECT_TRUE(named(QString()).Draw(&scratch.graphics).isNull());
    // The name is not empty here, so the exception comes from the null surface and not from the
    // empty-name path, which returns a null image.
    EXPECT_THROW(named(QStringLiteral("A")).Draw(nullptr), NilObjectException);
}

TEST(PrintStyleDraw, HostileSizesAndNamesAreClampedOrRefused)
{
    struct Case {
        const char *what;
        QString name;
        qint64 size;
        bool picture;
    };
    // Refusal means a null image, not an exception. With lines about 3000 pixels high, a width of
    // some 5,300 pixels already reaches 16 million, which is how the fourth case goes over.
    const Case cases[] = {
        {"a 1 MB name", QString(1024 * 1024, QLatin1Char('W')), 12, false},
        {"a name too wide for a picture", QString(5000, QLatin1Char('W')), 40, false},
        {"a size no picture holds", QStringLiteral("Title"), 1000000000000000000LL, false},
        {"a picture over 16 million pixels", QStringLiteral("Wide title here"), 3000, false},
        {"size 0: the toolkit's default", QStringLiteral("Title"), 0, true},
        {"negative size: the toolkit's default", QStringLiteral("Title"), -5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const QImage picture = named(c.name, c.size).Draw(&scratch.graphics);
        EXPECT_EQ(!picture.isNull(), c.picture);
        if (!picture.isNull()) {
            EXPECT_LE(picture.width(), PrintStyle::MaxPictureSide);
            EXPECT_LE(qint64(picture.width()) * picture.height(), PrintStyle::MaxPicturePixels);
        }
    }
    EXPECT_EQ(PrintStyle::FontPixelSize(0), 0);
    EXPECT_EQ(PrintStyle::FontPixelSize(-3), 0);
    EXPECT_EQ(PrintStyle::FontPixelSize(11), 11);
    // The low 32 bits of 1 << 60 are all zero, so plain narrowing to 32 bits would give 0, the
    // toolkit's default. The value has to be clamped before it is narrowed.
    EXPECT_EQ(PrintStyle::FontPixelSize(1LL << 60), PrintStyle::MaxPictureSide);
}

TEST(PrintStyleDraw, HostileStyleJSONIsReadAndDrawnWithoutHarm)
{
    const QString hugeName(1024 * 1024, QLatin1Char('x'));
    struct Case {
        QString json;
        bool picture;
    };
    // The first two records are read without an error and refused only when drawn. Extreme line
    // and corner values must not keep the preview from appearing.
    const Case cases[] = {
        {QStringLiteral(R"({"Name":"%1","TextSize":"12"})").arg(hugeName), false},
        {QStringLiteral(R"({"Name":"Big","TextSize":"999999999999"})"), false},
        {QStringLiteral(R"({"Name":"Wide","LineWidth":"1e300","CornerWidth":"NaN","CornerHeight":1e300})"), true},
        {QStringLiteral(R"({"Name":"Tiny","TextSize":"-999999999999"})"), true},
    };
    for (const Case &c : cases) {
        // The first text is over a million characters long, so the trace shows just its start.
        SCOPED_TRACE(c.json.left(60).toStdString());
        const PrintStyle s(JSONItem::Parse(c.json));
        Scratch scratch;
        const QImage picture = s.Draw(&scratch.graphics);
        EXPECT_EQ(!picture.isNull(), c.picture);
        // It writes back as it was read.
        EXPECT_TRUE(PrintStyle(JSONItem::Parse(PrintStyle::SerializeJSON(s)->ToString())).CompareAllButName(&s));
    }
}

TEST(PrintStyleDraw, WithoutASurfaceItMeasuresOnTheDesignersScratchSurface)
{
    // The scratch surface exists once a design canvas has opened; before that
    // the preview cannot be measured.
    if (!ScratchGraphics()) {
        // Checked only while no scratch surface exists, since an earlier test in the same process
        // may have made one.
        EXPECT_THROW(named(QStringLiteral("Ab")).Draw(), NilObjectException);
    }
    MakeScratchGraphics();
    ASSERT_TRUE(ScratchGraphics());
    PrintStyle s = named(QStringLiteral("Ab"));
    s.FillColor = Color(200, 220, 255);
    const QImage onScratch = s.Draw();
    Scratch own;
    const QImage onOwn = s.Draw(&own.graphics);
    ASSERT_FALSE(onScratch.isNull());
    // QImage equality compares the pixels, so both surfaces must measure the name alike.
    EXPECT_EQ(onScratch, onOwn);
    // The measurement leaves its font set on the scratch surface.
    EXPECT_EQ(ScratchGraphics()->Font().pixelSize(), 20);
}
