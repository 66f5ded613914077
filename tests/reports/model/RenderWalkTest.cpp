// The render walk: which renderer calls a document, a page, a group and each
// item kind make, in which order, and how failures stop the walk.

#include "ModelTestSupport.h"

#include "platform/RuntimeException.h"
#include "reports/model/Page.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/StyleSet.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace QMR_Zadaru;
using ModelTest::Make;
using ModelTest::RecordingRenderer;

namespace {

// The height is fixed at 100; the width doubles as the page's label, since the recorder writes it
// into its entries, as in "BeginPage:3". Pages of one document therefore need different widths to
// be told apart. Items are appended unchecked, so a test can put a nullptr among them.
PageRef PageOf(double width, ItemList items)
{
    auto page = std::make_shared<Page>(width, 100);
    for (const ItemRef &item : items)
        page->Append(item);
    return page;
}

TEST(RenderWalkTest, DocumentsPagesAndGroupsGiveTheirCallSequences)
{
    // One row of the table: the name is printed when the row fails, and build makes the document
    // only when its turn comes.
    struct Case {
        const char *name;
        std::function<std::shared_ptr<Document>()> build;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"no pages", [] { return std::make_shared<Document>(); }, {"BeginDocument", "EndDocument"}},
        {"two empty pages",
         [] {
             // A page without items still gets its Begin and End pair, and the pages come in the
             // order they were appended.
             auto d = std::make_shared<Document>();
             d->AppendPage(PageOf(1, {}));
             d->AppendPage(PageOf(2, {}));
             return d;
         },
         {"BeginDocument", "BeginPage:1", "EndPage:1", "BeginPage:2", "EndPage:2", "EndDocument"}},
        {"text drawn after the group's line",
         [] {
             // The text is appended first but expected last: a group draws its other children in a
             // first pass and its texts in a second.
             auto group = Make<GroupItem>("g");
             group->Append(Make<TextItem>("t", QStringLiteral("x"), 0, 0, 10, 10));
             group->Append(Make<LineItem>("l", 0, 0, 5, 5));
             auto d = std::make_shared<Document>();
             d->AppendPage(PageOf(1, {Make<RectItem>("r", 0, 0, 1, 1), group, Make<OvalItem>("o", 0, 0, 1, 1)}));
             return d;
         },
         {"BeginDocument", "BeginPage:1", "Rect:r", "BeginGroup:g", "Line:l", "PlainText:t", "EndGroup:g", "Oval:o",
          "EndPage:1", "EndDocument"}},
        {"nested groups keep two passes each",
         [] {
             // Traced: G's first pass skips the texts A and C, draws B and then walks D
             // completely, where F comes before E. Only then does G's second pass draw A and C. So
             // the inner text E comes before the outer text A, although A was appended first; the
             // passes belong to each group and are not shared across the nesting.
             auto inner = Make<GroupItem>("D");
             inner->Append(Make<TextItem>("E", QStringLiteral("e"), 0, 0, 1, 1));
             inner->Append(Make<RoundRectItem>("F", 0, 0, 1, 1, 2, 2));
             auto outer = Make<GroupItem>("G");
             outer->Append(Make<TextItem>("A", QStringLiteral("a"), 0, 0, 1, 1));
             outer->Append(Make<RectItem>("B", 0, 0, 1, 1));
             outer->Append(Make<TextItem>("C", QStringLiteral("c"), 0, 0, 1, 1));
             outer->Append(inner);
             auto d = std::make_shared<Document>();
             d->AppendPage(PageOf(3, {outer}));
             return d;
         },
         {"BeginDocument", "BeginPage:3", "BeginGroup:G", "Rect:B", "BeginGroup:D", "RoundRect:F", "PlainText:E",
          "EndGroup:D", "PlainText:A", "PlainText:C", "EndGroup:G", "EndPage:3", "EndDocument"}},
        {"every kind reaches its own operation",
         [] {
             // These items sit directly on the page and are expected in the order they were
             // appended.
             auto d = std::make_shared<Document>();
             d->AppendPage(PageOf(4, {Make<ImageItem>("i", QImage(2, 2, QImage::Format_RGB32)),
                                      Make<BarcodeItem>("b", 0, 0, 1, 1), Make<RoundRectItem>("rr", 0, 0, 1, 1, 1, 1)}));
             return d;
         },
         {"BeginDocument", "BeginPage:4", "Image:i", "Barcode:b", "RoundRect:rr", "EndPage:4", "EndDocument"}},
    };
    for (const Case &c : cases) {
        // A new recorder for each case, because calls collects entries over its whole life.
        RecordingRenderer renderer;
        View view;
        c.build()->Render(&renderer, view);
        EXPECT_EQ(renderer.calls, c.expected) << c.name;
        // Compares addresses: the renderer must be handed the caller's own view object, not a copy
        // of it.
        EXPECT_TRUE(c.expected.size() == 0 || renderer.lastView == &view) << c.name;
    }
}

