/*
 * Drives the viewer widget inside a real window and checks its geometry, hit testing, scrolling,
 * zoom, paging and repainting. Each test builds a ViewerWindow, gives its viewer a document,
 * changes scale, page or scroll offset, and then reads either the viewer's state or the pixels of
 * a grabbed picture. Repaints run on a timer, so PaintNow has to come between a change and a look
 * at the picture or the bars. Scale and current page can be read back at once.
 */
#include "reports/designer/DesignerWindows.h"
#include "reports/model/renderers/RenderFixture.h"

#include "reports/designer/viewer/QMR_ZadaruViewer.h"
#include "reports/model/QMR_Zadaru.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace RenderFixture;

// A window holding a viewer of the given size with both bars attached, as
// the preview pane does in its Open handler: vertical first.
struct ViewerWindow {
    // With bars, the page area loses 16 pixels on the right, so 800 leaves 784 and 616 leaves 600.
    // Without them the page is centred in the full width.
    explicit ViewerWindow(int w, int h, bool bars = true)
    {
        window.resize(w, h);
        viewer = new QMR_ZadaruViewer(&window);
        viewer->setGeometry(0, 0, w, h);
        if (bars) {
            // Connected before the window is shown, so that an Open emitted while showing or first
            // painting already finds its handler.
            QObject::connect(viewer, &QMR_ZadaruBaseViewer::Open, viewer, [this] {
                auto *v = new QScrollBar(Qt::Vertical);
                v->resize(15, 100);
                auto *hbar = new QScrollBar(Qt::Horizontal);
                hbar->resize(100, 15);
                viewer->SetVerticalScrollbar(v);
                viewer->SetHorizontalScrollbar(hbar);
            });
        }
        window.show();
        DesignerWindows::WaitForExposed(&window);
        PaintNow();
    }
    // Waits for the viewer's own repaint timer.
    void PaintNow()
    {
        // The count is taken before Update; taken afterwards, it could already include the paint
        // being waited for, and the wait would run on for another.
        const int before = viewer->PaintCount();
        viewer->Update();
        TestEnvironment::ProcessEventsUntil([&] { return viewer->PaintCount() > before; });
    }
    QImage Shot() { return viewer->grab().toImage(); }
    QWidget window;
    // A child of window, which deletes it; it must not be deleted separately.
    QMR_ZadaruViewer *viewer = nullptr;
};

