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

// Opens each window listed by `barWindows()` and checks its menu bar from the keyboard. A
// `BarWindow` pairs a factory with the accessor for that window's bar, so both tests run one loop
// over different classes. Each window is shown and activated before keys are sent, since shortcuts
// depend on the active window.
class ReportMenuDefinitionTest : public PreferencesFixture {};

// The enabled items and submenus under the bar's menus.
void collectEnabled(const QList<QAction *> &items, QStringList &names)
{
    for (const QAction *item : items) {
        if (!item->isSeparator() && item->isEnabled())
            names << item->objectName();
        // Submenus are entered even when their own item is disabled, so an enabled command inside
        // one is still found.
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

// The windows that wear the designer's menus besides the Reports window.
struct BarWindow {
    const char *name;
    std::function<QWidget *()> make;
    // Casts without a check, so it may only be given a widget made by the same entry's `make`.
    std::function<QMenuBar *(QWidget *)> bar;
};

std::vector<BarWindow> barWindows()
{
    return {
        {"stored images", [] { return new winImageViewer(); },
         [](QWidget *w) { return static_cast<winImageViewer *>(w)->menuBar(); }},
        {"constants",
         [] {
             auto *w = new winConstants();
             // Closing then deletes the window, and the tests' QPointer turns null.
             w->setAttribute(Qt::WA_DeleteOnClose);
             return w;
         },
         [](QWidget *w) -> QMenuBar * { return static_cast<winConstants *>(w)->MenuBar(); }},
    };
}

// Shown and active, as a window the user just opened.
QPointer<QWidget> openActive(const BarWindow &c)
{
    QPointer<QWidget> window = c.make();
    window->show();
    EXPECT_TRUE(WaitForExposed(window));
    window->activateWindow();
    Settle();
    return window;
}

QWidget *keyTarget(QWidget *window)
{
    // Keys go where a user's would, to the focused widget, or to the window itself when nothing
    // has the focus.
    return QApplication::focusWidget() ? QApplication::focusWidget() : window;
}

TEST_F(ReportMenuDefinitionTest, WindowsWithoutCommandsCloseOnCtrlW)
{
    for (const BarWindow &c : barWindows()) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> window = openActive(c);
        EXPECT_EQ(enabledItems(c.bar(window)), QStringList{QStringLiteral("FileClose")});

        QTest::keyClick(keyTarget(window), Qt::Key_W, Qt::ControlModifier);
        Settle();
        // Hidden or already deleted both count as closed. The delete after it does nothing on a
        // null pointer.
        EXPECT_TRUE(!window || !window->isVisible());
        delete window;
    }
}

TEST_F(ReportMenuDefinitionTest, EveryMenuOpensWithAltAndItsLetter)
{
    const struct {
        Qt::Key key;
        const char *menu;
    } keys[] = {{Qt::Key_F, "FileMenu"},  {Qt::Key_E, "EditMenu"},  {Qt::Key_V, "ViewMenu"},
                {Qt::Key_R, "ReportMenu"}, {Qt::Key_T, "ToolsMenu"}, {Qt::Key_H, "HelpMenu"}};
    for (const BarWindow &c : barWindows()) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> window = openActive(c);
        for (const auto &k : keys) {
            QTest::keyClick(keyTarget(window), k.key, Qt::AltModifier);
            Settle();
            QWidget *popup = QApplication::activePopupWidget();
            // With no popup open the text "none" is compared, so the failure reads clearly and no
            // null pointer is used.
            EXPECT_EQ(popup ? popup->objectName().toStdString() : std::string("none"), k.menu);
            // An open popup takes the keyboard, so it is closed before the next letter is tried.
            if (popup)
                popup->close();
            Settle();
        }
        delete window;
    }
}

}  // namespace
