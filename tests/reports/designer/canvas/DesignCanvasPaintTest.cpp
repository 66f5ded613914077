// The design canvas's page: where it lies on the control, its border and
// margin frame, the bands with their strips, hidden bands, the rubber band,
// and the opening and deferred-selection life cycle.

#include "CanvasFixture.h"

#include "reports/definition/items/ImageLibrary.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintKitFunctions.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using namespace DEZ_PrintKit;

class DesignCanvasPaintTest : public CanvasFixture {};

QRgb rgb(int r, int g, int b)
{
    return qRgb(r, g, b);
}

TEST_F(DesignCanvasPaintTest, ThePageIsCentredBelowA20PixelGapWhenItFits)
{
    struct Case {
        int controlWidth;
        double pageWidth;
        int wantOffset;
    };
    const Case cases[] = {{801, 612, 94}, {612, 612, 0}, {500, 612, 0}, {700, 100.5, 299}};
    for (const Case &c : cases) {
        canvas->resize(c.controlWidth, 400);
        canvas->Reset(c.pageWidth, 300, 10, 10, 10, 10);
        const QImage image = paint();
        EXPECT_EQ(canvas->iPageXOffset, c.wantOffset) << c.controlWidth;
        EXPECT_EQ(canvas->iPageYOffset, 20);
        // The page border's top-left corner, and the backdrop just outside it.
        EXPECT_EQ(image.pixel(c.wantOffset, 20), rgb(0, 0, 0)) << c.controlWidth;
        EXPECT_EQ(image.pixel(c.wantOffset, 19), rgb(0xA0, 0xAD, 0xCD));
        if (c.wantOffset > 0) {
            EXPECT_EQ(image.pixel(c.wantOffset - 1, 25), rgb(0xA0, 0xAD, 0xCD));
        }
    }
}

TEST_F(DesignCanvasPaintTest, TheMarginFrameUsesWholeUnits)
{
    canvas->Reset(612, 792, 36.6, 38.2, 18.2, 18.2);
    canvas->resize(801, 900);
    const QImage image = paint();
    // Framed at (36, 18), 537 x 755: its corners in light blue.
    const QRgb blue = rgb(0x66, 0xCC, 0xFF);
    const QPoint topLeft = pixel(36, 18);
    EXPECT_EQ(image.pixel(topLeft), blue);
    EXPECT_EQ(image.pixel(topLeft + QPoint(536, 0)), blue);
    EXPECT_EQ(image.pixel(topLeft + QPoint(537, 0)), rgb(255, 255, 255));
    EXPECT_EQ(image.pixel(topLeft + QPoint(0, 754)), blue);
    EXPECT_EQ(image.pixel(topLeft + QPoint(-1, 10)), rgb(255, 255, 255));
}

TEST_F(DesignCanvasPaintTest, BandsStackWithTheirTitleStripsAndHiddenOnesFollowTheSwitch)
{
    canvas->resize(801, 900);
    const PrintBandRef header = band(QStringLiteral("Header"), 30);
    const PrintBandRef body = band(QStringLiteral("Body"), 80);
    const PrintBandRef footer = band(QStringLiteral("Footer"), 30);
    body->Visible = false;

    const QRgb tan = rgb(0xD2, 0xB4, 0x8C);
    QImage image = paint();
    // Strips under each band: header 18+30, body 48+80 pushed down by one
    // strip, footer by two.
    EXPECT_EQ(image.pixel(pixel(300, 48 + 5)), tan);
    EXPECT_EQ(image.pixel(pixel(300, 128 + 10 + 5)), tan);
    EXPECT_EQ(image.pixel(pixel(300, 158 + 20 + 5)), tan);
    EXPECT_EQ(footer->Index, 2);
    // The hidden body is cross-hatched: some pixel of its body is lavender blue.
    bool hatched = false;
    for (int x = 40; x < 100 && !hatched; ++x)
        hatched = image.pixel(pixel(x, 70)) == rgb(0xD0, 0xD7, 0xFF);
    EXPECT_TRUE(hatched);

    canvas->ShowInvisibleItems = false;
    image = paint();
    // The footer moves up by the body's height and one strip.
    EXPECT_EQ(footer->Top(), 48);
    EXPECT_EQ(footer->Index, 1);
    EXPECT_EQ(image.pixel(pixel(300, 78 + 10 + 5)), tan);
    EXPECT_NE(image.pixel(pixel(300, 158 + 20 + 5)), tan);
}

