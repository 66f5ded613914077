/*
 * Checks AreaScale::Into, which shrinks a source picture into a target the caller has already
 * allocated, so the target's size sets the scale. One test compares each colour channel with an
 * area average worked out in floating point, a second compares a drawn picture with Qt's own
 * smooth scaling, and a third hands over pairs that must be refused. The pictures come from fixed
 * seeds and formulas, so a failure repeats with the same pixels.
 */
#include "platform/AreaScale.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

// Noise under sharp strokes and blocks: every target pixel averages an area
// unlike its neighbours', so a weight off by a pixel shows.
QImage Busy(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)));
    }
    // Drawn over the noise, with a width and height of at least 1 so that a small picture still
    // gets its edges. At 1000 by 9 the black column starts at x 333 and is 142 wide, and the white
    // row lies at y 4, one pixel high.
    QPainter p(&image);
    p.fillRect(width / 3, 0, std::max(1, width / 7), height, Qt::black);
    p.fillRect(0, height / 2, width, std::max(1, height / 9), Qt::white);
    return image;
}

// The area average worked out directly, in floating point: the share of
// each source pixel that lies inside the target pixel's area.
double Expected(const QImage &source, const QSize &target, int x, int y, int channel)
{
    // Source pixels per target pixel, then the target pixel's area in source coordinates. From 240
    // to 205 wide, sx is about 1.17, so target pixel 1 covers 1.17 to 2.34: source column 1 with a
    // weight of 0.83 and column 2 with 0.34.
    const double sx = double(source.width()) / target.width();
    const double sy = double(source.height()) / target.height();
    const double left = x * sx, right = (x + 1) * sx, top = y * sy, bottom = (y + 1) * sy;
    double sum = 0;
    // The bound by the source's height matters at the last row: a rounding error in bottom could
    // push its ceiling one row past the picture. The columns below are bounded the same way.
    for (int j = int(std::floor(top)); j < std::min(int(std::ceil(bottom)), source.height()); ++j) {
        const double h = std::min(bottom, j + 1.0) - std::max(top, double(j));
        for (int i = int(std::floor(left)); i < std::min(int(std::ceil(right)), source.width()); ++i) {
            const double w = std::min(right, i + 1.0) - std::max(left, double(i));
            const QRgb pixel = source.pixel(i, j);
            const int value = channel == 0 ? qRed(pixel) : channel == 1 ? qGreen(pixel) : qBlue(pixel);
            sum += w * h * value;
        }
    }
    // The weights add up to the whole area, sx * sy. At equal sizes that is 1 and the result is
    // the source pixel itself.
    return sum / (sx * sy);
}

struct ShrinkCase {
    const char *what;
    QSize source;
    QSize target;
};

// GoogleTest finds this by the argument's namespace and prints the case's description where it
// would otherwise dump the struct's bytes, so it has to stay in the same namespace as ShrinkCase.
void PrintTo(const ShrinkCase &c, std::ostream *out) { *out << c.what; }

class AreaScaleShrinks : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(AreaScaleShrinks, EachPixelIsTheAverageOfTheAreaItCovers)
{
    const ShrinkCase &c = GetParam();
    const QImage source = Busy(c.source.width(), c.source.height(), 41);
    // Memory that held something else: every pixel must be written.
    QImage target(c.target, QImage::Format_RGB32);
    target.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(AreaScale::Into(source, target));
    int off = 0, largest = 0;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            const QRgb got = target.pixel(x, y);
            EXPECT_EQ(qAlpha(got), 255);
            const int values[] = {qRed(got), qGreen(got), qBlue(got)};
            for (int channel = 0; channel < 3; ++channel) {
                // Rounded before it is judged: a difference of 1.4 becomes 1 and passes, 1.5
                // becomes 2 and counts as off. The count is of channels, so one bad pixel can add
                // three.
                const int difference = int(std::lround(std::abs(values[channel] - Expected(source, c.target, x, y, channel))));
                largest = std::max(largest, difference);
                off += difference > 1;
            }
        }
    // Fixed-point rounding: within one step of the exact average everywhere.
    EXPECT_EQ(off, 0) << "largest difference " << largest;
}

