// Items cut from shared blocks: each keeps its own values however many of
// its neighbours go, on this thread or another, and a block goes back to the
// heap with the last item cut from it, also when the thread that cut it has
// ended.

#include "reports/model/ItemBlocks.h"
#include "reports/model/TextItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

using namespace QMR_Zadaru;

namespace {

std::vector<std::shared_ptr<TextItem>> CutTexts(int count, int first)
{
    std::vector<std::shared_ptr<TextItem>> made;
    made.reserve(size_t(count));
    for (int i = first; i < first + count; ++i)
        made.push_back(ItemBlocks::Make<TextItem>(QStringLiteral("text %1").arg(i), double(i), 0, 10, 12));
    return made;
}

// Enough texts to fill at least `blocks` blocks.
int TextsFilling(int blocks)
{
    return blocks * int(ItemBlocks::kBlockBytes / sizeof(TextItem) + 1);
}

void ExpectOwnValues(const std::vector<std::shared_ptr<TextItem>> &items, int first)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i])
            continue;
        ASSERT_EQ(items[i]->Text(), QStringLiteral("text %1").arg(first + int(i)));
        ASSERT_EQ(items[i]->Left(), double(first + int(i)));
    }
}

}  // namespace

TEST(ItemBlocksTest, EachItemKeepsItsValuesAndBlocksGoWithTheirLastItem)
{
    // This thread may hold a block of its own from before.
    const qint64 before = ItemBlocks::BlocksHeld();
    std::vector<std::shared_ptr<TextItem>> items = CutTexts(TextsFilling(20), 0);
    EXPECT_GE(ItemBlocks::BlocksHeld() - before, 20);
    // Every other one goes, in no order.
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(41));
    for (size_t i : order)
        if (i % 2)
            items[i].reset();
    ExpectOwnValues(items, 0);
    // The survivors changed: their neighbours' memory is not theirs.
    for (size_t i = 0; i < items.size(); i += 2)
        items[i]->SetText(QStringLiteral("text %1").arg(int(i)));
    const int next = int(items.size());
    std::vector<std::shared_ptr<TextItem>> more = CutTexts(TextsFilling(7), next);
    ExpectOwnValues(items, 0);
    ExpectOwnValues(more, next);
    items.clear();
    more.clear();
    EXPECT_LE(ItemBlocks::BlocksHeld(), before + 1);
}

TEST(ItemBlocksTest, ItemsGoOnAnotherThreadAndOutliveTheThreadThatCutThem)
{
    const qint64 before = ItemBlocks::BlocksHeld();
    // Cut here, let go on another thread.
    std::vector<std::shared_ptr<TextItem>> here = CutTexts(TextsFilling(14), 0);
    std::thread([held = std::move(here)]() mutable { held.clear(); }).join();
    EXPECT_LE(ItemBlocks::BlocksHeld(), before + 1);

    // Cut on a thread that has ended, let go here: every block it cut goes,
    // the one it was cutting from when it ended too.
    const qint64 mine = ItemBlocks::BlocksHeld();
    std::vector<std::shared_ptr<TextItem>> there;
    std::thread([&there] { there = CutTexts(TextsFilling(20), 7); }).join();
    EXPECT_GE(ItemBlocks::BlocksHeld() - mine, 20);
    ExpectOwnValues(there, 7);
    there.clear();
    EXPECT_EQ(ItemBlocks::BlocksHeld(), mine);
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer a piece given back cannot be read, though its
// block lives on for its neighbours.
TEST(ItemBlocksDeathTest, APieceGivenBackCannotBeRead)
{
    void *neighbour = ItemBlocks::Take(64);
    auto *piece = static_cast<volatile unsigned char *>(ItemBlocks::Take(64));
    piece[0] = 1;
    ItemBlocks::Give(const_cast<unsigned char *>(piece));
    EXPECT_DEATH((void)piece[0], "use-after-poison");
    ItemBlocks::Give(neighbour);
}
#endif

TEST(ItemBlocksTest, APieceLargerThanAQuarterBlockIsAskedOnItsOwn)
{
    const qint64 before = ItemBlocks::BlocksHeld();
    const size_t sizes[] = {ItemBlocks::kBlockBytes / 4, ItemBlocks::kBlockBytes, 4 * ItemBlocks::kBlockBytes};
    std::vector<void *> pieces;
    for (size_t bytes : sizes) {
        void *piece = ItemBlocks::Take(bytes);
        ASSERT_TRUE(piece);
        EXPECT_EQ(reinterpret_cast<quintptr>(piece) % 16, 0u);
        std::fill_n(static_cast<unsigned char *>(piece), bytes, 0xA5);
        pieces.push_back(piece);
    }
    EXPECT_EQ(ItemBlocks::BlocksHeld(), before);
    for (void *piece : pieces)
        ItemBlocks::Give(piece);
    EXPECT_EQ(ItemBlocks::BlocksHeld(), before);
}

TEST(ItemBlocksTest, ItemsCutLaterNeverTakeThePlaceOfItemsStillHeld)
{
    // One item of every 97 outlives its neighbours, scattered over the
    // blocks: the memory of their blocks stays theirs.
    std::vector<std::shared_ptr<TextItem>> first;
    std::thread([&first] { first = CutTexts(4000, 0); }).join();
    for (size_t i = 0; i < first.size(); ++i)
        if (i % 97 != 5)
            first[i].reset();
    std::vector<std::shared_ptr<TextItem>> second;
    std::thread([&second] { second = CutTexts(4000, 50000); }).join();
    ExpectOwnValues(first, 0);
    ExpectOwnValues(second, 50000);
    for (size_t i = 5; i < first.size(); i += 97)
        first[i]->SetText(QStringLiteral("changed"));
    ExpectOwnValues(second, 50000);
}

TEST(ItemBlocksTest, PiecesGivenBackWhileTheirBlockIsStillBeingCutLeaveItToItsThread)
{
    // Every piece cut so far from the thread's current block goes back on
    // another thread, more than once over, while the thread goes on cutting
    // from that block: the block stays the thread's, and goes when the thread
    // has moved on and the last of its pieces is back.
    const qint64 before = ItemBlocks::BlocksHeld();
    std::vector<std::shared_ptr<TextItem>> kept;
    std::thread([&kept] {
        const qint64 start = ItemBlocks::BlocksHeld();
        for (int round = 0; round < 5; ++round) {
            std::vector<std::shared_ptr<TextItem>> cut = CutTexts(3, round * 10);
            std::thread([held = std::move(cut)]() mutable { held.clear(); }).join();
            std::vector<std::shared_ptr<TextItem>> next = CutTexts(3, round * 10 + 3);
            ExpectOwnValues(next, round * 10 + 3);
            for (int i = 0; i < 3; ++i)
                next[size_t(i)]->SetText(QStringLiteral("text %1").arg(round * 10 + 3 + i));
            ExpectOwnValues(next, round * 10 + 3);
            std::thread([held = std::move(next)]() mutable { held.clear(); }).join();
        }
        // Still the first block: fifteen texts are far from filling it.
        EXPECT_EQ(ItemBlocks::BlocksHeld() - start, 1);
        kept = CutTexts(2, 100);
    }).join();
    // The thread has ended; its block waits for the two kept texts alone.
    EXPECT_EQ(ItemBlocks::BlocksHeld(), before + 1);
    ExpectOwnValues(kept, 100);
    kept.clear();
    EXPECT_EQ(ItemBlocks::BlocksHeld(), before);
}
