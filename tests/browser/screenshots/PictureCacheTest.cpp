#include "browser/screenshots/PictureCache.h"

#include "support/TestEnvironment.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QVector>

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

// Pictures asked for ahead are decoded without the caller: once waited for,
// they are there even when their files have gone since.
TEST(PictureCache, PicturesAskedForAheadAreThereWithoutDecodingAgain)
{
    const QString folder = TestEnvironment::NewFolder();
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << folder + QStringLiteral("/10-0-%1_disp-1_pos0x0.jpg").arg(i);
        ASSERT_TRUE(Halves(640, 360).save(paths.last(), "JPEG", 90));
    }
    PictureCache cache;
    const QSize size(320, 180);
    cache.Prefetch({{paths[0], size}, {paths[1], size}, {paths[1], size}});
    cache.WaitForPrefetch();
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_TRUE(cache.Holds(paths[0], size));
    EXPECT_TRUE(cache.Holds(paths[1], size));
    ASSERT_TRUE(QFile::remove(paths[0]));
    const QImage first = cache.Picture(paths[0], size);
    ASSERT_EQ(first.size(), size);
    EXPECT_GT(QColor(first.pixel(80, 90)).red(), 180);
    // Asked again, the same picture: nothing is decoded twice.
    EXPECT_EQ(cache.Picture(paths[0], size).cacheKey(), first.cacheKey());
    // Another size is another picture.
    EXPECT_FALSE(cache.Holds(paths[1], QSize(160, 90)));

    // What is no longer wanted goes, decoded or not; a damaged or missing
    // file asked for ahead leaves nothing.
    cache.Prefetch({{paths[2], size}, {folder + QStringLiteral("/none.jpg"), size}});
    cache.KeepOnly({paths[1], paths[2], folder + QStringLiteral("/none.jpg")});
    cache.WaitForPrefetch();
    EXPECT_FALSE(cache.Holds(paths[0], size));
    EXPECT_TRUE(cache.Holds(paths[1], size));
    EXPECT_TRUE(cache.Holds(paths[2], size));
    EXPECT_EQ(cache.Count(), 2);
}

// Stepping through a day the way the browser does (the shown capture, its
// neighbours decoded ahead, the rest let go) makes its pictures in the
// memory of those let go: after the first steps no new memory is made, and
// each picture is its own file's, not what the memory held before.
TEST(PictureCache, StepsThroughADayUseThePicturesMemoryAgain)
{
    const QString folder = TestEnvironment::NewFolder();
    QStringList paths;
    QVector<QColor> colours;
    for (int i = 0; i < 24; ++i) {
        paths << folder + QStringLiteral("/10-0-%1_disp-1_pos0x0.jpg").arg(i);
        colours << QColor::fromHsv(i * 15, 220, 220);
        QImage picture(960, 540, QImage::Format_RGB32);
        picture.fill(colours.last());
        ASSERT_TRUE(picture.save(paths.last(), "JPEG", 90));
    }
    PictureCache cache;
    const QSize size(410, 230);
    int madeAfterWarming = 0;
    for (int shown = 0; shown < paths.size(); ++shown) {
        SCOPED_TRACE(shown);
        const QImage picture = cache.Picture(paths[shown], size);
        ASSERT_EQ(picture.size(), size);
        for (const QPoint at : {QPoint(0, 0), QPoint(205, 115), QPoint(409, 229)}) {
            const QColor got = picture.pixelColor(at);
            EXPECT_NEAR(got.red(), colours[shown].red(), 6);
            EXPECT_NEAR(got.green(), colours[shown].green(), 6);
            EXPECT_NEAR(got.blue(), colours[shown].blue(), 6);
        }
        QSet<QString> kept{paths[shown]};
        QVector<PictureCache::Wanted> ahead;
        for (int neighbour : {shown - 1, shown + 1})
            if (neighbour >= 0 && neighbour < paths.size()) {
                kept.insert(paths[neighbour]);
                ahead.append({paths[neighbour], size});
            }
        cache.KeepOnly(kept);
        cache.Prefetch(ahead);
        cache.WaitForPrefetch();
        if (shown == 2)
            madeAfterWarming = cache.Buffers().Made();
    }
    EXPECT_LE(madeAfterWarming, 5);
    EXPECT_EQ(cache.Buffers().Made(), madeAfterWarming);
}

// A day change drops what is being decoded ahead, even a picture half done:
// nothing of the old day turns up afterwards, and the cache can go at once.
TEST(PictureCache, ClearingDropsPicturesStillBeingDecodedAhead)
{
    const QString folder = TestEnvironment::NewFolder();
    QVector<PictureCache::Wanted> wanted;
    for (int i = 0; i < 6; ++i) {
        const QString path = folder + QStringLiteral("/10-0-%1_disp-1_pos0x0.jpg").arg(i);
        ASSERT_TRUE(Halves(1280, 720).save(path, "JPEG", 90));
        wanted.append({path, QSize(1280, 720)});
    }
    for (int round = 0; round < 5; ++round) {
        PictureCache cache;
        cache.Prefetch(wanted);
        cache.Clear();
        cache.WaitForPrefetch();
        EXPECT_EQ(cache.Count(), 0);
        // Gone while decoding: the thread is stopped and joined.
        PictureCache leaving;
        leaving.Prefetch(wanted);
    }
}

}  // namespace