// Whole ratios take full source pixels only, uneven ones split pixels between neighbours, and a
// side that keeps its length has a ratio of 1. The single pixel averages all 600 source pixels;
// the strip averages areas of about 142.9 by 4.5.
INSTANTIATE_TEST_SUITE_P(
    Sizes, AreaScaleShrinks,
    ::testing::Values(ShrinkCase{"what the browser does after the decoder's scale", {240, 135}, {205, 115}},
                      ShrinkCase{"halves exactly", {64, 48}, {32, 24}},
                      ShrinkCase{"a third, odd sizes", {99, 51}, {33, 17}},
                      ShrinkCase{"the same size", {37, 23}, {37, 23}},
                      ShrinkCase{"narrower only", {120, 40}, {50, 40}},
                      ShrinkCase{"lower only", {40, 120}, {40, 7}},
                      ShrinkCase{"to a single pixel", {30, 20}, {1, 1}},
                      ShrinkCase{"a long thin strip", {1000, 9}, {7, 2}}));

// Smoothed the way Qt smooths a picture made smaller, near enough that the
// browser shows the same picture it did.
TEST(AreaScale, ShowsWhatQtsSmoothScalingShows)
{
    QImage source(960, 540, QImage::Format_RGB32);
    // Each channel stays within 0 to 255: red reaches 254 and green runs from 60 to 209. Blue
    // wraps at 200, which adds hard edges to the smooth ramps.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x * 255 / 960, 60 + y * 150 / 540, (x * y) % 200));
    QPainter p(&source);
    p.setPen(Qt::black);
    for (int line = 0; line < 15; ++line)
        p.drawText(30, 40 + line * 30, QStringLiteral("Line %1: int main() { return capture(%1); }").arg(line));
    // Ended by hand, so that no painter is still active on the picture when it is read below.
    p.end();
    QImage target(820, 461, QImage::Format_RGB32);
    ASSERT_TRUE(AreaScale::Into(source, target));
    const QImage qt = source.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            const QRgb a = target.pixel(x, y), b = qt.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // The mean difference per channel over 820 * 461 * 3 values, about 1.13 million. A mean lets
    // single pixels at the text's edges differ more, as long as the picture as a whole stays
    // within 1.5 steps of 255.
    EXPECT_LE(double(sum) / (3.0 * target.width() * target.height()), 1.5);
}

// What it cannot do leaves the target as it was.
TEST(AreaScale, RefusesWhatItCannotShrinkAndLeavesTheTargetAlone)
{
    // Each case built on this 40 by 30 picture breaks one rule alone: 41 by 10 is too wide but low
    // enough, 10 by 31 too tall but narrow enough, and the two format cases have a size that would
    // fit.
    const QImage source = Busy(40, 30, 7);
    struct Refused {
        const char *what;
        QImage source;
        QImage target;
    } cases[] = {
        {"a target wider than the source", source, QImage(41, 10, QImage::Format_RGB32)},
        {"a target taller than the source", source, QImage(10, 31, QImage::Format_RGB32)},
        {"a source with alpha", source.convertToFormat(QImage::Format_ARGB32), QImage(20, 15, QImage::Format_RGB32)},
        {"a target of another format", source, QImage(20, 15, QImage::Format_RGB888)},
        {"no source", QImage(), QImage(20, 15, QImage::Format_RGB32)},
    };
    for (Refused &c : cases) {
        SCOPED_TRACE(c.what);
        c.target.fill(qRgb(9, 8, 7));
        // A deep copy with pixels of its own, so the comparison below can't end up looking at the
        // same memory twice.
        const QImage before = c.target.copy();
        EXPECT_FALSE(AreaScale::Into(c.source, c.target));
        EXPECT_EQ(c.target, before);
    }
    // A null target has no pixels to fill or compare, so only the refusal is checked.
    QImage none;
    EXPECT_FALSE(AreaScale::Into(source, none));
}

}  // namespace