// sendEvent delivers directly, so the viewer's handlers have run when this returns and a test can
// check the result without an event loop. The release carries NoButton because Qt reports the
// buttons still held after the event.
void Click(QWidget *w, int x, int y)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The angle is in Qt's eighths of a degree, 120 to a notch, and a negative y turns towards the
// user. The pixel delta is left null, so only the angle can cause scrolling.
void Wheel(QWidget *w, QPoint angle)
{
    QWheelEvent wheel(QPointF(100, 100), w->mapToGlobal(QPointF(100, 100)), QPoint(), angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

// Drops the alpha byte, so that pixels compare equal to plain 0xRRGGBB values.
QRgb At(const QImage &shot, int x, int y)
{
    return shot.pixel(x, y) & 0xFFFFFF;
}

TEST(ViewerTest, TheShowcaseAtEveryZoomAndFit)
{
    ViewerWindow w(800, 600);
    auto doc = ShowcaseDocument();
    w.viewer->SetDocument(doc);
    w.PaintNow();
    // At 100 % the page (layout 605) is centred in the 784 pixels left of the
    // vertical bar: its left edge at Trunc(392 - 302.5) = 89, its top at 10.
    QImage shot = w.Shot();
    DesignerWindows::Screenshot(&w.window, "viewer-100");
    EXPECT_EQ(w.viewer->View()->ViewLeft, 89);
    EXPECT_EQ(At(shot, 5, 300), 0x7F7F7Fu);         // the grey around the page
    EXPECT_EQ(At(shot, 0, 300), 0xC5C5C5u);         // the frame
    EXPECT_EQ(At(shot, 89 + 3, 10 + 3), 0xFFFFFFu);  // the white page
    EXPECT_EQ(At(shot, 89 + 120, 10 + 220), 0x80C0F0u);  // the filled rectangle
    EXPECT_EQ(At(shot, 89 + 300, 10 + 220), 0xF0C040u);  // the oval
    EXPECT_EQ(At(shot, 89 + 330, 10 + 310), 0xFF0000u);  // the stretched picture's first quarter
    EXPECT_EQ(At(shot, 89 + 500, 10 + 390), 0xFFFFFFu);  // below the fitted picture

    w.viewer->SetScale(0.5);
    w.PaintNow();
    shot = w.Shot();
    DesignerWindows::Screenshot(&w.window, "viewer-50");
    // The layout width is the scaled page plus 10: 595 * 0.5 + 10 = 307.5. Centred in 784 that
    // gives 392 - 153.75 = 238.25, cut to 238. The sample point below is the 100 % one with its
    // page offsets halved.
    EXPECT_EQ(w.viewer->View()->ViewLeft, 238);
    EXPECT_EQ(At(shot, 238 + 60, 10 + 110), 0x80C0F0u);

    w.viewer->SetScaleFitPage();
    // Height decides here: 600 / 842 less an allowance of 0.05, about 0.663. The whole widget
    // height counts, bars included, and the scale is set before any repaint.
    EXPECT_NEAR(w.viewer->Scale(), 600.0 * 72 / (842 * 72) - 0.05, 1e-12);
    w.PaintNow();
    DesignerWindows::Screenshot(&w.window, "viewer-fit-page");
    EXPECT_FALSE(w.viewer->VerticalScrollbar()->isEnabled());

    w.viewer->SetScaleFitWidth();
    // 800 / 595 less 0.15 is about 1.195, which makes the page about 1006 pixels high in a 600
    // pixel window; hence the enabled vertical bar below.
    EXPECT_NEAR(w.viewer->Scale(), 800.0 * 72 / (595 * 72) - 0.15, 1e-12);
    w.PaintNow();
    shot = w.Shot();
    DesignerWindows::Screenshot(&w.window, "viewer-fit-width");
    EXPECT_TRUE(w.viewer->VerticalScrollbar()->isEnabled());
    // The corner between the two bars is light grey.
    EXPECT_EQ(At(shot, 790, 590), 0xC5C5C5u);
}

TEST(ViewerTest, ClicksReportTheItemAndItsInnermostGroup)
{
    ViewerWindow w(800, 600);
    auto doc = ShowcaseDocument();
    w.viewer->SetDocument(doc);
    w.PaintNow();
    // Filled by the signal during each click. Three clicks must leave two entries, as the grey
    // around the page reports nothing.
    std::vector<std::pair<QMR_Zadaru::ItemRef, std::shared_ptr<QMR_Zadaru::GroupItem>>> selected;
    QObject::connect(w.viewer, &QMR_ZadaruBaseViewer::ObjectSelected, w.viewer,
                     [&](QMR_Zadaru::ItemRef item, std::shared_ptr<QMR_Zadaru::GroupItem> group) {
                         selected.emplace_back(item, group);
                     });
    const auto page = doc->Page(0);
    Click(w.viewer, 89 + 100, 10 + 220);  // the rectangle
    Click(w.viewer, 89 + 40 + 10 + 50, 10 + 300 + 10 + 30);  // inside both groups
    Click(w.viewer, 5, 300);  // the grey
    ASSERT_EQ(selected.size(), 2u);
    // An item lying directly on the page comes with a null group.
    EXPECT_EQ(selected[0].first, page->Item(3));
    EXPECT_EQ(selected[0].second, nullptr);
    ASSERT_NE(selected[1].second, nullptr);
    // The first child in list order holding the point answers: the outer
    // group's own rectangle, with a copy of the outer group.
    EXPECT_EQ(selected[1].second->Left(), 40);
    EXPECT_EQ(selected[1].second->Ubound(), 2);
    EXPECT_NE(selected[1].second, page->Item(7));
    EXPECT_NE(selected[1].first, nullptr);

    const auto items = w.viewer->ItemsAtPoint(89 + 100, 10 + 350);
    ASSERT_GE(items.size(), 2u);  // the outer group, then what inside it holds the point
    // Here the page's own object is returned, unlike the copied group that the signal hands out.
    EXPECT_EQ(items[0], page->Item(7));

    // At a scale of 0 nothing can be hit.
    w.viewer->SetScale(0);
    // The same spot selected the rectangle earlier, so a hit would add a third entry.
    Click(w.viewer, 89 + 100, 10 + 220);
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_TRUE(w.viewer->ItemsAtPoint(100, 100).empty());
}

TEST(ViewerTest, TheWheelScrollsThroughTheBarsUnlessTheOwnerTakesIt)
{
    ViewerWindow w(800, 600);
    w.viewer->SetDocument(ShowcaseDocument());
    // At 200 % the page is larger than the window both ways, which gives both bars a range to
    // scroll in.
    w.viewer->SetScale(2);
    w.PaintNow();
    QScrollBar *v = w.viewer->VerticalScrollbar();
    QScrollBar *h = w.viewer->HorizontalScrollbar();
    ASSERT_TRUE(v->isEnabled());
    Wheel(w.viewer, QPoint(0, -120));  // one notch towards the user
    // One notch moves 40 pixels, so the -240 sent sideways further down moves the other bar by 80.
    EXPECT_EQ(v->value(), 40);
    EXPECT_EQ(w.viewer->ScrollY(), 40);
    EXPECT_EQ(w.viewer->View()->ViewTop, 10 - 40);
    Wheel(w.viewer, QPoint(-240, 0));
    EXPECT_EQ(h->value(), 80);
    int asked = 0;
    // Returning true keeps the event from the bars. The callback's dy has the opposite sign to
    // Qt's angle: -120 arrives as a positive dy, the handler claims it, and the bar stays at 40
    // instead of moving to 80.
    w.viewer->MouseWheel = [&](int, int, int, int dy) {
        ++asked;
        return dy > 0;
    };
    Wheel(w.viewer, QPoint(0, -120));
    EXPECT_EQ(v->value(), 40);
    EXPECT_EQ(asked, 1);
    DesignerWindows::Screenshot(&w.window, "viewer-200-scrolled");
}

TEST(ViewerTest, BarsArePlacedAlongTheEdgesAndRangedByTheLayout)
{
    ViewerWindow w(500, 400);
    QScrollBar *h = w.viewer->HorizontalScrollbar();
    QScrollBar *v = w.viewer->VerticalScrollbar();
    // The bars keep their own thickness of 15 and sit one pixel inside the frame: 400 - 15 - 1 =
    // 384 for the top of this one, 500 - 15 - 1 = 484 for the left of the other. Each stops where
    // the other begins.
    EXPECT_EQ(h->geometry(), QRect(1, 384, 483, 15));
    EXPECT_EQ(v->geometry(), QRect(484, 1, 15, 383));
    // No page: both shown, disabled, at 0 with maximum 0.
    EXPECT_TRUE(h->isVisible());
    EXPECT_FALSE(h->isEnabled());
    EXPECT_EQ(h->maximum(), 0);

    struct Case {
        double pageWidth;
        bool enabled;
        int maximum;
    } cases[] = {{790, true, 210}, {591, true, 11}, {590, false, 0}};
    ViewerWindow wide(616, 400);  // 600 pixels left of the vertical bar
    ASSERT_EQ(wide.viewer->ViewWidth(), 600);
    for (const Case &c : cases) {
        auto doc = std::make_shared<QMR_Zadaru::Document>();
        doc->AppendPage(std::make_shared<QMR_Zadaru::Page>(c.pageWidth, 300));
        wide.viewer->SetDocument(doc);
        wide.PaintNow();
        EXPECT_EQ(wide.viewer->HorizontalScrollbar()->isEnabled(), c.enabled) << c.pageWidth;
        EXPECT_EQ(wide.viewer->HorizontalScrollbar()->maximum(), c.maximum) << c.pageWidth;
    }
    // Scrolled to the end, then zoomed out until the page fits: the offset
    // goes back to 0.
    auto doc = std::make_shared<QMR_Zadaru::Document>();
    doc->AppendPage(std::make_shared<QMR_Zadaru::Page>(790, 300));
    wide.viewer->SetDocument(doc);
    wide.PaintNow();
    wide.viewer->HorizontalScrollbar()->setValue(210);
    // Moving the bar shifts the view at once, without a paint. The page's right edge is then at
    // 790 - 200 = 590, leaving a 10 pixel margin.
    EXPECT_EQ(wide.viewer->View()->ViewLeft, 10 - 210);
    // The layout shrinks to 790 * 0.5 + 10 = 405, below 600, so the old offset of 210 has no range
    // left.
    wide.viewer->SetScale(0.5);
    wide.PaintNow();
    wide.PaintNow();
    EXPECT_EQ(wide.viewer->ScrollX(), 0);
    EXPECT_EQ(wide.viewer->HorizontalScrollbar()->value(), 0);
    EXPECT_FALSE(wide.viewer->HorizontalScrollbar()->isEnabled());
}

TEST(ViewerTest, FitsAndTheirLimits)
{
    struct Case {
        int w, h;
        double page, pageHeight;
        // Fit page gives the smaller of width ratio - 0.15 and height ratio - 0.05. In the second
        // case both ratios are 1, so 0.85 wins over 0.95 and equals the fit to width.
        double fitPage, fitWidth;
    } cases[] = {
        {800, 600, 612, 792, 43200.0 / 57024 - 0.05, 57600.0 / 44064 - 0.15},
        {612, 792, 612, 792, 0.85, 0.85},
    };
    for (const Case &c : cases) {
        ViewerWindow w(c.w, c.h, false);
        auto doc = std::make_shared<QMR_Zadaru::Document>();
        doc->AppendPage(std::make_shared<QMR_Zadaru::Page>(c.page, c.pageHeight));
        w.viewer->SetDocument(doc);
        w.viewer->SetScaleFitPage();
        EXPECT_NEAR(w.viewer->Scale(), c.fitPage, 1e-12);
        w.viewer->SetScaleFitWidth();
        EXPECT_NEAR(w.viewer->Scale(), c.fitWidth, 1e-12);
    }
    EXPECT_NEAR(43200.0 / 57024 - 0.05, 0.7076, 1e-4);
    EXPECT_NEAR(57600.0 / 44064 - 0.15, 1.1572, 1e-4);

    // In a 5 pixel window the allowances exceed the ratios: 5 / 612 - 0.15 is negative. Such a fit
    // is dropped and the previous scale stays, which is why 0.8 is set first and expected
    // throughout.
    ViewerWindow tiny(5, 5, false);
    tiny.viewer->SetScale(0.8);
    tiny.viewer->SetScaleFitPage();  // no document
    EXPECT_EQ(tiny.viewer->Scale(), 0.8);
    auto doc = std::make_shared<QMR_Zadaru::Document>();
    doc->AppendPage(std::make_shared<QMR_Zadaru::Page>(612, 792));
    doc->AppendPage(std::make_shared<QMR_Zadaru::Page>(0.001, 792));
    tiny.viewer->SetDocument(doc);
    tiny.viewer->SetScaleFitPage();  // would be below 0
    tiny.viewer->SetScaleFitWidth();
    EXPECT_EQ(tiny.viewer->Scale(), 0.8);
    // A different limit: 5 / 0.001 would give an enormous scale, not a negative one, and it is
    // refused as well.
    tiny.viewer->SetCurrentPage(1);  // a page of no width
    tiny.viewer->SetScaleFitWidth();
    EXPECT_EQ(tiny.viewer->Scale(), 0.8);
}

TEST(ViewerTest, PagingStaysInsideTheDocument)
{
    ViewerWindow w(400, 300, false);
    QMR_ZadaruViewer &v = *w.viewer;
    v.NextPage();
    EXPECT_EQ(v.CurrentPage(), 0);
    auto ten = std::make_shared<QMR_Zadaru::Document>();
    // Each page has its own width, so a width of 108 proves that index 8 is shown.
    for (int i = 0; i < 10; ++i)
        ten->AppendPage(std::make_shared<QMR_Zadaru::Page>(100 + i, 100));
    v.SetDocument(ten);
    v.GotoPage(8);
    ASSERT_EQ(v.VisiblePages().size(), 1u);
    EXPECT_EQ(v.VisiblePages()[0]->Width(), 108);
    auto three = ShowcaseDocument(3);
    // A new document does not reset the current page; the index stays at 8 until GotoPage moves
    // it.
    v.SetDocument(three);
    EXPECT_TRUE(v.VisiblePages().empty());  // index 8 has no page
    v.GotoPage(0);
    EXPECT_EQ(v.VisiblePages()[0], three->Page(0));
    // The steps build on one another, each starting from the page the last one left. GotoPage
    // ignores an index outside the document instead of clamping it, so 3 leaves page 0.
    // SetCurrentPage stores anything, even -3; from there NextPage still advances to -2, but
    // PreviousPage refuses to go to a negative index.
    struct Step {
        std::function<void()> act;
        qint64 page;
    } steps[] = {
        {[&] { v.PreviousPage(); }, 0},
        {[&] { v.GotoPage(-1); }, 0},
        {[&] { v.GotoPage(3); }, 0},
        {[&] { v.GotoPage(2); }, 2},
        {[&] { v.NextPage(); }, 2},
        {[&] { v.PreviousPage(); }, 1},
        {[&] { v.SetCurrentPage(-3); }, -3},
        {[&] { v.NextPage(); }, -2},
        {[&] { v.PreviousPage(); }, -2},
    };
    for (const Step &s : steps) {
        s.act();
        EXPECT_EQ(v.CurrentPage(), s.page);
    }
    v.SetDocument(nullptr);
    EXPECT_TRUE(v.VisiblePages().empty());
    // Removing the document leaves the index untouched too.
    EXPECT_EQ(v.CurrentPage(), -2);
}

TEST(ViewerTest, ChangesWithinTenMillisecondsCostOnePaint)
{
    ViewerWindow w(400, 300, false);
    w.viewer->SetDocument(ShowcaseDocument());
    w.PaintNow();
    // Lets paints left over from the set-up finish before the count is read.
    DesignerWindows::Settle();
    const int before = w.viewer->PaintCount();
    w.viewer->SetScale(0.3);
    w.viewer->SetScale(0.4);
    w.viewer->SetScale(0.5);
    w.viewer->SetScale(0.5);  // equal: nothing
    TestEnvironment::ProcessEventsUntil([&] { return w.viewer->PaintCount() > before; });
    // Gives a surplus second paint time to happen; without this wait the exact count below could
    // miss it.
    DesignerWindows::Settle();
    EXPECT_EQ(w.viewer->PaintCount(), before + 1);
}

// A table wider than the paper is cut off at the page edge in print and PDF;
// the preview shows the same sheet, not the spill onto the grey around it.
TEST(ViewerTest, ItemsPastThePageEdgesAreCutOffAtTheSheet)
{
    ViewerWindow w(600, 500, false);
    auto doc = std::make_shared<QMR_Zadaru::Document>();
    auto page = std::make_shared<QMR_Zadaru::Page>(200, 200);
    // Starts at 150 and is 200 wide and high, so it reaches 350 on a sheet of 200. The outside
    // samples at 260 lie within the item but off the sheet, and would turn blue if the item were
    // not clipped.
    page->Append(std::make_shared<QMR_Zadaru::RectItem>(
        150, 150, 200, 200, Style({{"FillColor", ::Color(0x80, 0xC0, 0xF0)}})));
    doc->AppendPage(page);
    w.viewer->SetDocument(doc);
    w.PaintNow();
    const QImage shot = w.Shot();
    // The page (layout 210) is centred in 600 pixels: left 195, top 10.
    ASSERT_EQ(w.viewer->View()->ViewLeft, 195);
    struct Case {
        const char *where;
        int x, y;
        QRgb expected;
    };
    const Case cases[] = {
        {"the part on the sheet", 195 + 175, 10 + 175, 0x80C0F0u},
        {"past the right edge", 195 + 260, 10 + 175, 0x7F7F7Fu},
        {"past the bottom edge", 195 + 175, 10 + 260, 0x7F7F7Fu},
        {"past the corner", 195 + 260, 10 + 260, 0x7F7F7Fu},
    };
    for (const Case &c : cases)
        EXPECT_EQ(At(shot, c.x, c.y), c.expected) << c.where;
}

TEST(ViewerTest, APageThatFailsToDrawKeepsTheBackgroundAndTheFrame)
{
    ViewerWindow w(400, 300, false);
    auto doc = std::make_shared<QMR_Zadaru::Document>();
    auto page = std::make_shared<QMR_Zadaru::Page>(200, 200);
    // A valid item comes first, so the failure strikes when drawing of the page is already under
    // way.
    page->Append(std::make_shared<QMR_Zadaru::RectItem>(0, 0, 50, 50));
    page->Append(nullptr);  // the walk raises here
    doc->AppendPage(page);
    w.viewer->SetDocument(doc);
    w.PaintNow();
    w.PaintNow();
    const QImage shot = w.Shot();
    EXPECT_EQ(At(shot, 0, 100), 0xC5C5C5u);
    // The page would start at 95, (400 - 210) / 2, so x = 5 is background whether or not the page
    // is drawn.
    EXPECT_EQ(At(shot, 5, 100), 0x7F7F7Fu);
}

}  // namespace
