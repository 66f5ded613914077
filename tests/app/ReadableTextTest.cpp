// Every window a user meets in the time-tracker half shows its texts whole,
// at the desktop's font and at a font half as large again: no label, button,
// field, pop-up or tab is cut, and nothing reaches past its window. Each case
// leaves a picture of the window in $TB_SCREENSHOT_DIR (default: the test
// home) for a person to look at.
#include "core/EngineTestHelper.h"
#include "support/CutText.h"
#include "support/ShownWindows.h"
#include "support/TestEnvironment.h"

#include "browser/screenshots/tbBrowser.h"
#include "browser/entries/tbEntryBrowser.h"
#include "core/windows/tbStatusWindow.h"
#include "platform/DialogRecorder.h"
#include "platform/SQLiteDatabase.h"
#include "services/BugReporter.h"
#include "services/BugReporterWindow.h"
#include "settings/tbPreferences.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using ShownWindows::Expose;
using ShownWindows::KeepPicture;
using ShownWindows::OpenPreferences;
using ShownWindows::WindowCase;

// A day's capture in the capture tree, so the screenshot browser shows its
// whole tool bar and entry fields.
void WriteCapture(const QDate &day, int hour)
{
    // Month and day carry no leading zero: 9 March 2026 ends in 2026/3/9.
    const QString folder = QStringLiteral("%1/%2/%3/%4")
                               .arg(App().Engine->ScreenshotFolder())
                               .arg(day.year())
                               .arg(day.month())
                               .arg(day.day());
    QDir().mkpath(folder);
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(60, 90, 120));
    // With hour 9 the file is 9-5-00_disp-1_pos0x0.jpg. A failed assertion returns from this
    // helper only; the caller goes on, with the test marked as failed.
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/%1-5-00_disp-1_pos0x0.jpg").arg(hour), "JPEG", 80));
}

QWidget *OpenBugReporter(std::unique_ptr<QWidget> &owned, int page)
{
    auto window = std::make_unique<BugReporterWindow>();
    window->SetClassificationBugReport();
    window->Reason()->setText(QStringLiteral("Please enter your bug report in this form:"));
    // Set while the window is still hidden, because Qt applies a change of modality only when a
    // window is next shown.
    window->setModal(false);
    Expose(window.get());
    window->Tab()->setCurrentIndex(page);
    // Ownership moves to the caller's pointer, so the returned plain pointer is valid for as long
    // as that one holds the window.
    owned = std::move(window);
    return owned.get();
}

// As "Request Feature..." opens it: its notice takes three lines.
QWidget *OpenFeatureRequest(std::unique_ptr<QWidget> &owned)
{
    auto window = std::make_unique<BugReporterWindow>();
    window->StaticText4()->setText(BugReporter::kFeatureRequest());
    window->Reason()->setText(BugReporter::kReasonFeature());
    window->SetClassificationFeatureRequest();
    window->DisableSteps();
    window->setModal(false);
    Expose(window.get());
    owned = std::move(window);
    return owned.get();
}

// Each opener returns the window to examine. It fills the owning pointer only for a window made
// for the case; the others leave it empty. A new row adds one test per font: nine windows at two
// fonts make 18.
const WindowCase kWindows[] = {
    {"status-window", [](std::unique_ptr<QWidget> &) { return ShownWindows::OpenStatusWindow(); }},
    {"preferences-settings", [](std::unique_ptr<QWidget> &) { return OpenPreferences(0); }},
    {"preferences-publishing", [](std::unique_ptr<QWidget> &) { return OpenPreferences(1); }},
    {"preferences-activities", [](std::unique_ptr<QWidget> &) { return OpenPreferences(2); }},
    {"entry-browser",
     [](std::unique_ptr<QWidget> &) -> QWidget * {
         const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
         // The ids 101 and 102 are the activities that SetUp creates. The rows are stored before
         // the window is first asked for, so they are there when it reads the database.
         for (const auto &[time, activity, text] :
              {std::tuple{"09:00:00", 101, "Specification review"}, std::tuple{"11:30:00", 102, "Weekly planning"}})
             App().Engine->TimeDB->SQLExecute(
                 QStringLiteral("INSERT INTO entries (dateTime, activityId, entry, duration) VALUES (?, ?, ?, ?)"),
                 {today + QLatin1Char(' ') + QString::fromLatin1(time), activity, QString::fromLatin1(text), 1.5});
         tbEntryBrowser &window = tbEntryBrowser::Instance();
         // The week that holds today, as the user picks it.
         for (int row = 0; row < window.popWeek->count(); ++row) {
             // An item such as "2026-03-09 - 2026-03-15" splits at the spaced hyphen only, not
             // inside the dates. Year-first dates with leading zeros sort as text in date order,
             // so plain string comparison finds the week; an item without two parts is passed
             // over.
             const QStringList ends = window.popWeek->itemText(row).split(QStringLiteral(" - "));
             if (ends.size() == 2 && ends[0] <= today && today <= ends[1])
                 window.popWeek->setCurrentIndex(row);
         }
         return &window;
     }},
    {"bug-reporter-description", [](std::unique_ptr<QWidget> &owned) { return OpenBugReporter(owned, 0); }},
    {"bug-reporter-details", [](std::unique_ptr<QWidget> &owned) { return OpenBugReporter(owned, 1); }},
    {"feature-request", [](std::unique_ptr<QWidget> &owned) { return OpenFeatureRequest(owned); }},
    {"screenshot-browser",
     [](std::unique_ptr<QWidget> &) -> QWidget * {
         // The captures are written before the browser is first asked for, so it finds them when
         // it opens.
         WriteCapture(QDate::currentDate(), 9);
         WriteCapture(QDate::currentDate(), 10);
         return &tbBrowser::Instance();
     }},
};

