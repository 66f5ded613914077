/*
 * Lays out one row of real widgets at several widths and checks where they end up. With enough
 * room the left group keeps its place and the right group moves with the right edge; below that,
 * the row may close up, but order, gaps and captions must hold.
 */
#include "platform/ShrinkingRow.h"

#include "platform/TextFit.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A designed row of 600: three buttons at the left, two and a plain control
// at the right, each button wider than its caption needs.
struct Row {
    QWidget container;
    std::vector<QWidget *> left, right;
    // Declared after the container, so it is destroyed first, while the container it points to
    // still exists.
    std::unique_ptr<ShrinkingRow> row;
    Row()
    {
        container.resize(600, 100);
        auto button = [this](const char *caption, int x, int width) {
            auto *b = new QPushButton(QString::fromLatin1(caption), &container);
            b->setGeometry(x, 8, width, 20);
            return b;
        };
        left = {button("New", 20, 90), button("Open", 122, 90), button("Print", 240, 80)};
        auto *modes = new QWidget(&container);
        modes->setGeometry(500, 7, 80, 24);
        right = {button("Filter", 340, 70), button("Bands", 422, 70), modes};
        row = std::make_unique<ShrinkingRow>(&container, 12);
        for (QWidget *w : left)
            row->AddLeft(w);
        for (QWidget *w : right)
            row->AddRight(w);
    }
    void ResizeTo(int width)
    {
        container.resize(width, 100);
        QCoreApplication::sendPostedEvents();
        // Qt holds back the resize event of a hidden widget, and this container is never shown, so
        // the layout is applied by hand.
        row->Apply();
    }
};

TEST(ShrinkingRowTest, StandsAsDesignedWhereThereIsRoomAndCloseUpWithoutOverlapWhereThereIsNot)
{
    Row r;
    // The narrowest width that still fits the design: the left group ends at 320, the gap is at
    // least 12, and the right group with its margin takes 260, which makes 592.
    const int natural = 320 + 12 + (600 - 340);
    // Otherwise the widths below natural would leave no room to test closing up.
    ASSERT_LT(r.row->MinimumWidth(), natural);
    struct Case {
        int width;
        bool asDesigned;
    };
    for (const Case c : {Case{600, true}, Case{800, true}, Case{natural, true}, Case{natural - 1, false},
                         Case{(natural + r.row->MinimumWidth()) / 2, false}, Case{r.row->MinimumWidth(), false}}) {
        r.ResizeTo(c.width);
        // The right group moves by this much: at 800 it is 200, so "Filter" goes from 340 to 540.
        const int shift = c.width - 600;
        const std::vector<QRect> designedLeft = {QRect(20, 8, 90, 20), QRect(122, 8, 90, 20), QRect(240, 8, 80, 20)};
        const std::vector<QRect> designedRight = {QRect(340 + shift, 8, 70, 20), QRect(422 + shift, 8, 70, 20),
                                                  QRect(500 + shift, 7, 80, 24)};
        // Left then right, so the neighbour check below also compares "Print" with "Filter",
        // across the groups.
        std::vector<QWidget *> all = r.left;
        all.insert(all.end(), r.right.begin(), r.right.end());
        if (c.asDesigned) {
            for (size_t i = 0; i < r.left.size(); ++i)
                EXPECT_EQ(r.left[i]->geometry(), designedLeft[i]) << c.width;
            for (size_t i = 0; i < r.right.size(); ++i)
                EXPECT_EQ(r.right[i]->geometry(), designedRight[i]) << c.width;
        }
        // Left group at the left edge, right group at the right one, in order,
        // none over another, none cut, every caption whole.
        EXPECT_EQ(r.left.front()->x(), 20) << c.width;
        // QRect::right() is x + width - 1, hence the + 1. The designed margin is 600 - 580 = 20.
        EXPECT_EQ(r.right.back()->geometry().right() + 1, c.width - 20) << c.width;
        for (size_t i = 0; i + 1 < all.size(); ++i)
            EXPECT_LT(all[i]->geometry().right(), all[i + 1]->x()) << c.width << ": " << i;
        EXPECT_GE(r.right.front()->x() - (r.left.back()->geometry().right() + 1), 12) << c.width;
        for (QWidget *w : all) {
            if (qobject_cast<QPushButton *>(w)) {
                EXPECT_GE(w->width(), TextFit::Needed(w).width()) << c.width;
            }
        }
        EXPECT_EQ(r.right.back()->width(), 80) << c.width;  // not a button: keeps its width
    }
}

}  // namespace
