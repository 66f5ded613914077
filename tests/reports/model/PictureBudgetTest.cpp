#include "reports/model/ImageItem.h"
#include "reports/model/PictureBudget.h"
#include "reports/model/QMR_Zadaru.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace QMR_Zadaru;

namespace {

QImage Filled(int width, int height, Qt::GlobalColor colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// A 100 x 75 copy, as each picture below fits a 100 x 100 box.
constexpr qint64 kCopy = 100 * 75 * 4;

}  // namespace

// Every draw of one picture at one size shares one copy, whichever item of
// the run draws it; a new size is a new copy. An item of no run scales
// afresh on each draw, as before.
TEST(PictureBudgetTest, OneCopyPerPictureAndSizeServesEveryDraw)
{
    const QImage picture = Filled(400, 300, Qt::blue);
    auto budget = std::make_shared<PictureBudget>();
    ImageItem first(picture, 0, 0, 100, 100);
    auto second = std::make_shared<ImageItem>(picture, 0, 120, 100, 100);
    first.SetBudget(budget);
    second->SetBudget(budget);
    const ImageItem copied{std::shared_ptr<const ImageItem>(second)};
    EXPECT_EQ(copied.Budget(), budget);

    const QImage a = first.FittedImage(100, 100);
    ASSERT_EQ(a.size(), QSize(100, 75));
    EXPECT_EQ(a.pixelColor(50, 37), QColor(Qt::blue));
    EXPECT_EQ(second->FittedImage(100, 100).cacheKey(), a.cacheKey());
    EXPECT_EQ(copied.FittedImage(100, 100).cacheKey(), a.cacheKey());
    EXPECT_EQ(budget->CopiesMade(), 1);
    EXPECT_EQ(budget->Used(), kCopy);

    EXPECT_EQ(first.FittedImage(40, 40).size(), QSize(40, 30));
    EXPECT_EQ(budget->CopiesMade(), 2);
    EXPECT_EQ(budget->Used(), kCopy + 40 * 30 * 4);

    const ImageItem alone(picture, 0, 0, 100, 100);
    EXPECT_NE(alone.FittedImage(100, 100).cacheKey(), alone.FittedImage(100, 100).cacheKey());
    // Sizes no picture can take stay refused, through a budget or not.
    EXPECT_TRUE(first.FittedImage(0, 100).isNull());
    EXPECT_FALSE(FittedSize(picture, 0, 100));
}

// Copies count against the run's budget beside its decoded pictures: the
// least recently drawn go first, a decoded picture takes the room of
// copies, and where none is left the copy is not made (the renderer draws
// the picture into FittedSize instead), told once.
TEST(PictureBudgetTest, CopiesCountAgainstTheBudgetAndTheLeastRecentlyDrawnGoFirst)
{
    const QImage pictures[4] = {Filled(400, 300, Qt::red), Filled(400, 300, Qt::green), Filled(400, 300, Qt::blue),
                                Filled(400, 300, Qt::black)};
    PictureBudget budget(3 * kCopy);
    qint64 keys[4];
    for (int i = 0; i < 3; ++i)
        keys[i] = budget.Fitted(pictures[i], 100, 100).cacheKey();
    EXPECT_EQ(budget.Used(), 3 * kCopy);
    EXPECT_EQ(budget.Fitted(pictures[0], 100, 100).cacheKey(), keys[0]);  // drawn again: the most recent
    keys[3] = budget.Fitted(pictures[3], 100, 100).cacheKey();
    EXPECT_EQ(budget.CopiesMade(), 4);
    EXPECT_EQ(budget.Used(), 3 * kCopy);
    // The second picture's copy went; the first's stayed.
    EXPECT_EQ(budget.Fitted(pictures[0], 100, 100).cacheKey(), keys[0]);
    EXPECT_NE(budget.Fitted(pictures[1], 100, 100).cacheKey(), keys[1]);
    EXPECT_EQ(budget.CopiesMade(), 5);
    EXPECT_LE(budget.Used(), budget.Limit());

    // Decoded pictures stay for the run; copies give way to them.
    EXPECT_TRUE(budget.ChargeDecoded(2 * kCopy));
    EXPECT_EQ(budget.Used(), 3 * kCopy);
    EXPECT_FALSE(budget.ChargeDecoded(2 * kCopy));
    EXPECT_TRUE(budget.ChargeDecoded(kCopy));
    EXPECT_EQ(budget.Used(), 3 * kCopy);

    testing::internal::CaptureStderr();
    EXPECT_TRUE(budget.Fitted(pictures[2], 100, 100).isNull());
    EXPECT_TRUE(budget.Fitted(pictures[3], 100, 100).isNull());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("drawn scaled without a copy"), std::string::npos) << log;
    EXPECT_EQ(log.find("drawn scaled without a copy"), log.rfind("drawn scaled without a copy")) << log;
    EXPECT_EQ(budget.CopiesMade(), 5);
    EXPECT_EQ(budget.Used(), 3 * kCopy);
    EXPECT_EQ(FittedSize(pictures[2], 100, 100), QSize(100, 75));

    // A decoded picture that came out smaller than reserved gives room back.
    budget.AdjustDecoded(-kCopy);
    EXPECT_EQ(budget.Fitted(pictures[2], 100, 100).size(), QSize(100, 75));
    EXPECT_EQ(budget.Used(), 3 * kCopy);
}
