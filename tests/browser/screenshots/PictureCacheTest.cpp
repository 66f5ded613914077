#include "browser/screenshots/PictureCache.h"

#include "support/TestEnvironment.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Left half red, right half blue: a picture that came out mirrored, swapped
// or not at all shows in the two colours sampled.
QImage Halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height, QColor(0xe0, 0x20, 0x20));
    p.fillRect(width / 2, 0, width - width / 2, height, QColor(0x20, 0x30, 0xe0));
    return image;
}

struct FileCase {
    const char *what;
    const char *format;  // what is written under the capture's name
    QSize file;
    QSize wanted;
    QSize shown;  // what comes back; invalid: nothing
};

void PrintTo(const FileCase &c, std::ostream *out) { *out << c.what; }

class PictureCacheFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(PictureCacheFiles, ShowsWhatTheFileHolds)
{
    const FileCase &c = GetParam();
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/10-0-0_disp-1_pos0x0.jpg");
    ASSERT_TRUE(Halves(c.file.width(), c.file.height()).save(path, c.format, 90));
    PictureCache cache;
    EXPECT_EQ(cache.FullSize(path), c.file);
    const QImage picture = cache.Picture(path, c.wanted);
    ASSERT_EQ(picture.size(), c.shown);
    EXPECT_TRUE(cache.Holds(path, c.wanted));
    const QColor left(picture.pixel(picture.width() / 4, picture.height() / 2));
    const QColor right(picture.pixel(picture.width() * 3 / 4, picture.height() / 2));
    EXPECT_GT(left.red(), 180);
    EXPECT_LT(left.blue(), 80);
    EXPECT_GT(right.blue(), 180);
    EXPECT_LT(right.red(), 80);
}

INSTANTIATE_TEST_SUITE_P(Captures, PictureCacheFiles,
                         ::testing::Values(FileCase{"capture at the shown size", "JPEG", {1920, 1080}, {757, 426}, {757, 426}},
                                           FileCase{"capture smaller than shown", "JPEG", {400, 300}, {800, 600}, {400, 300}},
                                           FileCase{"another format under a capture's name", "PNG", {640, 360}, {320, 180}, {320, 180}}));

TEST(PictureCache, ADamagedCaptureShowsNothingAndIsNotKept)
{
    const QString folder = TestEnvironment::NewFolder();
    const QString path = folder + QStringLiteral("/10-0-0_disp-1_pos0x0.jpg");
    ASSERT_TRUE(Halves(640, 360).save(path, "JPEG", 90));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    PictureCache cache;
    EXPECT_EQ(cache.FullSize(path), QSize(640, 360));
    EXPECT_TRUE(cache.Picture(path, QSize(320, 180)).isNull());
    EXPECT_FALSE(cache.Holds(path, QSize(320, 180)));
    EXPECT_EQ(cache.Count(), 0);
    // Missing altogether.
    EXPECT_FALSE(cache.FullSize(folder + QStringLiteral("/none.jpg")).isValid());
    EXPECT_TRUE(cache.Picture(folder + QStringLiteral("/none.jpg"), QSize(320, 180)).isNull());
}

}  // namespace