// A report file may hold a band of negative height. It takes no room on the
// page: every band keeps its strip and its place in the file's order, however
// often the page is painted, and the height stays as read.
TEST_F(DesignCanvasPaintTest, ABandOfNegativeHeightHidesNoBandAndKeepsTheOrder)
{
    canvas->resize(801, 900);
    band(QStringLiteral("Header"), 30);
    const PrintBandRef body = band(QStringLiteral("Body"), 30);
    band(QStringLiteral("Footer"), 30);
    body->Height = -50;

    const QRgb tan = rgb(0xD2, 0xB4, 0x8C);
    QImage image;
    for (int paints = 0; paints < 2; ++paints)
        image = paint();
    QStringList order;
    for (const PrintBandRef &b : canvas->aroBands)
        order << b->BandType;
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("Header Body Footer"));
    EXPECT_EQ(body->Height, -50);
    // Header 18+30, its strip at 48; the body's strip right under it; the
    // footer's 30 below that.
    EXPECT_EQ(image.pixel(pixel(300, 48 + 5)), tan);
    EXPECT_EQ(image.pixel(pixel(300, 58 + 5)), tan);
    EXPECT_NE(image.pixel(pixel(300, 68 + 5)), tan);
    EXPECT_EQ(image.pixel(pixel(300, 98 + 5)), tan);
}

// The inspector takes any number for a line width; the canvas draws it, and
// a pen wider than the largest page is as wide as that page.
TEST_F(DesignCanvasPaintTest, ALineOrOutlineOfAnyWidthTypedInIsDrawn)
{
    canvas->resize(801, 900);
    struct Case {
        const char *kind;
        const char *width;
        bool coversFarPoint;
    };
    const Case cases[] = {{"line", "3", false}, {"line", "99999999999", true},
                          {"rect", "3", false}, {"rect", "99999999999", true}};
    const QRgb red = rgb(200, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.width);
        canvas->aroBands.clear();
        const PrintBandRef body = band(QStringLiteral("Body"), 300);
        PrintItemRef drawn;
        if (QLatin1String(c.kind) == QLatin1String("line")) {
            auto line = item<PrintLine>(body, 20, 100, 0, 0);
            line->X2 = 300;
            line->Y2 = 100;
            line->LineColor = Color(200, 0, 0);
            drawn = line;
        } else {
            auto rect = item<PrintRect>(body, 20, 20, 100, 60);
            rect->LineColor = Color(200, 0, 0);
            drawn = rect;
        }
        ASSERT_TRUE(drawn->SetProperty(QStringLiteral("LineWidth"), Variant(QString::fromLatin1(c.width))));
        QImage image;
        ASSERT_NO_THROW(image = paint());
        // A point of the line, and of the rectangle's left edge.
        const bool isLine = QLatin1String(c.kind) == QLatin1String("line");
        EXPECT_EQ(image.pixel(isLine ? inBand(body, 150, 100) : inBand(body, 20, 50)), red);
        // 100 points from the line and from the rectangle's edges.
        EXPECT_EQ(image.pixel(inBand(body, 200, 200)) == red, c.coversFarPoint);
    }
}

// As wide as typed into the inspector, a text is still drawn.
TEST_F(DesignCanvasPaintTest, ATextOfAnyWidthTypedInIsDrawn)
{
    canvas->resize(801, 900);
    struct Case {
        const char *kind;
        std::function<std::shared_ptr<PrintText>(const PrintBandRef &)> make;
    };
    const std::vector<Case> cases = {
        {"text", [this](const PrintBandRef &b) { return item<PrintText>(b, 20, 20, 100, 14); }},
        {"field", [this](const PrintBandRef &b) { return item<PrintField>(b, 20, 20, 100, 14); }},
        {"constant", [this](const PrintBandRef &b) {
             auto constant = item<PrintConstant>(b, 20, 20, 100, 14);
             constant->ConstantKey = QStringLiteral("WWWW");
             return std::static_pointer_cast<PrintText>(constant);
         }}};
    for (const Case &c : cases) {
        for (const char *width : {"100", "99999999999", "-99999999999"}) {
            SCOPED_TRACE(std::string(c.kind) + " " + width);
            canvas->aroBands.clear();
            const PrintBandRef body = band(QStringLiteral("Body"), 100);
            const auto text = c.make(body);
            text->Data = QStringLiteral("WWWW");
            text->WrapLines = true;
            ASSERT_TRUE(text->SetProperty(QStringLiteral("Width"), Variant(QString::fromLatin1(width))));
            QImage image;
            ASSERT_NO_THROW(image = paint());
            if (text->Width < 0)
                continue;
            // Some dark pixel of the letters at the item's left.
            bool drawn = false;
            for (int x = 20; x < 60 && !drawn; ++x)
                for (int y = 20; y < 34 && !drawn; ++y)
                    drawn = qGray(image.pixel(inBand(body, x, y))) < 100;
            EXPECT_TRUE(drawn);
        }
    }
}

