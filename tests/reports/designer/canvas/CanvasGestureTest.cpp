#include "CanvasEditsFixture.h"

#include "reports/designer/DesignerWindows.h"

#include <QMouseEvent>

using namespace DEZ_PrintKit;

namespace {

// The canvas driven the way the user drives it: pointer moves, presses,
// drags and releases, with or without Shift, in control pixels. The canvas
// is 400 x 300 and the page wider, so the page starts at x 0 and y 20.
class CanvasGestureTest : public CanvasEditsFixture {
protected:
    void SetUp() override
    {
        CanvasEditsFixture::SetUp();
        canvas->grab();  // a paint places the page
        ASSERT_EQ(canvas->iPageYOffset, 20);
        ASSERT_EQ(canvas->iPageXOffset, 0);
    }
    void send(QEvent::Type type, int x, int y, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        const QPointF at(x, y);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(canvas.get(), &event);
    }
    void hover(int x, int y) { send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoModifier); }
    void press(int x, int y, bool shift = false)
    {
        hover(x, y);
        send(QEvent::MouseButtonPress, x, y, Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier);
    }
    void drag(int x, int y, bool shift = false)
    {
        send(QEvent::MouseMove, x, y, Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier);
    }
    void release(int x, int y) { send(QEvent::MouseButtonRelease, x, y, Qt::NoButton, Qt::NoModifier); }
};

// Body items sit at page (36 + left, 132 + top): control (36 + left, 152 + top).
TEST_F(CanvasGestureTest, ShiftOnTheFirstStepLocksTheMoveToOneAxisUntilTheRelease)
{
    struct Case {
        int dx, dy;
        const char *lock;
        double left, top;  // after a second step of (2, 5) without Shift
    };
    const Case cases[] = {{3, 2, "width", 15, 10}, {0, 4, "height", 10, 19}};
    for (const Case &c : cases) {
        canvas->Bands[1]->Items().clear();
        auto a = add<PrintText>(canvas->Bands[1], QStringLiteral("A"), 10, 10, 20, 20);
        a->Selected = true;
        canvas->aroUndo.clear();
        press(50, 170);
        drag(50 + c.dx, 170 + c.dy, true);
        EXPECT_EQ(canvas->DragConstrain, QString::fromLatin1(c.lock));
        drag(52 + c.dx, 175 + c.dy);
        EXPECT_EQ(a->Left, c.left) << c.lock;
        EXPECT_EQ(a->Top(), c.top) << c.lock;
        release(52 + c.dx, 175 + c.dy);
        EXPECT_TRUE(canvas->DragConstrain.isEmpty());
        EXPECT_EQ(undoNames(), std::vector<QString>{QStringLiteral("Move Item(s)")});
    }
    // A press and release without a move records nothing.
    canvas->aroUndo.clear();
    press(52, 172);
    release(52, 172);
    EXPECT_TRUE(canvas->aroUndo.empty());
}

TEST_F(CanvasGestureTest, ACornerHandleResizesAndOneUndoPutsItBack)
{
    auto r = add<PrintRect>(body, QStringLiteral("R"), 10, 10, 40, 20);
    r->Selected = true;
    const QString before = layoutText();
    // The lower right handle: page (36 + 50, 132 + 30).
    press(86, 182, true);
    EXPECT_EQ(canvas->DragType, QStringLiteral("LowerRight"));
    drag(90, 185, true);  // Shift on the first step: widths only
    drag(100, 200);
    EXPECT_EQ(QRectF(r->Left, r->Top(), r->Width, r->Height), QRectF(10, 10, 54, 20));
    release(100, 200);
    EXPECT_EQ(undoNames(), std::vector<QString>{QStringLiteral("Resize Item(s)")});
    undo();
    EXPECT_EQ(layoutText(), before);
}

TEST_F(CanvasGestureTest, ARubberBandDragSelectsAndReportsOnce)
{
    auto a = add<PrintText>(header, QStringLiteral("A"), 10, 10, 20, 20);  // page 46..66 x 82..102
    auto b = add<PrintText>(body, QStringLiteral("B"), 10, 10, 20, 20);    // page 46..66 x 142..162
    add<PrintText>(body, QStringLiteral("C"), 200, 10, 20, 20);
    press(40, 110);  // page (40, 90): nothing under it
    EXPECT_EQ(canvas->DragType, QStringLiteral("Selection"));
    drag(55, 140);
    drag(70, 170);
    EXPECT_EQ(selectionEvents, 0);
    release(70, 170);
    EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{a, b}));
    EXPECT_EQ(lastSelection, (PrintItemList{a, b}));
    EXPECT_EQ(selectionEvents, 1);
    EXPECT_EQ(canvas->SelectionRectItem, nullptr);
    EXPECT_TRUE(canvas->aroUndo.empty());
}

// A real window under the X server: the page with its bands, items, a
// selection with handles and the rubber band, for a person to look at.
TEST_F(CanvasGestureTest, TheDrawnPageShowsSelectionAndRubberBand)
{
    canvas->resize(700, 420);
    auto t = add<PrintText>(header, QStringLiteral("Title"), 10, 10, 200, 24);
    t->Data = QStringLiteral("Weekly hours");
    t->TextSize = 18;
    auto f = add<PrintField>(body, QStringLiteral("Field1"), 10, 10, 150, 16);
    f->Data = QStringLiteral("entries.duration");
    add<PrintRect>(body, QStringLiteral("Rect1"), 200, 10, 60, 40);
    addLine(footer, QStringLiteral("Line1"), 10, 20, 300, 20);
    canvas->show();
    ASSERT_TRUE(DesignerWindows::WaitForExposed(canvas.get()));
    // The page is centred: (700 - 612) / 2 = 44.
    hover(44 + 36 + 20, 20 + 132 + 15);
    press(44 + 36 + 20, 20 + 132 + 15);
    release(44 + 36 + 20, 20 + 132 + 15);
    EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{f}));
    // A rubber band from page (120, 135) to (330, 175) takes the field and
    // the rectangle (a new band replaces the clicked selection).
    press(44 + 120, 20 + 135);
    drag(44 + 200, 20 + 150);
    drag(44 + 330, 20 + 175);
    DesignerWindows::Settle();
    const QImage shot = canvas->grab().toImage();
    DesignerWindows::Screenshot(canvas.get(), QStringLiteral("design-canvas-edits"));
    EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{f, canvas->Bands[1]->Items()[1]}));
    // Blue handles stand 3 out of the selected field's corners (page
    // 46..196 x 142..158); unselected, it shows its grey frame only.
    const QColor handle = shot.pixelColor(44 + 36 + 10 - 3, 20 + 142 - 3);
    EXPECT_GT(handle.blue(), 200);
    EXPECT_LT(handle.red(), 100);
    EXPECT_EQ(shot.pixelColor(44 + 36 + 10 - 3, 20 + 142 - 3), shot.pixelColor(44 + 36 + 160 + 2, 20 + 142 + 16 + 2));
    // The rubber band's outline, no fill.
    EXPECT_EQ(shot.pixelColor(44 + 120, 20 + 170), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(44 + 225, 20 + 135), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(44 + 225, 20 + 170), QColor(Qt::white));
    release(44 + 330, 20 + 175);
    canvas->hide();
}

}  // namespace
