#include "browser/screenshots/PictureBuffers.h"

#include <QVector>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A picture let go gives its memory to the next picture of a like size.
TEST(PictureBuffers, APictureLetGoLendsItsMemoryToTheNext)
{
    const auto pool = PictureBuffers::Make(4);
    const uchar *first = nullptr;
    {
        QImage picture = pool->Picture(QSize(820, 461));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.format(), QImage::Format_RGB32);
        EXPECT_EQ(picture.size(), QSize(820, 461));
        picture.fill(Qt::red);
        first = picture.constBits();
        // A copy keeps the memory lent until it goes too.
        const QImage copy = picture;
        picture = QImage();
        EXPECT_EQ(pool->Free(), 0);
        EXPECT_EQ(copy.pixelColor(3, 3), QColor(Qt::red));
    }
    EXPECT_EQ(pool->Free(), 1);
    for (int step = 0; step < 10; ++step) {
        const QImage again = pool->Picture(QSize(820, 461));
        EXPECT_EQ(again.constBits(), first);
    }
    // A smaller one fits in it too.
    EXPECT_EQ(pool->Picture(QSize(600, 400)).constBits(), first);
    EXPECT_EQ(pool->Made(), 1);
}

// The smallest free block that holds a picture is the one it gets, so the
// small display's picture does not take the block the large one needs next.
TEST(PictureBuffers, EachPictureGetsTheSmallestFreeBlockThatHoldsIt)
{
    const auto pool = PictureBuffers::Make(4);
    const uchar *large = nullptr, *small = nullptr;
    {
        const QImage a = pool->Picture(QSize(820, 461));
        const QImage b = pool->Picture(QSize(615, 384));
        large = a.constBits();
        small = b.constBits();
    }
    ASSERT_EQ(pool->Free(), 2);
    const QImage b = pool->Picture(QSize(615, 384));
    const QImage a = pool->Picture(QSize(820, 461));
    EXPECT_EQ(b.constBits(), small);
    EXPECT_EQ(a.constBits(), large);
    // None free holds a larger one: new memory.
    const QImage c = pool->Picture(QSize(1000, 600));
    EXPECT_NE(c.constBits(), large);
    EXPECT_EQ(pool->Made(), 3);
}

// At most the blocks it was told to keep wait for use, the largest of them;
// the rest are freed, and so are those once asked to.
TEST(PictureBuffers, KeepsOnlyAFewFreeBlocksTheLargest)
{
    const auto pool = PictureBuffers::Make(2);
    const uchar *largest = nullptr;
    {
        QVector<QImage> pictures;
        for (int i = 1; i <= 5; ++i)
            pictures.append(pool->Picture(QSize(100 * i, 100)));
        largest = pictures.back().constBits();
    }
    EXPECT_EQ(pool->Free(), 2);
    EXPECT_EQ(pool->Picture(QSize(500, 100)).constBits(), largest);
    pool->Release();
    EXPECT_EQ(pool->Free(), 0);
    EXPECT_EQ(PictureBuffers::Make(0)->Picture(QSize(10, 10)).size(), QSize(10, 10));
}

// A picture may outlive the one who made the pool and be let go on another
// thread; sizes that make no picture give a null one.
TEST(PictureBuffers, PicturesOutliveTheirPoolsOwnerOnAnyThread)
{
    auto pool = PictureBuffers::Make(4);
    QImage kept = pool->Picture(QSize(300, 200));
    QImage other = pool->Picture(QSize(300, 200));
    const std::weak_ptr<PictureBuffers> watch = pool;
    pool.reset();
    EXPECT_FALSE(watch.expired());
    kept.fill(Qt::blue);
    EXPECT_EQ(kept.pixelColor(299, 199), QColor(Qt::blue));
    std::thread([picture = std::move(other)]() mutable { picture = QImage(); }).join();
    EXPECT_EQ(watch.lock()->Free(), 1);
    kept = QImage();
    EXPECT_TRUE(watch.expired());

    const auto sizes = PictureBuffers::Make(4);
    EXPECT_TRUE(sizes->Picture(QSize()).isNull());
    EXPECT_TRUE(sizes->Picture(QSize(0, 10)).isNull());
    EXPECT_TRUE(sizes->Picture(QSize(-5, 10)).isNull());
    EXPECT_EQ(sizes->Made(), 0);
}

}  // namespace