TEST_F(DesignCanvasPaintTest, APictureOfAnySizeTypedInIsDrawn)
{
    canvas->resize(801, 900);
    const QString dropped = QDir(TestEnvironment::NewFolder(QStringLiteral("drops"))).filePath(QStringLiteral("green.png"));
    QImage green(8, 4, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(dropped, "PNG"));
    const QString name = ImageLibrary::StoreImage(dropped, green);
    ASSERT_FALSE(name.isEmpty());
    for (const bool keepAspect : {false, true}) {
        for (const char *size : {"100", "99999999999", "-99999999999"}) {
            for (const char *property : {"Width", "Height"}) {
                SCOPED_TRACE(std::string(keepAspect ? "kept aspect " : "") + property + " " + size);
                canvas->aroBands.clear();
                const PrintBandRef body = band(QStringLiteral("Body"), 100);
                const auto picture = item<PrintImage>(body, 20, 20, 100, 50);
                picture->Name = name;
                picture->RetainAspectRatio = keepAspect;
                ASSERT_TRUE(picture->SetProperty(QString::fromLatin1(property), Variant(QString::fromLatin1(size))));
                QImage image;
                ASSERT_NO_THROW(image = paint());
                if (picture->Width < 0 || picture->Height < 0)
                    continue;
                // The picture's top-left corner shows it.
                const QColor corner = image.pixelColor(inBand(body, 22, 22));
                EXPECT_GT(corner.green(), 200);
                EXPECT_LT(corner.red(), 60);
            }
        }
    }
}

TEST_F(DesignCanvasPaintTest, ScrollingMovesThePageUnderTheView)
{
    canvas->resize(300, 200);
    canvas->Reset(612, 792, 36, 36, 18, 18);
    EXPECT_EQ(canvas->extentWidth, 612);
    EXPECT_EQ(canvas->extentHeight, 792);
    canvas->ScrollTo(100, 50);
    const QImage image = paint();
    EXPECT_EQ(canvas->iPageXOffset, 0);
    // The margin frame's left edge (page x 36) is off the view; its top edge
    // (page y 18) lies at 18 + 20 - 50 = -12: also off. Page x 150 at row 0
    // is white page.
    EXPECT_EQ(image.pixel(50, 0), rgb(255, 255, 255));
    EXPECT_EQ(canvas->VisibleBounds(), QRectF(100, 50, 300, 200));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(DesignCanvasPaintTest, EachWheelNotchPaintsTheShownCanvasOnceAtItsNewPlace)
{
    canvas->Reset(612, 2000, 36, 36, 18, 18);
    const PrintBandRef body = band(QStringLiteral("Body"), 1800);
    for (int i = 0; i < 40; ++i)
        item<PrintText>(body, 10, 10 + i * 40, 200, 14)->Data = QStringLiteral("Text %1").arg(i);
    window->show();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return canvas->isVisible() && !canvas->visibleRegion().isEmpty(); }));
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    PaintCounter counter;
    canvas->installEventFilter(&counter);
    SCScrollBar *bar = canvas->vScrollBar;
    ASSERT_NE(bar, nullptr);
    for (int notch = 1; notch <= 3; ++notch) {
        counter.paints = 0;
        QWheelEvent turn(QPointF(300, 200), canvas->mapToGlobal(QPointF(300, 200)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &turn);
        // Nothing is painted while the event is handled; the window's next
        // flush paints the canvas, once.
        EXPECT_EQ(counter.paints, 0) << notch;
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        EXPECT_EQ(counter.paints, 1) << notch;
        EXPECT_EQ(canvas->yOrigin, -15 * notch);
        EXPECT_EQ(bar->value(), 15 * notch);
    }
    // The page, 20 pixels below the view's top before, now starts 25 above
    // it: its left border reaches the view's top row.
    canvas->removeEventFilter(&counter);
    const QImage shown = canvas->grab().toImage();
    const int left = canvas->iPageXOffset;
    EXPECT_EQ(shown.pixel(left - 1, 0), rgb(0xA0, 0xAD, 0xCD));
    EXPECT_EQ(shown.pixel(left, 0), rgb(0, 0, 0));
}

TEST_F(DesignCanvasPaintTest, OpeningMakesTheScratchSurfaceAndRaisesOpenBeforeInitialized)
{
    auto other = new DesignCanvasWidget(window.get());
    bool initializedAtOpen = true;
    other->OpenEvent = [&] { initializedAtOpen = other->Initialized; };
    const QImage *before = ScratchPicture();
    other->OpenControl();
    EXPECT_FALSE(initializedAtOpen);
    EXPECT_TRUE(other->Initialized);
    ASSERT_NE(ScratchPicture(), nullptr);
    EXPECT_NE(ScratchPicture(), before);
    EXPECT_EQ(ScratchPicture()->size(), QSize(1, 1));
    EXPECT_TRUE(other->acceptDrops());
}

TEST_F(DesignCanvasPaintTest, TheDeferredNotificationFiresOnceAndOnlyWithASelection)
{
    const PrintBandRef body = band(QStringLiteral("Body"), 80);
    canvas->PListChanged();
    EXPECT_TRUE(canvas->mTimerSelectionChanged->isActive());
    EXPECT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !canvas->mTimerSelectionChanged->isActive(); }));
    EXPECT_EQ(selectionChanges, 0);

    body->Selected = true;
    canvas->PListChanged();
    canvas->PListChanged();
    EXPECT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !canvas->mTimerSelectionChanged->isActive(); }));
    EXPECT_EQ(selectionChanges, 1);
    ASSERT_EQ(lastSelection.size(), 1u);
    EXPECT_EQ(lastSelection.front(), body);
}

}  // namespace