TEST(RenderWalkTest, OnePageThroughTheInterfacesMatchesThePagesOwnWalk)
{
    auto group = Make<GroupItem>("g");
    group->Append(Make<TextItem>("t", QStringLiteral("x"), 0, 0, 1, 1));
    group->Append(Make<OvalItem>("o", 0, 0, 1, 1));
    const PageRef page = PageOf(7, {Make<LineItem>("l", 0, 0, 1, 1), group});
    // Two recorders, one for the page's own Render and one for the free function, so the two
    // sequences can be compared entry by entry. The literal list below then keeps both from being
    // wrong in the same way.
    RecordingRenderer own, viaInterfaces;
    View view;
    page->Render(&own, view);
    QMR_Zadaru::Render(page, &viaInterfaces, view);
    EXPECT_EQ(own.calls, viaInterfaces.calls);
    EXPECT_EQ(own.calls, (QStringList{"BeginPage:7", "Line:l", "BeginGroup:g", "Oval:o", "PlainText:t", "EndGroup:g",
                                      "EndPage:7"}));
}

TEST(RenderWalkTest, NilsAndFailuresStopTheWalkWithoutEndCalls)
{
    // In the blocks below a missing End entry is the proof that the exception left the walk at
    // once: nothing closes a page, group or document that was begun. Whoever catches the exception
    // must treat the output as incomplete.
    View view;
    {
        // A nil page is refused before any renderer call (every renderer
        // would take it apart).
        RecordingRenderer renderer;
        EXPECT_THROW(QMR_Zadaru::Render(nullptr, &renderer, view), NilObjectException);
        EXPECT_TRUE(renderer.calls.isEmpty());
    }
    {
        // The nil stands between two rectangles, so the expected list shows that "a" was drawn
        // before the nil was reached and that "b" never was.
        const PageRef page = PageOf(1, {Make<RectItem>("a", 0, 0, 1, 1), nullptr, Make<RectItem>("b", 0, 0, 1, 1)});
        // The first round uses the page's own walk, the second the free function; both must stop
        // at the same place.
        for (int viaInterfaces = 0; viaInterfaces < 2; ++viaInterfaces) {
            RecordingRenderer renderer;
            if (viaInterfaces)
                EXPECT_THROW(QMR_Zadaru::Render(page, &renderer, view), NilObjectException);
            else
                EXPECT_THROW(page->Render(&renderer, view), NilObjectException);
            EXPECT_EQ(renderer.calls, (QStringList{"BeginPage:1", "Rect:a"}));
        }
    }
    {
        // BeginPage of the second page fails: the first page is complete, no
        // EndDocument follows.
        auto d = std::make_shared<Document>();
        d->AppendPage(PageOf(1, {Make<RectItem>("a", 0, 0, 1, 1)}));
        d->AppendPage(PageOf(2, {Make<RectItem>("b", 0, 0, 1, 1)}));
        RecordingRenderer renderer;
        // The hook runs before the entry is recorded, so a call it refuses is missing from the
        // list: "BeginPage:2" does not appear below.
        renderer.beforeCall = [](const QString &entry) {
            if (entry == QLatin1String("BeginPage:2"))
                throw IOException(QStringLiteral("disk full"));
        };
        EXPECT_THROW(d->Render(&renderer, view), IOException);
        EXPECT_EQ(renderer.calls, (QStringList{"BeginDocument", "BeginPage:1", "Rect:a", "EndPage:1"}));
    }
    {
        // A nil child of a group: no EndGroup, no EndPage.
        auto group = Make<GroupItem>("g");
        // The text comes before the nil yet is not in the expected list: the nil already raises in
        // the first pass, and texts wait for the second.
        group->Append(Make<TextItem>("t", QStringLiteral("x"), 0, 0, 1, 1));
        group->Append(nullptr);
        RecordingRenderer renderer;
        EXPECT_THROW(PageOf(1, {group})->Render(&renderer, view), NilObjectException);
        EXPECT_EQ(renderer.calls, (QStringList{"BeginPage:1", "BeginGroup:g"}));
    }
    // A nil renderer: nothing is called anywhere.
    auto d = std::make_shared<Document>();
    // The page is empty, so the exceptions below come from the document and the page themselves
    // and not from an item.
    d->AppendPage(PageOf(1, {}));
    EXPECT_THROW(d->Render(nullptr, view), NilObjectException);
    EXPECT_THROW(d->Page(0)->Render(nullptr, view), NilObjectException);
    EXPECT_THROW(QMR_Zadaru::Render(d->Page(0), nullptr, view), NilObjectException);
    // One item of each kind. The group has no children and must raise all the same, so its check
    // of the renderer cannot depend on drawing a child.
    const ItemList kinds = {std::make_shared<RectItem>(0, 0, 1, 1),
                            std::make_shared<RoundRectItem>(0, 0, 1, 1, 1, 1),
                            std::make_shared<OvalItem>(0, 0, 1, 1),
                            std::make_shared<LineItem>(0, 0, 1, 1),
                            std::make_shared<TextItem>(),
                            std::make_shared<ImageItem>(QImage()),
                            std::make_shared<BarcodeItem>(0, 0, 1, 1),
                            std::make_shared<GroupItem>()};
    // The item's "type" value names the kind that failed.
    for (const ItemRef &item : kinds)
        EXPECT_THROW(item->Render(nullptr, view), NilObjectException) << item->Value("type").StringValue().toStdString();
    // A plain item has no walk of its own.
    RecordingRenderer renderer;
    // The base class raises instead of drawing nothing, so a new item kind without a Render of its
    // own is noticed at its first use.
    EXPECT_THROW(std::make_shared<Item>()->Render(&renderer, view), RuntimeException);
    EXPECT_TRUE(renderer.calls.isEmpty());
}

