// Which items lie under a point, which one a click hits, and which pages
// hold a text.

#include "ModelTestSupport.h"

#include "platform/RuntimeException.h"
#include "reports/model/Page.h"
#include "reports/model/QMR_Zadaru.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace QMR_Zadaru;
using ModelTest::Make;

namespace {

QStringList Names(const ItemList &items)
{
    QStringList names;
    for (const ItemRef &item : items)
        names.append(item->Tag.StringValue());
    return names;
}

// A group at (100, 100) holding a rectangle (0, 0, 50, 50) and a text
// (60, 0, 40, 20).
struct GroupPage {
    PageRef page = std::make_shared<Page>(595, 842);
    std::shared_ptr<GroupItem> group = Make<GroupItem>("group", 100, 100);
    std::shared_ptr<RectItem> rect = Make<RectItem>("rect", 0, 0, 50, 50);
    std::shared_ptr<TextItem> text = Make<TextItem>("text", QStringLiteral("Total: 12"), 60, 0, 40, 20);

    GroupPage()
    {
        group->Append(rect);
        group->Append(text);
        page->Append(group);
    }
};

TEST(HitTestAndSearchTest, ContainsPointIncludesEveryEdgeAndRefusesNaN)
{
    RectItem item(10, 10, 20, 20);
    const double nan = std::nan("");
    const struct {
        double x, y;
        bool inside;
    } points[] = {{30, 30, true}, {10, 10, true},  {20, 30, true},  {30.001, 20, false}, {9.999, 15, false},
                  {15, 30.5, false}, {nan, 15, false}, {15, nan, false}};
    for (const auto &p : points)
        EXPECT_EQ(item.ContainsPoint(p.x, p.y), p.inside) << p.x << "," << p.y;
    // A NaN box holds no point; a group inherits it from a child.
    RectItem broken(nan, 0, 10, 10);
    EXPECT_FALSE(broken.ContainsPoint(5, 5));
    GroupItem group;
    group.Append(std::make_shared<RectItem>(0, 0, nan, 10));
    group.Append(std::make_shared<RectItem>(0, 0, 10, 10));
    EXPECT_FALSE(group.ContainsPoint(5, 5));
    // An empty group holds its own origin.
    EXPECT_TRUE(GroupItem(3, 4).ContainsPoint(3, 4));
    EXPECT_FALSE(GroupItem(3, 4).ContainsPoint(3, 4.5));
    // A line answers for its whole box.
    EXPECT_TRUE(LineItem(0, 0, 10, 10).ContainsPoint(9, 1));
}

TEST(HitTestAndSearchTest, ItemsAtPointListsEachGroupBeforeItsChildren)
{
    GroupPage p;
    const struct {
        double x, y;
        QStringList names;
    } cases[] = {
        {110, 110, {"group", "rect"}},
        {155, 105, {"group"}},
        {170, 110, {"group", "text"}},
        {99, 99, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Names(p.page->ItemsAtPoint(c.x, c.y)), c.names) << c.x << "," << c.y;
        EXPECT_EQ(Names(QMR_Zadaru::ItemsAtPoint(p.page, c.x, c.y)), c.names);
    }
    // Overlapping items: the lowest drawn first.
    auto page = std::make_shared<Page>(100, 100);
    page->Append(Make<RectItem>("A", 0, 0, 10, 10));
    page->Append(Make<OvalItem>("B", 5, 5, 10, 10));
    EXPECT_EQ(Names(page->ItemsAtPoint(7, 7)), (QStringList{"A", "B"}));
    // NaN points and NaN boxes list nothing.
    page->Append(Make<RectItem>("nan", std::nan(""), 0, 10, 10));
    EXPECT_TRUE(page->ItemsAtPoint(std::nan(""), 7).empty());
    EXPECT_EQ(Names(page->ItemsAtPoint(7, 7)), (QStringList{"A", "B"}));
    EXPECT_THROW(QMR_Zadaru::ItemsAtPoint(nullptr, 1, 1), NilObjectException);
    EXPECT_THROW(FindItemsAtPoint(nullptr, 1, 1, nullptr), NilObjectException);
    EXPECT_THROW(FindItemsAtPoint(p.rect, 1, 1, nullptr), NilObjectException);
    EXPECT_NO_THROW(FindItemsAtPoint(p.rect, 100, 100, nullptr));
    page->Append(nullptr);
    EXPECT_THROW(page->ItemsAtPoint(7, 7), NilObjectException);
}

TEST(HitTestAndSearchTest, HitItemTakesTheFirstInListOrderAndCopiesTheGroupEntered)
{
    GroupPage p;
    const auto sentinel = std::make_shared<GroupItem>();
    const struct {
        qint64 x, y;
        const char *hit;
        bool groupSet;
    } cases[] = {
        {110, 110, "rect", true},
        {170, 110, "text", true},
        {155, 105, nullptr, true},
        {5, 5, nullptr, false},
    };
    for (const auto &c : cases) {
        std::shared_ptr<GroupItem> group = sentinel;
        const ItemRef hit = p.page->HitItem(c.x, c.y, group);
        if (c.hit)
            EXPECT_EQ(hit->Tag.StringValue(), QString::fromLatin1(c.hit));
        else
            EXPECT_EQ(hit, nullptr);
        if (!c.groupSet) {
            EXPECT_EQ(group, sentinel);
            continue;
        }
        // A copy of the page's group, not the group itself.
        ASSERT_TRUE(group);
        EXPECT_NE(group, sentinel);
        EXPECT_NE(group, p.group);
        EXPECT_EQ(group->Left(), 100);
        EXPECT_EQ(group->Ubound(), 1);
        EXPECT_NE(group->Item(0), p.rect);
    }
    // The item returned is the page's own object.
    std::shared_ptr<GroupItem> group;
    EXPECT_EQ(p.page->HitItem(110, 110, group), p.rect);

    // First in list order wins, although later items are drawn over it.
    auto page = std::make_shared<Page>(100, 100);
    auto a = Make<RectItem>("A", 0, 0, 10, 10);
    page->Append(a);
    page->Append(Make<RectItem>("B", 0, 0, 10, 10));
    EXPECT_EQ(page->HitItem(5, 5, group), a);

    // The point moved into a group is cut toward zero.
    auto shifted = std::make_shared<GroupItem>(0.5, 0.5);
    shifted->Append(Make<RectItem>("edge", 9, 0, 1, 1));
    shifted->Append(Make<RectItem>("beyond", 9.6, 0, 1, 1));
    auto page2 = std::make_shared<Page>(100, 100);
    page2->Append(shifted);
    EXPECT_EQ(page2->HitItem(10, 1, group)->Tag.StringValue(), QStringLiteral("edge"));

    auto far = std::make_shared<GroupItem>(100, 0);
    far->Append(Make<RectItem>("child", 20, 0, 10, 10));
    auto page3 = std::make_shared<Page>(200, 100);
    page3->Append(far);
    EXPECT_EQ(page3->HitItem(125, 5, group)->Tag.StringValue(), QStringLiteral("child"));
}

TEST(HitTestAndSearchTest, AShiftTheIntegerConversionRefusesIsAMiss)
{
    // A group whose box holds the point but whose origin cannot be taken
    // from it as a whole number: nothing is hit, the group copy is set.
    const double huge = 1e300;
    auto group = std::make_shared<GroupItem>(-huge, 0);
    group->Append(std::make_shared<RectItem>(0, 0, 2 * huge, 10));
    auto page = std::make_shared<Page>(100, 100);
    page->Append(group);
    std::shared_ptr<GroupItem> entered;
    EXPECT_EQ(page->HitItem(5, 5, entered), nullptr);
    EXPECT_TRUE(entered);
    const double inf = std::numeric_limits<double>::infinity();
    // An endless box has a NaN right edge: it holds nothing.
    auto open = std::make_shared<GroupItem>(-inf, 0);
    open->Append(std::make_shared<RectItem>(0, 0, inf, 10));
    auto page2 = std::make_shared<Page>(100, 100);
    page2->Append(open);
    std::shared_ptr<GroupItem> untouched;
    EXPECT_EQ(page2->HitItem(5, 5, untouched), nullptr);
    EXPECT_FALSE(untouched);
    EXPECT_TRUE(page2->ItemsAtPoint(5, 5).empty());
}

TEST(HitTestAndSearchTest, SearchFindsTextItemsAtAnyDepthIgnoringCase)
{
    auto inner = std::make_shared<GroupItem>();
    inner->Append(std::make_shared<TextItem>(QStringLiteral("Total: 12"), 0, 0, 10, 10));
    auto outer = std::make_shared<GroupItem>();
    outer->Append(inner);
    auto barcode = std::make_shared<BarcodeItem>(0, 0, 10, 10);
    barcode->SetText(QStringLiteral("12345"));
    auto rect = std::make_shared<RectItem>(0, 0, 1, 1);
    rect->AddMetadata({Pair{"note", "abc"}});
    auto page = std::make_shared<Page>(100, 100);
    page->Append(barcode);
    page->Append(rect);
    page->Append(outer);
    const struct {
        const char *text;
        bool found;
    } cases[] = {{"total", true}, {"TOTAL: 1", true}, {"13", false}, {"123", false}, {"abc", false}, {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(page->Search(QString::fromLatin1(c.text)), c.found) << c.text;
    page->Append(nullptr);
    EXPECT_FALSE(page->Search(QStringLiteral("nothing")));

    Document document;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_shared<Page>(100, 100);
        p->Append(std::make_shared<TextItem>(i % 2 == 0 ? QStringLiteral("xabcx") : QStringLiteral("none"), 0, 0, 1, 1));
        document.AppendPage(p);
    }
    EXPECT_EQ(document.Search(QStringLiteral("ABC")), (std::vector<qint64>{0, 2}));
    EXPECT_TRUE(document.Search(QStringLiteral("zzz")).empty());
    EXPECT_TRUE(document.Search(QString()).empty());
}

}  // namespace
