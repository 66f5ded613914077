// Pages, documents and groups as containers: list operations, group boxes
// and deep copies.

#include "ModelTestSupport.h"

#include "platform/RuntimeException.h"
#include "reports/model/GroupItem.h"
#include "reports/model/ItemArray.h"
#include "reports/model/ItemBlocks.h"
#include "reports/model/Page.h"
#include "reports/model/RectItem.h"
#include "reports/model/StyleSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <thread>

using namespace QMR_Zadaru;
using ModelTest::Counted;
using ModelTest::Make;

namespace {

void ExpectBox(const QMR_Zadaru::Rect &r, double left, double top, double width, double height)
{
    EXPECT_EQ(r.Left(), left);
    EXPECT_EQ(r.Top(), top);
    EXPECT_EQ(r.Width(), width);
    EXPECT_EQ(r.Height(), height);
}

TEST(GroupAndPageTest, GroupBoxesAreTheChildrenUnionMovedByTheOrigin)
{
    const struct {
        const char *name;
        double x, y;
        std::vector<std::array<double, 4>> children;
        std::array<double, 4> box;
    } cases[] = {
        {"empty", 5, 7, {}, {5, 7, 0, 0}},
        {"one child", 100, 200, {{10, 20, 30, 40}}, {110, 220, 30, 40}},
        {"left of the origin", 0, 0, {{10, 10, 10, 10}, {-5, 30, 10, 10}}, {-5, 10, 25, 30}},
        {"three", 1, 1, {{0, 0, 1, 1}, {4, 4, 2, 2}, {2, -3, 1, 1}}, {1, -2, 6, 9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GroupItem group(c.x, c.y);
        for (const auto &b : c.children)
            group.Append(std::make_shared<RectItem>(b[0], b[1], b[2], b[3]));
        ExpectBox(group.Bounds(), c.box[0], c.box[1], c.box[2], c.box[3]);
    }
    // Nested groups are already moved by their own origin; lines box
    // normalised; a text with auto-height adds its measured height.
    auto inner = std::make_shared<GroupItem>(10, 10);
    inner->Append(std::make_shared<LineItem>(20, 20, 0, 0));
    GroupItem outer(100, 0);
    outer.Append(inner);
    ExpectBox(outer.Bounds(), 110, 10, 20, 20);
    outer.Append(nullptr);
    EXPECT_THROW(outer.Bounds(), NilObjectException);
}

TEST(GroupAndPageTest, GroupListOperationsAnnounceTheGroupAndCheckIndexes)
{
    auto group = std::make_shared<Counted<GroupItem>>();
    EXPECT_EQ(group->Ubound(), -1);
    EXPECT_THROW(group->Item(0), OutOfBoundsException);
    auto a = Make<RectItem>("a", 0, 0, 1, 1);
    auto b = Make<RectItem>("b", 0, 0, 1, 1);
    group->Append(a);
    group->Insert(0, b);
    group->Insert(2, nullptr);
    EXPECT_EQ(group->changes, 3);
    EXPECT_EQ(group->Item(0), b);
    EXPECT_EQ(group->Item(1), a);
    EXPECT_EQ(group->Item(2), nullptr);
    EXPECT_THROW(group->Insert(4, a), OutOfBoundsException);
    EXPECT_THROW(group->Insert(-1, a), OutOfBoundsException);
    EXPECT_THROW(group->Remove(3), OutOfBoundsException);
    EXPECT_EQ(group->changes, 3);
    group->Remove(2);
    EXPECT_EQ(group->changes, 4);
    ItemList items = group->Items();
    items.push_back(a);
    EXPECT_EQ(group->Ubound(), 1);
    // The caller's list is not kept; the items themselves are.
    ItemList given{a};
    GroupItem fromList(1, 2, given);
    given.push_back(b);
    EXPECT_EQ(fromList.Ubound(), 0);
    a->SetWidth(9);
    EXPECT_EQ(fromList.Item(0)->Bounds().Width(), 9);
    GroupItem empty(1, 2, ItemList());
    ExpectBox(empty.Bounds(), 1, 2, 0, 0);
    EXPECT_NE(GroupItem().Style(), GroupItem().Style());
    // Handed over: the group holds the caller's reference, and that alone.
    ItemRef c = Make<RectItem>("c", 0, 0, 1, 1);
    const Item *const raw = c.get();
    const int changes = group->changes;
    group->Append(std::move(c));
    EXPECT_FALSE(c);
    EXPECT_EQ(group->Item(group->Ubound()).get(), raw);
    EXPECT_EQ(group->Children().back().use_count(), 1);
    EXPECT_EQ(group->changes, changes + 1);
    // Put in by hand-over: first, last, and refused past either end with
    // the caller's reference left as it was.
    for (const qint64 at : {qint64(0), group->Ubound() + 1}) {
        ItemRef d = Make<RectItem>("d", 0, 0, 1, 1);
        const Item *const given = d.get();
        EXPECT_THROW(group->Insert(-1, std::move(d)), OutOfBoundsException);
        EXPECT_THROW(group->Insert(group->Ubound() + 2, std::move(d)), OutOfBoundsException);
        ASSERT_TRUE(d);
        EXPECT_EQ(d.use_count(), 1);
        const int before = group->changes;
        group->Insert(at, std::move(d));
        EXPECT_FALSE(d);
        EXPECT_EQ(group->Item(at).get(), given);
        EXPECT_EQ(group->Children()[size_t(at)].use_count(), 1);
        EXPECT_EQ(group->changes, before + 1);
    }
    EXPECT_EQ(group->Item(1), b);
    EXPECT_EQ(group->Item(2), a);
}

// Children is the list Items copies, kept current by every change; room
// made ahead announces nothing and changes no child or order.
TEST(GroupAndPageTest, ChildrenAreTheListItselfAndRoomMadeAheadChangesNothing)
{
    auto group = std::make_shared<Counted<GroupItem>>();
    group->Reserve(-3);
    group->Reserve(0);
    EXPECT_TRUE(group->Children().empty());
    auto a = Make<RectItem>("a", 0, 0, 1, 1);
    auto b = Make<RectItem>("b", 0, 0, 1, 1);
    group->Append(a);
    group->Reserve(1);
    group->Insert(0, b);
    group->Reserve(40);
    EXPECT_EQ(group->changes, 2);
    for (int i = 0; i < 30; ++i)
        group->Append(i % 2 ? a : b);
    group->Remove(0);
    const auto &children = group->Children();
    ASSERT_EQ(children.size(), group->Items().size());
    EXPECT_EQ(ItemList(children.begin(), children.end()), group->Items());
    EXPECT_EQ(children.front(), a);
    EXPECT_EQ(group->Ubound(), 30);
    EXPECT_EQ(&group->Children(), &children);
}

// The array the "items" name hands out is the group's own list: a change on
// either side shows on the other, every ask gives the same array, a copy's is
// its own, and the array keeps its group (and so the children) while it is
// held after the group was let go.
TEST(GroupAndPageTest, TheItemsArrayIsTheGroupsOwnListAndKeepsItsGroup)
{
    auto group = std::make_shared<GroupItem>(3, 4);
    auto first = std::make_shared<RectItem>(0, 0, 5, 5);
    group->Append(first);
    const auto array = group->Value(QStringLiteral("items")).ObjectAs<ItemArray>();
    ASSERT_TRUE(array);
    EXPECT_EQ(group->Value(QStringLiteral("ITEMS")).ObjectValue(), std::static_pointer_cast<Object>(array));
    auto second = std::make_shared<RectItem>(10, 0, 5, 20);
    array->Items.push_back(second);
    EXPECT_EQ(group->Ubound(), 1);
    ExpectBox(group->Bounds(), 3, 4, 15, 20);
    group->Remove(0);
    ASSERT_EQ(array->Items.size(), 1u);
    EXPECT_EQ(array->Items[0], second);

    auto copy = std::static_pointer_cast<GroupItem>(group->Clone());
    const auto copyArray = copy->Value(QStringLiteral("items")).ObjectAs<ItemArray>();
    ASSERT_TRUE(copyArray);
    EXPECT_NE(copyArray, array);
    copyArray->Items.clear();
    EXPECT_EQ(group->Ubound(), 0);
    EXPECT_EQ(copy->Ubound(), -1);

    std::weak_ptr<GroupItem> groupGone = group;
    std::weak_ptr<Item> childGone = second;
    group.reset();
    second.reset();
    copy.reset();
    EXPECT_FALSE(groupGone.expired());
    ASSERT_EQ(array->Items.size(), 1u);
    EXPECT_EQ(array->Items[0]->Bounds().Height(), 20);
    const auto again = groupGone.lock();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Value(QStringLiteral("items")).ObjectValue(), std::static_pointer_cast<Object>(array));
    EXPECT_EQ(again->Item(0), array->Items[0]);
}

// Groups made by a run hand out arrays that keep them too; a group on the
// stack hands out its own list, unowned.
TEST(GroupAndPageTest, EveryWayOfMakingAGroupGivesItsOwnItemsArray)
{
    GroupItem onStack(1, 2, ItemList{std::make_shared<RectItem>(0, 0, 1, 1)});
    const auto stackArray = onStack.Value(QStringLiteral("items")).ObjectAs<ItemArray>();
    ASSERT_TRUE(stackArray);
    EXPECT_EQ(&stackArray->Items, &onStack.Children());
    const std::shared_ptr<GroupItem> made[] = {
        std::make_shared<GroupItem>(),
        std::shared_ptr<GroupItem>(new GroupItem(1, 1)),
        std::static_pointer_cast<GroupItem>(onStack.Clone()),
        std::make_shared<GroupItem>(std::shared_ptr<const GroupItem>(std::make_shared<GroupItem>(2, 2))),
    };
    for (const auto &group : made) {
        std::weak_ptr<GroupItem> watched = group;
        auto array = group->Value(QStringLiteral("items")).ObjectAs<ItemArray>();
        ASSERT_TRUE(array);
        EXPECT_EQ(&array->Items, &group->Children());
        EXPECT_EQ(watched.use_count(), 2);  // the array holds its group
        array.reset();
        EXPECT_EQ(watched.use_count(), 1);
    }
}

// Every group made without a style set gets one of its own (rows of a run
// are made by the thousand on a worker thread and freed on another): a
// change to one shows on no other, and a style set held outlives its group
// with its values.
TEST(GroupAndPageTest, EachGroupMadeWithoutAStyleGetsItsOwnThatOutlivesItWhenHeld)
{
    const std::function<std::shared_ptr<GroupItem>()> makers[] = {
        [] { return std::make_shared<GroupItem>(); },
        [] { return std::make_shared<GroupItem>(ItemList{std::make_shared<RectItem>(0, 0, 1, 1)}); },
        [] { return std::make_shared<GroupItem>(1, 2); },
        [] { return std::make_shared<GroupItem>(1, 2, ItemList{}); },
    };
    constexpr int kGroups = 600;
    std::vector<std::shared_ptr<GroupItem>> groups;
    std::thread maker([&] {
        for (int i = 0; i < kGroups; ++i)
            groups.push_back(makers[i % std::size(makers)]());
    });
    maker.join();
    std::set<StyleSet *> sets;
    for (int i = 0; i < kGroups; ++i) {
        groups[size_t(i)]->Style()->SetLineWidth(double(i));
        sets.insert(groups[size_t(i)]->Style().get());
    }
    EXPECT_EQ(sets.size(), size_t(kGroups));
    // Let every other group go in a shuffled order, holding the style sets of
    // a third of them.
    std::vector<int> order(kGroups);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<std::pair<int, StyleSetRef>> held;
    for (int i : order) {
        if (i % 2)
            continue;
        if (i % 3 == 0)
            held.emplace_back(i, groups[size_t(i)]->Style());
        groups[size_t(i)].reset();
    }
    for (int i = 0; i < kGroups; ++i) {
        if (groups[size_t(i)]) {
            EXPECT_EQ(groups[size_t(i)]->Style()->LineWidth(), double(i)) << i;
        }
    }
    for (const auto &[i, style] : held) {
        EXPECT_EQ(style->LineWidth(), double(i)) << i;
        style->SetLineWidth(0.5);
    }
    for (int i = 1; i < kGroups; i += 2)
        EXPECT_EQ(groups[size_t(i)]->Style()->LineWidth(), double(i)) << i;
}

// Each group's list of children is its own, however it was made and grown,
// on whichever thread the group is made and let go, and goes when the group
// goes.
TEST(GroupAndPageTest, EachGroupsChildListIsItsOwnAndGoesWithTheGroup)
{
    // Children shared by the groups (but the copies'), so the lists are what
    // is the groups' own.
    ItemList pool;
    for (int i = 0; i < 40; ++i)
        pool.push_back(std::make_shared<RectItem>(double(i), 0, 1, 1));
    const std::function<std::shared_ptr<GroupItem>(int)> makers[] = {
        [&](int n) { return std::make_shared<GroupItem>(ItemList(pool.begin(), pool.begin() + n)); },
        [&](int n) {
            // Grown one at a time, past every doubling.
            auto group = std::make_shared<GroupItem>(1, 2);
            for (int i = 0; i < n; ++i)
                group->Append(pool[size_t(i)]);
            return group;
        },
        [&](int n) {
            auto group = std::make_shared<GroupItem>();
            group->Reserve(3);
            for (int i = n - 1; i >= 0; --i)
                group->Insert(0, pool[size_t(i)]);
            return group;
        },
        [&](int n) {
            auto group = std::make_shared<GroupItem>(0, 0, ItemList(pool.begin(), pool.begin() + n + 1));
            group->Remove(qint64(n));
            return std::static_pointer_cast<GroupItem>(group->Clone());
        },
    };
    constexpr int kGroups = 800;
    const qint64 before = ItemBlocks::BlocksHeld();
    std::vector<std::shared_ptr<GroupItem>> groups;
    std::thread([&] {
        for (int i = 0; i < kGroups; ++i)
            groups.push_back(makers[i % std::size(makers)](i % 39));
    }).join();
    // Every other group goes on another thread, in a shuffled order.
    std::vector<std::shared_ptr<GroupItem>> going;
    for (int i = 0; i < kGroups; i += 2)
        going.push_back(std::move(groups[size_t(i)]));
    std::shuffle(going.begin(), going.end(), std::mt19937(11));
    std::thread([&] { going.clear(); }).join();
    // The rest grow further and still hold their own children in order.
    for (int i = 1; i < kGroups; i += 2) {
        GroupItem &group = *groups[size_t(i)];
        group.Append(pool[39]);
        const int n = i % 39;
        ASSERT_EQ(group.Ubound(), qint64(n)) << i;
        // A copy's children are copies: told by their place.
        for (int c = 0; c < n; ++c)
            ASSERT_EQ(group.Children()[size_t(c)]->Bounds().Left(), double(c)) << i << " " << c;
        ASSERT_EQ(group.Children().back(), pool[39]) << i;
        ASSERT_EQ(group.Items(), ItemList(group.Children().begin(), group.Children().end())) << i;
    }
    groups.clear();
    // This thread may go on cutting from a block of its own.
    EXPECT_LE(ItemBlocks::BlocksHeld(), before + 1);
    for (const ItemRef &child : pool)
        EXPECT_EQ(child.use_count(), 1);
}

TEST(GroupAndPageTest, AGroupCopyIsDeepButSharesStyleAndMetadata)
{
    auto inner = std::make_shared<GroupItem>(1, 1);
    inner->Append(std::make_shared<TextItem>(QStringLiteral("t"), 0, 0, 5, 5));
    auto source = std::make_shared<GroupItem>(10, 20);
    source->Append(std::make_shared<RectItem>(0, 0, 5, 5));
    source->Append(inner);
    source->Tag = QStringLiteral("band");
    source->FieldName = QStringLiteral("f");
    source->AddMetadata({Pair{"k", 1}});
    const auto copy = std::static_pointer_cast<GroupItem>(source->Clone());
    EXPECT_EQ(copy->Left(), 10);
    EXPECT_EQ(copy->Top(), 20);
    EXPECT_TRUE(copy->Tag.IsNil());
    EXPECT_TRUE(copy->FieldName.isEmpty());
    EXPECT_EQ(copy->Style(), source->Style());
    EXPECT_EQ(copy->Metadata, source->Metadata);
    ASSERT_EQ(copy->Ubound(), 1);
    EXPECT_NE(copy->Item(0), source->Item(0));
    const auto copiedInner = std::dynamic_pointer_cast<GroupItem>(copy->Item(1));
    ASSERT_TRUE(copiedInner);
    EXPECT_NE(copiedInner->Item(0), inner->Item(0));
    std::static_pointer_cast<RectItem>(copy->Item(0))->SetWidth(50);
    EXPECT_EQ(source->Item(0)->Bounds().Width(), 5);
    copy->Style()->SetFillColor(Color(1, 1, 1));
    EXPECT_EQ(source->Style()->FillColor(), Color(1, 1, 1));
    source->Append(nullptr);
    EXPECT_THROW(source->Clone(), NilObjectException);
}

TEST(GroupAndPageTest, PagesAndDocumentsKeepTheirListsAndCheckIndexes)
{
    Document document;
    EXPECT_EQ(document.PageCount(), 0);
    EXPECT_TRUE(document.Items().empty());
    EXPECT_THROW(document.Page(0), OutOfBoundsException);
    EXPECT_THROW(document.AppendPage(nullptr), RuntimeException);
    EXPECT_EQ(document.PageCount(), 0);

    auto style = std::make_shared<StyleSet>();
    auto first = std::make_shared<Page>(595, 842, style);
    auto second = std::make_shared<Page>(0, 0, style);
    document.AppendPage(first);
    document.AppendPage(second);
    EXPECT_EQ(document.Page(1), second);
    EXPECT_THROW(document.Page(2), OutOfBoundsException);
    EXPECT_THROW(document.Page(-1), OutOfBoundsException);
    second->Style()->SetTextSize(8);
    EXPECT_EQ(first->Style()->TextSize(), 8);
    EXPECT_NE(Page(1, 1).Style(), Page(1, 1).Style());
    EXPECT_THROW(Page(1, 1, nullptr), RuntimeException);

    EXPECT_EQ(first->Ubound(), -1);
    auto a = Make<RectItem>("a", 0, 0, 1, 1);
    auto b = Make<RectItem>("b", 0, 0, 1, 1);
    ItemRef c = Make<RectItem>("c", 0, 0, 1, 1);
    first->Append(a);
    first->Insert(first->Ubound() + 1, b);
    first->Insert(0, c);
    EXPECT_EQ(first->Items(), (ItemList{c, a, b}));
    EXPECT_THROW(first->Remove(3), OutOfBoundsException);
    EXPECT_THROW(first->Insert(5, a), OutOfBoundsException);
    EXPECT_THROW(first->Item(3), OutOfBoundsException);
    EXPECT_EQ(first->Ubound(), 2);
    ItemList items = first->Items();
    items.erase(items.begin());
    EXPECT_EQ(first->Ubound(), 2);
    first->Remove(1);
    EXPECT_EQ(first->Items(), (ItemList{c, b}));
    first->Append(nullptr);
    EXPECT_EQ(first->Item(2), nullptr);
    auto previous = first->Style();
    EXPECT_THROW(first->SetStyle(nullptr), RuntimeException);
    EXPECT_EQ(first->Style(), previous);
    try {
        first->SetStyle(nullptr);
    } catch (const RuntimeException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Style cannot be Nil"));
    }
}

}  // namespace
