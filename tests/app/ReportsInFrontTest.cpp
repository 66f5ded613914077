// Run on an X server of their own (KeyboardOnAServerOfItsOwn in CMakeLists): which
// window has the keyboard is the server's, and the cases running at the same
// time on the shared one would move it.
#include "core/EngineTestHelper.h"
#include "platform/DialogRecorder.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/model/PreferencesModule.h"
#include "support/ShownWindows.h"
#include "support/TestEnvironment.h"

#include <QPointer>

#include <gtest/gtest.h>

// The status menu's Reports command opens its window with the keyboard, as
// its other commands do: without a window manager, a window that is only
// shown leaves the keys with the window they were typed in before.
TEST(DISABLED_ReportsInFrontTest, ANewReportsWindowTakesTheKeyboard)
{
    EngineTestHelper::Start();
    PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
    DialogRecorder dialogs;
    QWidget before;
    before.setGeometry(0, 0, 240, 320);
    before.show();
    before.activateWindow();
    ASSERT_TRUE(ShownWindows::RunUntil([&] { return before.isActiveWindow(); }));

    QPointer<tbReports> reports = new tbReports();
    reports->ShowInFront();
    EXPECT_TRUE(ShownWindows::RunUntil([&] { return reports->isActiveWindow(); }));
    EXPECT_FALSE(before.isActiveWindow());
    delete reports.data();
    PreferencesModule::Reset();
    EngineTestHelper::Stop();
}
