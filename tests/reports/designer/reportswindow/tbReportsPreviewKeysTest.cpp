// The Edit menu's keys while a run's pages are in front: the design is out of
// sight, so none of them may change it or copy from it; once the design is
// back in front they work on it again.

#include "EntriesReportWindow.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/canvas/ReportClipboard.h"
#include "reports/designer/controller/DesignerCC.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/designer/viewer/QMR_ZadaruViewer.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace DesignerWindows;

class ReportsPreviewKeysTest : public EntriesReportWindow {
protected:
    void SetUp() override
    {
        EntriesReportWindow::SetUp();
        window->activateWindow();
        ASSERT_NO_FATAL_FAILURE(Open(Write("Plain.zadaru_report", "")));
    }

    // What an Edit command could change: the items, where the first one
    // stands, and the two histories.
    std::tuple<int, double, int, int> Design() const
    {
        DesignerCC *designer = window->ctlDesigner();
        int items = 0;
        double left = -1;
        for (const auto &band : designer->Bands())
            for (const auto &item : band->Items()) {
                if (items++ == 0)
                    left = item->Left;
            }
        return { items, left, designer->UndoCount(), designer->RedoCount() };
    }

    // Typed as the user types it, into what has the focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
        Settle();
    }

    DEZ_PrintKit::DesignCanvasWidget *Canvas() const { return window->ctlDesigner()->GetDesigner(); }
};

TEST_F(ReportsPreviewKeysTest, EditKeysLeaveTheHiddenDesignAloneAndWorkOnItOnceItIsBack)
{
    DEZ_PrintKit::PrintItemRef item;
    for (const auto &band : window->ctlDesigner()->Bands())
        if (!item && !band->Items().empty())
            item = band->Items().front();
    ASSERT_TRUE(item);
    Canvas()->setFocus();
    Canvas()->SelectItem(item);
    Settle();
    // On the design every Edit command has something to act on: a copied
    // item, a step to undo and one to redo.
    Key(Qt::Key_C, Qt::ControlModifier);
    const QString copied = DEZ_PrintKit::ReportClipboard::Data();
    ASSERT_FALSE(copied.isEmpty());
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    Key(Qt::Key_Z, Qt::ControlModifier);
    window->Event_EnableMenuItems();
    for (const char *name : { "EditUndo", "EditRedo", "EditCut", "EditCopy", "EditPaste" })
        ASSERT_TRUE(window->MenuItem(QString::fromLatin1(name))->isEnabled()) << name;

    PreviewCC *preview = window->ctlPreview();
    const auto finished = std::make_shared<int>(0);
    QObject::connect(preview, &PreviewCC::ReportFinished, [finished] { ++*finished; });
    Key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(window->ppView()->currentIndex(), 1);
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return *finished == 1; }, 60000));
    // The page area, where a click on the pages leaves the focus.
    preview->ctlViewer()->setFocus();
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), preview->ctlViewer());

    const auto before = Design();
    // Nothing is copied from a design out of sight.
    DEZ_PrintKit::ReportClipboard::Put(QStringLiteral("[]"));
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(DEZ_PrintKit::ReportClipboard::Data(), QStringLiteral("[]"));
    DEZ_PrintKit::ReportClipboard::Put(copied);
    const struct {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } presses[] = {
        { "Ctrl+Z", Qt::Key_Z, Qt::ControlModifier },
        { "Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier },
        { "Ctrl+X", Qt::Key_X, Qt::ControlModifier },
        { "Ctrl+V", Qt::Key_V, Qt::ControlModifier },
        { "Delete", Qt::Key_Delete, Qt::NoModifier },
        { "Backspace", Qt::Key_Backspace, Qt::NoModifier },
    };
    for (const auto &press : presses) {
        Key(press.key, press.modifiers);
        EXPECT_EQ(Design(), before) << press.what;
        EXPECT_EQ(window->ppView()->currentIndex(), 1) << press.what;
    }
    window->Event_EnableMenuItems();
    for (const char *name : { "EditUndo", "EditRedo", "EditCut", "EditCopy", "EditPaste" })
        EXPECT_FALSE(window->MenuItem(QString::fromLatin1(name))->isEnabled()) << name;

    // Back on the design, the keys act on it again.
    Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(window->ppView()->currentIndex(), 0);
    Canvas()->setFocus();
    Settle();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->ctlDesigner()->UndoCount(), std::get<2>(before) - 1);
}

} // namespace