struct FontCase {
    const char *name;
    // Multiplies the desktop font's size, whichever unit that is given in.
    double scale;
};

const FontCase kFonts[] = {{"1x", 1.0}, {"1.5x", 1.5}};

class ReadableTextTest : public ::testing::TestWithParam<std::tuple<WindowCase, FontCase>> {
protected:
    void SetUp() override
    {
        m_font = QApplication::font();
        const double scale = std::get<1>(GetParam()).scale;
        QFont larger = m_font;
        // A font has its size in pixels or in points, and pixelSize() is -1 for the latter. Pixels
        // must be whole, so 13 at 1.5 becomes 19.5 and then 20; 10 points become 15.
        if (m_font.pixelSize() > 0)
            larger.setPixelSize(int(std::lround(m_font.pixelSize() * scale)));
        else
            larger.setPointSizeF(m_font.pointSizeF() * scale);
        // The font is set before the engine starts and before a window exists, so that layouts are
        // made with it from the outset.
        QApplication::setFont(larger);
        Engine &engine = EngineTestHelper::Start();
        engine.SetPublishTargets(QStringLiteral(
            R"([{"name":"Office timesheets","tag":"Timesheets","settings":{"accountId":"acme","apiToken":"t"}}])"));
        engine.SetActivities(QStringLiteral(R"([{"id":101,"name":"Development","publish":true,"mappings":{}},)"
                                            R"({"id":102,"name":"Meetings","publish":true,"mappings":{}}])"));
        // A failed assertion here skips the test body, but TearDown still runs and restores the
        // font.
        ASSERT_TRUE(engine.SetActivityName(101, QStringLiteral("Development"), true, QStringLiteral("{}"), 0, QString()));
        ASSERT_TRUE(engine.SetActivityName(102, QStringLiteral("Meetings"), true, QStringLiteral("{}"), 0, QString()));
    }

    void TearDown() override
    {
        // Windows go first, while the engine they use is still running. Deleting a null pointer
        // does nothing, so cases that never opened the entry browser need no check.
        m_owned.reset();
        if (tbPreferences *window = tbPreferences::Existing())
            window->close();
        delete tbEntryBrowser::Existing();
        if (tbBrowser *browser = tbBrowser::Existing()) {
            browser->close();
            delete browser;
        }
        // Closing may only schedule a deletion; it is carried out here, before the engine stops.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EngineTestHelper::Stop();
        // Without this the next case would scale an already scaled font: 1.5 times 1.5 gives 2.25.
        QApplication::setFont(m_font);
    }

    std::unique_ptr<QWidget> m_owned;
    DialogRecorder m_dialogs;
    QFont m_font;
};

TEST_P(ReadableTextTest, NoTextIsCut)
{
    const auto &[window, font] = GetParam();
    // The fixture holds an owned window, so it is released in TearDown even when an assertion ends
    // the test early.
    QWidget *shown = window.open(m_owned);
    ASSERT_NE(shown, nullptr);
    Expose(shown);
    const QString name = QStringLiteral("%1-%2").arg(QString::fromLatin1(window.name), QString::fromLatin1(font.name));
    // The picture is kept before the search, so a failing case has one too, under a name such as
    // status-window-1.5x.
    KeepPicture(shown, name);
    const QStringList cut = CutText::Find(shown);
    EXPECT_TRUE(cut.isEmpty()) << name.toStdString() << " (" << shown->width() << "x" << shown->height() << "):\n  "
                               << cut.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, ReadableTextTest, ::testing::Combine(::testing::ValuesIn(kWindows),
                                                                       ::testing::ValuesIn(kFonts)),
                         [](const ::testing::TestParamInfo<ReadableTextTest::ParamType> &info) {
                             // Test names may hold only letters, digits and underscores, so
                             // status-window at 1.5x becomes status_window_1_5x. Names must still
                             // differ after the replacement.
                             std::string name = std::string(std::get<0>(info.param).name) + "_"
                                                + std::get<1>(info.param).name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
