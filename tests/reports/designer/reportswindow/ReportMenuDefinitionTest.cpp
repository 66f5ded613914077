// The windows that show the designer's menus without commands of their own:
// Close Window is their one enabled item, and Ctrl+W closes them as their
// close box does.

#include "reports/designer/DesignerWindows.h"
#include "reports/model/PreferencesFixture.h"

#include "reports/designer/dialogs/winConstants.h"
#include "reports/designer/preferences/winImageViewer.h"
#include "reports/designer/reportswindow/mbReportDesigner.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <functional>

namespace {

using namespace DesignerWindows;

class ReportMenuDefinitionTest : public PreferencesFixture {};

// The enabled items and submenus under the bar's menus.
void collectEnabled(const QList<QAction *> &items, QStringList &names)
{
    for (const QAction *item : items) {
        if (!item->isSeparator() && item->isEnabled())
            names << item->objectName();
        if (item->menu())
            collectEnabled(item->menu()->actions(), names);
    }
}

QStringList enabledItems(const QMenuBar *bar)
{
    QStringList names;
    for (const QAction *menu : bar->actions())
        if (menu->menu())
            collectEnabled(menu->menu()->actions(), names);
    return names;
}

TEST_F(ReportMenuDefinitionTest, WindowsWithoutCommandsCloseOnCtrlW)
{
    struct Case {
        const char *name;
        std::function<QWidget *()> make;
        std::function<QMenuBar *(QWidget *)> bar;
    };
    const std::vector<Case> cases = {
        {"stored images", [] { return new winImageViewer(); },
         [](QWidget *w) { return static_cast<winImageViewer *>(w)->menuBar(); }},
        {"constants",
         [] {
             auto *w = new winConstants();
             w->setAttribute(Qt::WA_DeleteOnClose);
             return w;
         },
         [](QWidget *w) -> QMenuBar * { return static_cast<winConstants *>(w)->MenuBar(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> window = c.make();
        window->show();
        ASSERT_TRUE(WaitForExposed(window));
        window->activateWindow();
        Settle();
        EXPECT_EQ(enabledItems(c.bar(window)), QStringList{QStringLiteral("FileClose")});

        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QTest::keyClick(target, Qt::Key_W, Qt::ControlModifier);
        Settle();
        EXPECT_TRUE(!window || !window->isVisible());
        delete window;
    }
}

}  // namespace