TEST(RenderWalkTest, ViewConversionsAndTheirInverses)
{
    View view;
    // Positions are scaled and then shifted, x * Scale + ViewLeft: 5 * 2 + 10 = 20 and 0.25 * 2 +
    // 10 = 10.5. Widths and heights are only scaled, 5 * 2 = 10. The way back subtracts before it
    // divides: (20 - 10) / 2 = 5.
    view.Scale = 2;
    view.ViewLeft = 10;
    view.ViewTop = 0;
    EXPECT_EQ(view.ViewXFromX(5), 20);
    EXPECT_EQ(view.ViewXFromX(0.25), 10.5);
    EXPECT_EQ(view.ViewWFromWidth(5), 10);
    EXPECT_EQ(view.ViewHFromHeight(7), 14);
    EXPECT_EQ(view.ViewYFromY(3), 6);
    EXPECT_EQ(view.XFromViewX(20), 5);
    EXPECT_EQ(view.YFromViewY(6), 3);
    // A negative offset and a fractional scale for the round trip: y = 2.5 gives 2.5 * 0.75 - 4 =
    // -2.125, and (-2.125 + 4) / 0.75 = 2.5 again. Dividing by 0.75 may round, hence the
    // comparison with a tolerance.
    view.ViewTop = -4;
    view.Scale = 0.75;
    for (double x : {0.0, 1.5, 33.25, -12.0})
        EXPECT_DOUBLE_EQ(view.XFromViewX(view.ViewXFromX(x)), x);
    for (double y : {0.0, 2.5, 100.0})
        EXPECT_DOUBLE_EQ(view.YFromViewY(view.ViewYFromY(y)), y);

    // A new View has scale 0 and offsets 0, so every position and size becomes 0 until a caller
    // sets Scale. Backwards it divides by that zero: 5 / 0 is infinite and 0 / 0 is not a number.
    const View fresh;
    EXPECT_EQ(fresh.ViewXFromX(123), 0);
    EXPECT_EQ(fresh.ViewYFromY(-5), 0);
    EXPECT_EQ(fresh.ViewWFromWidth(9), 0);
    // Scale 0: the reverse conversions give infinity or NaN, nothing raised.
    EXPECT_TRUE(std::isinf(fresh.XFromViewX(5)));
    EXPECT_TRUE(std::isnan(fresh.YFromViewY(0)));
}

}  // namespace
