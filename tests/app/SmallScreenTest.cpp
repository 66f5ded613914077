// Every window fits a small screen (1024 x 768 less a panel of 30): it can be
// made as small as that, and at that size, and at the size it opens at, none
// of its texts is cut and no control reaches past it. Run on a 1024 x 768
// server of their own (SmallScreen1024x768 in CMakeLists), the cases also see
// each window open whole on the screen, frame and all. Each case leaves a
// picture of the window at the small size in $TB_SCREENSHOT_DIR (default: the
// test home).
#include "core/EngineTestHelper.h"
#include "support/CutText.h"
#include "support/ShownWindows.h"
#include "support/TestEnvironment.h"

#include "browser/entries/tbEntryBrowser.h"
#include "browser/screenshots/tbBrowser.h"
#include "core/windows/tbAbout.h"
#include "platform/DialogRecorder.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/model/PreferencesModule.h"
#include "services/BugReporterWindow.h"
#include "settings/tbPreferences.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QSize kSmallScreen(1024, 738);

using ShownWindows::OpenPreferences;
using ShownWindows::WindowCase;

QWidget *OpenReports(std::unique_ptr<QWidget> &owned, int view)
{
    auto window = std::make_unique<tbReports>();
    window->show();
    window->SwitchView(view);
    owned = std::move(window);
    return owned.get();
}

const WindowCase kWindows[] = {
    {"status-window", [](std::unique_ptr<QWidget> &) { return ShownWindows::OpenStatusWindow(); }},
    {"preferences-settings", [](std::unique_ptr<QWidget> &) { return OpenPreferences(0); }},
    {"preferences-publishing", [](std::unique_ptr<QWidget> &) { return OpenPreferences(1); }},
    {"preferences-activities", [](std::unique_ptr<QWidget> &) { return OpenPreferences(2); }},
    {"entry-browser",
     [](std::unique_ptr<QWidget> &) -> QWidget * {
         tbEntryBrowser &window = tbEntryBrowser::Instance();
         window.Show();
         return &window;
     }},
    {"screenshot-browser",
     [](std::unique_ptr<QWidget> &) -> QWidget * {
         tbBrowser &window = tbBrowser::Instance();
         window.show();
         return &window;
     }},
    {"about",
     [](std::unique_ptr<QWidget> &) -> QWidget * {
         tbAbout &window = tbAbout::Instance();
         window.show();
         return &window;
     }},
    {"bug-reporter",
     [](std::unique_ptr<QWidget> &owned) -> QWidget * {
         auto window = std::make_unique<BugReporterWindow>();
         window->SetClassificationBugReport();
         window->setModal(false);
         window->show();
         owned = std::move(window);
         return owned.get();
     }},
    {"reports-designer", [](std::unique_ptr<QWidget> &owned) { return OpenReports(owned, 0); }},
    {"reports-preview", [](std::unique_ptr<QWidget> &owned) { return OpenReports(owned, 1); }},
};

class SmallScreenTest : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override
    {
        EngineTestHelper::Start();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
    }

    void TearDown() override
    {
        m_owned.reset();
        if (tbPreferences *window = tbPreferences::Existing())
            window->close();
        delete tbEntryBrowser::Existing();
        if (tbBrowser *browser = tbBrowser::Existing()) {
            browser->close();
            delete browser;
        }
        if (tbAbout *about = tbAbout::Existing())
            about->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        PreferencesModule::Reset();
        EngineTestHelper::Stop();
    }

    std::unique_ptr<QWidget> m_owned;
    DialogRecorder m_dialogs;
};

TEST_P(SmallScreenTest, FitsAndShowsItsControlsWhole)
{
    const WindowCase &window = GetParam();
    QWidget *shown = window.open(m_owned);
    ASSERT_NE(shown, nullptr);
    ShownWindows::Expose(shown);
    const std::string name = window.name;

    const QSize least = shown->minimumSize().expandedTo(shown->minimumSizeHint());
    EXPECT_LE(least.width(), kSmallScreen.width()) << name;
    EXPECT_LE(least.height(), kSmallScreen.height()) << name;

    // On a small screen of its own the window opens whole on it.
    const QScreen *screen = shown->screen();
    ASSERT_NE(screen, nullptr);
    if (screen->size().width() <= 1024) {
        EXPECT_TRUE(screen->availableGeometry().contains(shown->frameGeometry()))
            << name << " opens at " << shown->frameGeometry().x() << "," << shown->frameGeometry().y() << " "
            << shown->frameGeometry().width() << "x" << shown->frameGeometry().height();
        const QStringList cut = CutText::Find(shown);
        EXPECT_TRUE(cut.isEmpty()) << name << " as it opens (" << shown->width() << "x" << shown->height()
                                   << "):\n  " << cut.join(QStringLiteral("\n  ")).toStdString();
    }

    // Made as small as the small screen lets it, or as its minimum.
    const QSize small = shown->size().boundedTo(kSmallScreen).expandedTo(least);
    shown->resize(small);
    QElapsedTimer waited;
    waited.start();
    while (shown->size() != small && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    ShownWindows::KeepPicture(shown, QStringLiteral("small-screen-%1").arg(QString::fromLatin1(window.name)));
    const QStringList cut = CutText::Find(shown);
    EXPECT_TRUE(cut.isEmpty()) << name << " (" << shown->width() << "x" << shown->height() << "):\n  "
                               << cut.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, SmallScreenTest, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowCase> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
