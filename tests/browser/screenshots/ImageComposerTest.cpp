/*
 * Checks how captures of several displays are arranged and painted as one picture. Compute turns
 * display origins and picture sizes into a composite size and one rectangle per readable picture;
 * Compose and Paint then ask a callback for each picture at its rectangle's size and draw it over
 * grey. The layout cases compare plain numbers, while the drawing tests sample pixels inside each
 * rectangle.
 */
#include "browser/screenshots/ImageComposer.h"
#include "browser/QtPrinters.h"
#include "platform/GraphicsSurface.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using P = ImageComposer::Placement;

struct LayoutCase {
    const char *what;
    QVector<ImageSet::Point> positions;
    QVector<QSize> sizes;
    // 0 shows all files; n shows the nth alone, counted from 1, whereas a placement's index counts
    // from 0.
    int show;
    QSize composite;
    // Each one reads file index, x, y, width, height, in composite pixels.
    QVector<P> placements;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const LayoutCase &c, std::ostream *os)
{
    *os << c.what;
}


class ComposerLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ComposerLayoutTest, FitsTheDisplaysIntoTheWell)
{
    const LayoutCase &c = GetParam();
    const auto layout = ImageComposer::Compute(c.positions, c.sizes, c.show, 966, 524);
    EXPECT_EQ(QSize(layout.Width, layout.Height), c.composite) << c.what;
    EXPECT_EQ(layout.Placements, c.placements) << c.what;
}

// In the first case the origins and sizes span 3360x1260, so the width decides the scale: 966/3360
// = 0.2875. Fractions are dropped, not rounded: 1260 becomes 362, the offset 180 becomes 51 and
// the height 1080 becomes 310. A file shown alone moves to 0,0 and is scaled by its own size,
// 524/1080 for the second case. In the cut case the height is 100 + 900 = 1000, hence 287, though
// the first picture is 310 tall.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ComposerLayoutTest,
    ::testing::Values(
        LayoutCase{"two displays, all",
                   {{1920, 0}, {0, 180}},
                   {{1440, 900}, {1920, 1080}},
                   0,
                   {965, 362},
                   {P{0, 552, 0, 413, 258}, P{1, 0, 51, 552, 310}}},
        LayoutCase{"second file alone",
                   {{1920, 0}, {0, 180}},
                   {{1440, 900}, {1920, 1080}},
                   2,
                   {931, 524},
                   {P{1, 0, 0, 931, 524}}},
        LayoutCase{"small display enlarged", {{0, 0}}, {{640, 480}}, 0, {698, 524}, {P{0, 0, 0, 698, 524}}},
        LayoutCase{"extent from the largest origin cuts the taller display",
                   {{0, 0}, {1920, 100}},
                   {{1920, 1080}, {1440, 900}},
                   0,
                   {965, 287},
                   {P{0, 0, 0, 552, 310}, P{1, 552, 28, 413, 258}}},
        // A missing file (invalid size) leaves its area grey; the others keep
        // their own positions instead of sliding into its place.
        LayoutCase{"missing first file",
                   {{0, 0}, {1920, 0}},
                   {QSize(), {1920, 1080}},
                   0,
                   {966, 271},
                   {P{1, 483, 0, 483, 271}}},
        LayoutCase{"chosen file missing", {{0, 0}, {1920, 0}}, {QSize(), {1920, 1080}}, 1, {0, 0}, {}},
        LayoutCase{"row beyond the files", {{0, 0}}, {{640, 480}}, 3, {0, 0}, {}}));

TEST(ComposerDrawTest, DrawsEachPictureIntoItsRectangleOverGrey)
{
    // Side by side the two span 200x50, so the scale is 0.5 and each gets 50x25.
    const auto layout = ImageComposer::Compute({{0, 0}, {100, 0}}, {{100, 50}, {100, 50}}, 0, 100, 100);
    ASSERT_EQ(QSize(layout.Width, layout.Height), QSize(100, 25));
    QVector<QSize> asked;
    const QImage composite = ImageComposer::Compose(
        layout,
        [&](int index, const QSize &size) {
            // The size is recorded before the null return, so the unreadable picture counts as
            // asked for too.
            asked << size;
            if (index == 1)
                return QImage();  // unreadable: stays grey
            QImage red(size, QImage::Format_RGB32);
            red.fill(Qt::red);
            return red;
        },
        100, 100);
    EXPECT_EQ(asked, (QVector<QSize>{{50, 25}, {50, 25}}));
    EXPECT_EQ(composite.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(composite.pixelColor(75, 10), ImageComposer::StandardGrey());
    // Nothing to show: a grey picture of the asked size, never a division by zero.
    const QImage empty = ImageComposer::Compose(ImageComposer::Layout(), {}, 40, 30);
    EXPECT_EQ(empty.size(), QSize(40, 30));
    EXPECT_EQ(empty.pixelColor(5, 5), ImageComposer::StandardGrey());
}

// The grey is painted only where no opaque picture lies; beneath a picture
// that may be transparent it is still there.
TEST(ComposerDrawTest, GreyLiesOnlyWhereNoOpaquePictureCoversIt)
{
    const auto layout = ImageComposer::Compute({{0, 0}, {100, 0}, {200, 0}}, {{100, 50}, {100, 50}, {100, 50}}, 0,
                                               300, 300);
    ASSERT_EQ(layout.Placements.size(), 3);
    QImage surface(layout.Width, layout.Height, QImage::Format_ARGB32_Premultiplied);
    // Green is neither the grey nor a picture's colour, so a spot left unpainted would show.
    surface.fill(Qt::green);
    {
        // The inner scope ends the painter before the surface's pixels are read.
        QPainter painter(&surface);
        GraphicsSurface g(&painter, surface.width(), surface.height());
        ImageComposer::Paint(
            g, layout,
            [&](int index, const QSize &size) {
                // Only the middle picture has an alpha channel, and it is fully transparent.
                QImage picture(size, index == 1 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
                picture.fill(index == 1 ? QColor(0, 0, 0, 0) : QColor(Qt::red));
                return index == 2 ? QImage() : picture;
            },
            surface.width(), surface.height());
    }
    EXPECT_EQ(surface.pixelColor(50, 25), QColor(Qt::red));
    EXPECT_EQ(surface.pixelColor(150, 25), ImageComposer::StandardGrey());  // transparent: grey beneath
    EXPECT_EQ(surface.pixelColor(250, 25), ImageComposer::StandardGrey());  // unreadable
}

}  // namespace
