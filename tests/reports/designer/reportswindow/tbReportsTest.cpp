/*
 * Drives report windows through their commands, menu items and signals, then checks what a user
 * would notice: titles, enabled items, the page on view, the change mark, the undo steps and the
 * files written. The fixture starts an engine before a test builds a window and stops it after the
 * leftover windows are deleted, since windows register themselves with that engine. File dialogs
 * and questions are answered in advance through a DialogRecorder, so answers have to be queued
 * before the command that asks. Page set-up, margins, connection and a few other dialogs are
 * replaced through function hooks; those on tbReports are static and are put back by the test that
 * changed them.
 */
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/designer/DesignerWindows.h"
#include "core/EngineTestHelper.h"
#include "core/services/AnalyticsService.h"
#include "platform/DialogRecorder.h"
#include "platform/SQLiteDatabase.h"
#include "platform/ScopeGuard.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/ForeignKey.h"
#include "reports/data/DID_UdadezodEro/ForeignKeyList.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/controller/DesignerCC.h"
#include "reports/designer/controller/PrinterSetup.h"
#include "reports/designer/inspector/DEZ_PropertyListCC.h"
#include "reports/designer/inspector/InspectorCanvas.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/reportswindow/ReportsToolbar.h"
#include "reports/designer/reportswindow/SegmentedControl.h"
#include "reports/designer/reportswindow/mbReportDesigner.h"
#include "reports/designer/viewer/QMR_ZadaruViewer.h"
#include "reports/model/PreferencesModule.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <algorithm>
#include <functional>
#include <vector>
#include <QKeyEvent>
#include <QKeySequence>
#include <QDialog>
#include <QTimer>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include "reports/designer/reportswindow/ProgressWheel.h"
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <limits>
#include <mutex>

namespace {

// Keeps the hits a window queues, in order.
class RecordingAnalytics : public AnalyticsService {
public:
    // Joins the arguments in the order they arrive, so a press of Open Report becomes "event:Open
    // Report|App|0|Reports-Button". Tests compare the whole string, which makes the order and the
    // bars part of what they check. The four-argument arg fills the places in one pass, so a
    // percent sign inside a value is not taken for a place.
    void AddEvent(const QString &action, const QString &category, const QString &value,
                  const QString &label) override
    {
        Hits << QStringLiteral("event:%1|%2|%3|%4").arg(action, category, value, label);
    }
    // The prefix keeps page views apart from events in the one list, so a test can count the views
    // of a page or compare the full sequence of hits.
    void AddPageView(const QString &page) override { Hits << QStringLiteral("pageview:") + page; }
    // Timings leave no trace in Hits, so a comparison of the whole list does not depend on how
    // long something took.
    void AddTiming(const QString &, const QString &, qint64, const QString &) override {}
    void Run() override {}
    void Quit() override {}
    // Nothing runs in the background here, so a wait succeeds at once, whatever time limit it is
    // given.
    bool Wait(int) override { return true; }
    // Grows until a test clears it. Building a report window adds a page view, so a test
    // interested in later hits has to build its windows first and clear the list afterwards.
    QStringList Hits;
};

// Gives each test an engine, a data folder and an analytics list of its own. Windows made on the
// stack are gone when the test body ends; those made with new may be left open by a test, because
// TearDown finds them among the top-level widgets.
class ReportsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine comes first because the lines below reach into App().Engine.
        EngineTestHelper::Start();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
        analytics = std::make_shared<RecordingAnalytics>();
        // Has to be in place before a window is built, as the page view is recorded while the
        // window is constructed. The fixture keeps its own pointer to the same object so that
        // tests can read Hits, which the engine's service type does not offer here.
        App().Engine->GA = analytics;
    }
    void TearDown() override
    {
        // The windows are gathered first and deleted in a second loop. A QPointer turns null if
        // its window is destroyed along with one deleted earlier, and deleting null does nothing,
        // whereas a plain pointer from the snapshot would then be deleted twice.
        QList<QPointer<tbReports>> windows;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<tbReports *>(widget))
                windows << window;
        for (const QPointer<tbReports> &window : windows)
            delete window.data();
        // The flag is static and outlives the test. Left up, it would make the next test's windows
        // open without a connection.
        tbReports::SetOpeningDoc(false);
        PreferencesModule::Reset();
        // Stopped last, after the windows are gone, because they hold registrations and database
        // connections that lead back to the engine.
        EngineTestHelper::Stop();
    }
    // Asks the engine's register, not the screen: a window counts as open there from its
    // construction, even while isVisible() is still false.
    bool Shown(const QString &name) const { return App().Engine->WindowIsOpen(name); }
    // The report's first band, looked up each time: an undo puts copies of
    // the bands in place.
    static DEZ_PrintKit::PrintBandRef FirstBand(DesignerCC *designer)
    {
        // Null entries are stepped over. A report with no usable band gives null, which the
        // callers rule out with an assertion before they read a height.
        for (const auto &band : designer->Bands())
            if (band)
                return band;
        return nullptr;
    }
    // Closes the window, answering Cancel to the one question that must come.
    // Types the text into the UID row of the first item of the window's
    // report, leaving it in the inspector's field, not taken in yet.
    static DEZ_PrintKit::PrintItemRef TypeFirstItemsUID(tbReports *window, const QString &text)
    {
        DesignerCC *designer = window->ctlDesigner();
        auto *canvas = designer->GetDesigner();
        DEZ_PrintKit::PrintItemRef item;
        // Picks the front item of the first band that has items; once item is set, the test on it
        // makes the later bands pass by. With no item anywhere the result is null, and the
        // caller's ASSERT_TRUE ends the test.
        for (const auto &band : designer->Bands())
            if (!item && band && !band->Items().empty())
                item = band->Items().front();
        if (!item)
            return nullptr;
        canvas->SelectItem(item);
        // The property list is rebuilt for the new selection and the waiting events are run before
        // the click, because the click below finds its row by position and needs the list as it
        // will be shown.
        canvas->RefreshPList();
        QApplication::processEvents();
        DEZ_PropertyListCC *inspector = designer->PList();
        // The value half of the UID row, the first under the ID heading.
        inspector->PropList_MouseDown(inspector->PropList()->width() - 30, 17 * 2 + 8);
        if (!inspector->TextEntry()->isVisible())
            return nullptr;
        inspector->TextEntry()->setText(text);
        // The setting of the text must not count as an edit yet. If the window already reported a
        // change, the value would have been taken in and the tests built on a pending value would
        // prove nothing, so this gives null as well.
        if (window->ContentsChanged())
            return nullptr;
        return item;
    }

    // Writes a file of that name into the folder; its path.
    static QString WriteReport(const QString &folder, const QString &name, const QByteArray &text)
    {
        // Opening for writing empties a file of the same name. The check is an EXPECT because an
        // ASSERT cannot be used in a function that returns a value. The file is flushed and closed
        // when out goes out of scope, so the caller gets the path of a complete file.
        QFile out(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return out.fileName();
    }

    // Needs a recorder that has recorded nothing yet and a changed report that was never saved,
    // since it expects exactly one dialog and the name "Untitled". The window must survive the
    // cancelled close with its change mark still up. A fatal failure in here ends the helper but
    // not the test that called it.
    static void CloseAndCancelTheSaveQuestion(tbReports *window, DialogRecorder &recorder)
    {
        // A window that does close is destroyed, so the guard is checked before the plain pointer
        // is used again.
        QPointer<tbReports> guard(window);
        recorder.PushAnswer(2);  // Cancel
        window->close();
        ASSERT_FALSE(guard.isNull());
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(recorder.Count(), 1);
        // A report never saved goes by "Untitled".
        EXPECT_EQ(recorder.Last().message, QStringLiteral("Do you want to save changes to Untitled before closing?"));
        EXPECT_TRUE(window->ContentsChanged());
    }

    std::shared_ptr<RecordingAnalytics> analytics;
};

}  // namespace

// Window numbers come from a counter that goes on through the whole process, so the expectations
// are relative to its value at the start. With 7 as the last number, the two windows get 8 and 9,
// and the third gets 10 although 8 has been closed by then.
TEST_F(ReportsWindowTest, WindowsAreNumberedRegisteredAndConnectedToTheTimeDatabase)
{
    const qint64 before = tbReports::LastReportWindowID();
    QPointer<tbReports> first = new tbReports();
    QPointer<tbReports> second = new tbReports();
    EXPECT_EQ(first->WindowID, before + 1);
    EXPECT_EQ(second->WindowID, before + 2);
    EXPECT_TRUE(Shown(first->RegistrationName()));
    EXPECT_TRUE(Shown(second->RegistrationName()));
    EXPECT_EQ(first->RegistrationName(), QStringLiteral("tbReports%1").arg(before + 1));
    EXPECT_EQ(analytics->Hits.count(QStringLiteral("pageview:Report Browser")), 2);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Tarrowby Zizazoduvud - Reports"));
    EXPECT_FALSE(first->isVisible());

    // A connection of its own to the engine's time.db, with the relation
    // from entries to activities entered by hand.
    const auto wrapper = first->ctlDesigner()->oDBWrapper;
    ASSERT_TRUE(wrapper);
    EXPECT_NE(wrapper, second->ctlDesigner()->oDBWrapper);
    // Compared in canonical form because the same file can be reached by differently written
    // paths, through a link for example. The wrappers themselves must be different objects, so
    // that one window's connection can be changed without touching the other's.
    EXPECT_EQ(QFileInfo(wrapper->SQLiteDatabaseFile()).canonicalFilePath(),
              QFileInfo(App().Engine->TimeDB->DatabaseFile()).canonicalFilePath());
    bool found = false;
    for (const auto &key : wrapper->ForeignKeys()->Items) {
        if (key->Name == QStringLiteral("entries.activityId = activities.id")) {
            found = true;
            EXPECT_TRUE(key->ManualEntry);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(EngineTestHelper::Messages(*App().Engine)
                     .contains(QStringLiteral("Error: Cannot create entries.activityId = activities.id relation in report")));

    // Each close unregisters its own name; numbers are never reused.
    first->close();
    // The null test has to come first: after the close the window may be gone already or merely
    // hidden, and only a live one can be asked whether it is visible.
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    // Delivers the pending deleteLater calls now. Without it a closed window could still exist,
    // and the register would be checked too early.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Shown(QStringLiteral("tbReports%1").arg(before + 1)));
    EXPECT_TRUE(Shown(second->RegistrationName()));
    tbReports third;
    EXPECT_EQ(third.WindowID, before + 3);
}

TEST_F(ReportsWindowTest, AnOpenWhileADocumentIsOpenedMakesNoConnection)
{
    // The flag is read while a window is constructed, so it is raised just around the
    // construction. The window made under it is still registered, titled and counted as a page
    // view; what it lacks is the connection.
    tbReports::SetOpeningDoc(true);
    tbReports window;
    tbReports::SetOpeningDoc(false);
    EXPECT_TRUE(Shown(window.RegistrationName()));
    EXPECT_FALSE(window.ctlDesigner()->oDBWrapper);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarrowby Zizazoduvud - Reports"));
    EXPECT_EQ(analytics->Hits, QStringList{QStringLiteral("pageview:Report Browser")});
}

TEST_F(ReportsWindowTest, ATimeDatabaseWithoutTheRelationsColumnsIsLoggedOnce)
{
    // Done before the window is built, because the relation is created during construction. With
    // the activities table renamed, the relation has nothing to point at, and the failure has to
    // show up as exactly one logged line.
    App().Engine->TimeDB->SQLExecute(QStringLiteral("ALTER TABLE activities RENAME TO kinds"));
    tbReports window;
    const QString line = QStringLiteral("Error: Cannot create entries.activityId = activities.id relation in report");
    EXPECT_EQ(EngineTestHelper::Messages(*App().Engine).count(line), 1);
}

TEST_F(ReportsWindowTest, ControlsKeepTheirEdgesAsTheWindowResizes)
{
    tbReports window;
    window.show();
    QWidget *content = window.Content();
    struct Row {
        QWidget *control;
        QRect at1200x700;
        QRect at1400x800;
    };
    // The two rectangles show which edges a control is held to when the content grows by 200 by
    // 100. The page panel grows with it, from 1160x620 to 1360x720. The band coordinates keep
    // their size and move from (950, 676) to (1150, 776), held right and bottom, while Print stays
    // at (483, 8), held left and top.
    const QList<Row> rows = {
        {window.ppView(), {20, 43, 1160, 620}, {20, 43, 1360, 720}},
        {window.lblLoadStatus(), {20, 676, 658, 17}, {20, 776, 658, 17}},
        {window.lblBandCoordinates(), {950, 676, 230, 17}, {1150, 776, 230, 17}},
        {window.pwStatus(), {2, 677, 16, 16}, {2, 777, 16, 16}},
        {window.tbModes(), {979, 7, 192, 24}, {1179, 7, 192, 24}},
        {window.btnNewReport(), {20, 8, 98, 20}, {20, 8, 98, 20}},
        {window.btnPrint(), {483, 8, 64, 20}, {483, 8, 64, 20}},
        {window.btnFilterData(), {690, 8, 93, 20}, {890, 8, 93, 20}},
        {window.btnBands(), {795, 8, 74, 20}, {995, 8, 74, 20}},
        {window.btnRelations(), {881, 8, 86, 20}, {1081, 8, 86, 20}},
    };
    // On a screen narrower than the laid-out window (this one is 800 wide) it
    // opens narrower: back to the laid-out size.
    window.resize(window.size() + (QSize(1200, 700) - content->size()));
    // Resizing reaches the content through the event loop, so the geometry is read after a wait.
    // The result of the wait is not looked at; the ASSERT that follows fails with the size
    // actually reached.
    TestEnvironment::ProcessEventsUntil([&] { return content->size() == QSize(1200, 700); }, 5000);
    ASSERT_EQ(content->size(), QSize(1200, 700));
    for (const Row &row : rows)
        EXPECT_EQ(row.control->geometry(), row.at1200x700) << row.control->objectName().toStdString();
    EXPECT_EQ(window.ctlDesigner()->size(), QSize(1160, 620));

    // Adding to the window's own size makes the content grow by the same amount, as the menu bar's
    // share of the height stays what it was.
    window.resize(window.width() + 200, window.height() + 100);
    TestEnvironment::ProcessEventsUntil([&] { return content->size() == QSize(1400, 800); }, 5000);
    ASSERT_EQ(content->size(), QSize(1400, 800));
    for (const Row &row : rows)
        EXPECT_EQ(row.control->geometry(), row.at1400x800) << row.control->objectName().toStdString();
    // The page panel sizes the page it shows.
    window.SwitchView(1);
    // The preview has just been brought to the front and must have the full size of the panel,
    // even though it was hidden while the window was resized.
    EXPECT_EQ(window.ctlPreview()->size(), QSize(1360, 720));
    window.SwitchView(0);

    // The start state of the controls.
    EXPECT_EQ(window.ppView()->currentIndex(), 0);
    EXPECT_EQ(window.tbModes()->SelectedSegment(), 0);
    EXPECT_EQ(window.tbModes()->SegmentTitle(1), QStringLiteral("Run Report"));
    EXPECT_FALSE(window.pwStatus()->isVisible());
    EXPECT_FALSE(window.btnStyles()->isVisible());
    EXPECT_FALSE(window.btnStyles()->isEnabled());
    EXPECT_FALSE(window.ReportsToolbar1()->isVisible());
    EXPECT_FALSE(window.ctlPreview()->bMailSent);
    EXPECT_TRUE(window.lblLoadStatus()->text().isEmpty());
}

TEST_F(ReportsWindowTest, StatusLabelsFollowTheDesignersEvents)
{
    tbReports window;
    struct Case {
        int x, y;
        QString expected;
    };
    // Points left of or above the origin are shown with their signs; the label neither clips them
    // to zero nor hides them.
    for (const Case &c : {Case{120, 36, QStringLiteral("(120, 36)")}, Case{-3, -40, QStringLiteral("(-3, -40)")}}) {
        emit window.ctlDesigner()->MouseCoordinates(c.x, c.y);
        EXPECT_EQ(window.lblLoadStatus()->text(), c.expected);
    }
    emit window.ctlDesigner()->BandCoordinates(QStringLiteral("Body"), 12, 40);
    EXPECT_EQ(window.lblBandCoordinates()->text(), QStringLiteral(" Band: Body  (12, 40)"));
    emit window.ctlDesigner()->LoadStatusUpdate(QStringLiteral("Processing Views..."));
    EXPECT_EQ(window.lblLoadStatus()->text(), QStringLiteral("Processing Views..."));
    // The designer's own form of title never replaces the window's.
    window.ctlDesigner()->GetDesigner()->ReportName = QStringLiteral("a.zadaru_report");
    // The text carried by this signal is ignored by the window, which builds its title from
    // ReportName. That is why the name is set before the signal is sent, and why clearing the name
    // and sending again drops the " - a.zadaru_report" part.
    emit window.ctlDesigner()->TitleChange(QStringLiteral("Zadaru Designer (SQLite: time.db) - a.zadaru_report"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarrowby Zizazoduvud - Reports - a.zadaru_report"));
    window.ctlDesigner()->GetDesigner()->ReportName.clear();
    emit window.ctlDesigner()->TitleChange(QStringLiteral("Zadaru Designer (SQLite: time.db)"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarrowby Zizazoduvud - Reports"));
    EXPECT_FALSE(window.ctlDesigner()->TableViewAddCheck(QStringLiteral("entries")));
    EXPECT_FALSE(window.ctlDesigner()->FieldAddCheck(QStringLiteral("entries"), QStringLiteral("id")));
}

TEST_F(ReportsWindowTest, TheToolbarHoldsItsItemsAndSetsThemByName)
{
    tbReports window;
    QStringList names;
    for (QAction *item : window.ReportsToolbar1()->Items())
        names << item->objectName();
    EXPECT_EQ(names, (QStringList{"NewReport", "ToolItem1", "OpenReport", "SaveReport", "ToolItem2", "PageSetup",
                                  "Print", "ToolItem3", "Bands", "Relations", "Styles", "ToolItem4",
                                  "FlexSpaceDesign", "DesignFilterRun"}));
    ReportsToolbar *bar = window.ReportsToolbar1();
    // An unknown name is passed over without ending the work: Styles stands after NoSuchItem in
    // the list and still goes off.
    window.SetToolbarItem(QStringList{QStringLiteral("Print"), QStringLiteral("NoSuchItem"), QStringLiteral("Styles")},
                          false);
    EXPECT_FALSE(bar->Print->isEnabled());
    EXPECT_FALSE(bar->Styles->isEnabled());
    EXPECT_TRUE(bar->Bands->isEnabled());
    // An empty list touches nothing. Print was switched off above and stays off, although true is
    // passed here.
    window.SetToolbarItem(QStringList{}, true);
    EXPECT_FALSE(bar->Print->isEnabled());

    // A connected designer with a new report.
    window.UpdateToolbar();
    for (QAction *item : {bar->NewReport, bar->Relations, bar->Bands, bar->PageSetup})
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    // The two limits differ on purpose of the undo count: at 0 there is a report that can be saved
    // but no edit to lose, so Save is on and the change mark is down. From 1 upwards both hold,
    // and below 0 neither does.
    EXPECT_EQ(bar->SaveReport->isEnabled(), window.ctlDesigner()->UndoCount() >= 0);
    EXPECT_EQ(window.ContentsChanged(), window.ctlDesigner()->UndoCount() > 0);
    // Without a connection the four go off.
    window.ctlDesigner()->oDBWrapper.reset();
    // Dropping the connection does not change the toolbar by itself; the items follow when
    // UpdateToolbar works their state out again.
    window.UpdateToolbar();
    for (QAction *item : {bar->NewReport, bar->Relations, bar->Bands, bar->PageSetup, bar->SaveReport})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
}

TEST_F(ReportsWindowTest, MenuCommandsAreBoundByNameAndEachHasAnItemButThePreview)
{
    tbReports window;
    const QStringList bound = window.BoundMenuNames();
    // An exact count, so a command that is added or dropped has to be entered here too. One that
    // gets no menu item must also go into itemless, or the loop below fails on it.
    EXPECT_EQ(bound.size(), 41);
    // The commands that once had no item: the Tools and Help menus carry
    // them; the preview without a run and the second name of Relations
    // still have none.
    const QStringList tools = {"FileConnect", "FileSchemaZapper", "HelpReportDesignerHelp", "ToolsPreferences",
                               "ToolsRescanSchema", "ToolsSchema", "ToolsStoredImages"};
    const QStringList itemless = {"ReportPreview", "ReportRelations"};
    for (const QString &name : tools + itemless)
        EXPECT_TRUE(bound.contains(name)) << name.toStdString();
    for (const QString &name : itemless)
        EXPECT_EQ(window.MenuItem(name), nullptr) << name.toStdString();
    // Every other bound name is an item of the bar, Delete and Select All
    // among them.
    for (const QString &name : bound) {
        if (!itemless.contains(name)) {
            EXPECT_NE(window.MenuItem(name), nullptr) << name.toStdString();
        }
    }
    EXPECT_TRUE(bound.contains(QStringLiteral("EditClear")));
    EXPECT_TRUE(bound.contains(QStringLiteral("EditSelectAll")));
    // Two of the 41 bound names have no item, so at most 39 of these 57 items answer to a bound
    // command. The bar therefore holds named items that are not in the bound list.
    EXPECT_EQ(window.ReportMenuBar()->NamedItems().size(), 57);

    // The stored images window and the help page go through their seams.
    int imageWindows = 0;
    QStringList opened;
    // Copies of the static hooks, put back before the results are checked. The lambdas set below
    // refer to local variables of this test, so a hook left in place would use them after they are
    // gone.
    const auto keepImages = tbReports::ShowStoredImages;
    const auto keepOpener = tbReports::Opener;
    tbReports::ShowStoredImages = [&] { ++imageWindows; };
    tbReports::Opener = [&](const QString &target) { opened << target; };
    EXPECT_TRUE(window.DispatchMenu(QStringLiteral("ToolsStoredImages")));
    // The second dispatch shows that the window hands the command on each time and does not
    // remember that the images were shown before; whether to reuse an open window is left to the
    // hook.
    EXPECT_TRUE(window.DispatchMenu(QStringLiteral("ToolsStoredImages")));
    EXPECT_TRUE(window.DispatchMenu(QStringLiteral("HelpReportDesignerHelp")));
    tbReports::ShowStoredImages = keepImages;
    tbReports::Opener = keepOpener;
    EXPECT_EQ(imageWindows, 2);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(QStringLiteral("https://")));
}

TEST_F(ReportsWindowTest, ViewTogglesTurnTheDesignersFlagsOverAndTheMarksFollow)
{
    tbReports window;
    if (!window.ctlDesigner()->GetDesigner())
        GTEST_SKIP() << "the designer has no canvas in this build";
    struct Toggle {
        const char *item;
        std::function<bool()> flag;
    };
    DesignerCC *designer = window.ctlDesigner();
    // The flag is read through a function rather than once, because each toggle is checked at
    // three moments: at the start, after one trigger and after the second, when it must be back
    // where it began.
    for (const Toggle &t : {Toggle{"ViewTextBorders", [designer] { return designer->ShowBoundaries(); }},
                            Toggle{"ViewInvisibleItems", [designer] { return designer->ShowInvisibleItems(); }}}) {
        QAction *item = window.MenuItem(QString::fromLatin1(t.item));
        window.Event_EnableMenuItems();
        const bool start = t.flag();
        EXPECT_EQ(item->isChecked(), start);
        // Chosen from the menu: Qt's own turn of the mark is undone first.
        item->trigger();
        EXPECT_EQ(t.flag(), !start) << t.item;
        window.Event_EnableMenuItems();
        EXPECT_EQ(item->isChecked(), !start) << t.item;
        item->trigger();
        EXPECT_EQ(t.flag(), start) << t.item;
        // This time the mark is read without a call to Event_EnableMenuItems in between, so the
        // command itself has to leave the mark in step with the flag.
        EXPECT_EQ(item->isChecked(), start) << t.item;
    }
}

TEST_F(ReportsWindowTest, TheModeSwitchRunsDesignOnlyWhenTheUserChoosesIt)
{
    tbReports window;
    // Selecting by code (as the view change does) runs nothing.
    window.SwitchView(1);
    EXPECT_EQ(window.ppView()->currentIndex(), 1);
    EXPECT_EQ(window.tbModes()->SelectedSegment(), 1);
    EXPECT_FALSE(window.SettingViewMode);
    // The window has not been shown, so isVisible() would be false whatever the wheel's state.
    // isVisibleTo asks whether the wheel would appear if the content did, which is the state that
    // matters.
    EXPECT_FALSE(window.pwStatus()->isVisibleTo(window.Content()));
    // The user's "Edit Report" goes back to design.
    window.tbModes_Action(0);
    EXPECT_EQ(window.ppView()->currentIndex(), 0);
    EXPECT_EQ(window.tbModes()->SelectedSegment(), 0);
    // The same view again does nothing.
    window.mdictWheres = std::make_shared<Dictionary>();
    window.SwitchView(0);
    EXPECT_EQ(window.ppView()->currentIndex(), 0);
}

TEST_F(ReportsWindowTest, EachButtonsFirstPressIsOneUsageEvent)
{
    tbReports window;
    tbReports other;
    // Both windows are built before this line, since building one records a page view that would
    // otherwise stand in the list compared at the end.
    analytics->Hits.clear();
    DialogRecorder recorder;  // the open dialog is cancelled
    window.btnOpenReport()->click();
    window.btnOpenReport()->click();
    other.btnOpenReport()->click();
    // The relations editor opens modally over the window; it is closed as soon as it shows.
    QTimer closer;
    // The click on Relations does not return while the editor is open, so the editor has to be
    // closed from inside its own event loop. The timer keeps trying every 10 milliseconds because
    // the dialog may not be the active one at the first try.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *editor = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            editor->reject();
    });
    closer.start(10);
    window.btnRelations()->click();
    closer.stop();
    // Four clicks give two events. The second press of Open Report and the press in the other
    // window add nothing, so the first press is remembered per button and across windows, not per
    // window.
    EXPECT_EQ(analytics->Hits, (QStringList{QStringLiteral("event:Open Report|App|0|Reports-Button"),
                                            QStringLiteral("event:Relations|App|0|Reports-Button")}));
    // At least the three Open dialogs must have come up: a press that is no longer counted as
    // usage still has to do its work.
    EXPECT_EQ(recorder.Count() >= 3, true);
}

TEST_F(ReportsWindowTest, ClosingAChangedWindowAsksAndCancelKeepsItOpen)
{
    // Made with new because a window that is closed for good deletes itself, which must not happen
    // to one on the stack.
    auto *window = new tbReports();
    QPointer<tbReports> guard(window);
    window->show();
    window->SetContentsChanged(true);
    DialogRecorder recorder;
    CloseAndCancelTheSaveQuestion(window, recorder);
    // Repeated from the helper, whose own fatal failure would not stop this test before it reads
    // the last record.
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().explanation,
              QStringLiteral("Do you want to save changes to this report before closing? Any pending changes will be lost."));
    EXPECT_EQ(recorder.Last().buttons, (QStringList{"Save", "Don't Save", "Cancel"}));

    recorder.PushAnswer(1);  // Don't Save
    window->close();
    // The count runs on from the cancelled close, so the second question makes it 2. "Don't Save"
    // must lead to no further dialog.
    EXPECT_EQ(recorder.Count(), 2);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

// The close button and Ctrl+W leave the focus in the inspector's text field:
// a value typed there is an edit that the close question asks about.
TEST_F(ReportsWindowTest, ClosingWhileAValueIsTypedInTheInspectorAsksToSaveIt)
{
    auto *window = new tbReports();
    window->show();
    const DEZ_PrintKit::PrintItemRef title = TypeFirstItemsUID(window, QStringLiteral("Heading"));
    ASSERT_TRUE(title);

    DialogRecorder recorder;
    CloseAndCancelTheSaveQuestion(window, recorder);
    // The typed value was taken into the item before the question was asked, and cancelling the
    // close does not take it out again.
    EXPECT_EQ(title->UID(), QStringLiteral("Heading"));
}

// A new connection, opening a file and a run are reached from the menu with
// the value still in the field, as closing is.
TEST_F(ReportsWindowTest, AValueStillBeingTypedInTheInspectorCountsForConnectOpenAndRun)
{
    const QString file = QDir(TestEnvironment::NewFolder(QStringLiteral("reports"))).filePath("a.zadaru_report");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(R"({"Connection": {"db": ""}})");
    }
    struct Case {
        const char *command;
        std::function<void(tbReports &, DialogRecorder &)> run;
    };
    // Each case gets a window with "Typed" still in the inspector's field. The common checks after
    // the command then expect the value in the item, the change mark up and the same report in the
    // window, whatever the command went on to do.
    const std::vector<Case> cases = {
        {"Connect",
         [](tbReports &window, DialogRecorder &recorder) {
             // Shows the order of the steps: the save question comes first, and on Cancel the
             // connection dialog must not come up at all. Had it come up, the null wrapper it
             // returns would stand for no connection chosen.
             bool asked = false;
             window.ctlDesigner()->ConnectionDialog = [&asked](const QString &) {
                 asked = true;
                 return DID_UdadezodEro::DBWrapperRef();
             };
             recorder.PushAnswer(2);  // Cancel: the report stays
             window.HandleConnect();
             EXPECT_FALSE(asked) << "the connection was asked for before the question";
             ASSERT_EQ(recorder.Count(), 1);
             EXPECT_TRUE(recorder.Last().message.startsWith(QStringLiteral("Do you want to save changes")))
                 << recorder.Last().message.toStdString();
         }},
        {"Open",
         [&file](tbReports &window, DialogRecorder &recorder) {
             recorder.PushTextAnswer(file);
             window.HandleOpen();
             // Opened in a window of its own, this one keeping its report.
             std::vector<QPointer<tbReports>> others;
             // The typed value makes this window a changed one, so the file has to open elsewhere.
             // The extra window is collected through a QPointer and deleted, so that it is not
             // among the top-level windows when the next case runs.
             for (QWidget *widget : QApplication::topLevelWidgets())
                 if (auto *other = qobject_cast<tbReports *>(widget); other && other != &window)
                     others.emplace_back(other);
             EXPECT_EQ(others.size(), 1u);
             for (const QPointer<tbReports> &other : others)
                 delete other.data();
         }},
        {"Run",
         [](tbReports &window, DialogRecorder &) {
             window.HandleRun();
             // A run writes the report's definition to a file, and reading it back shows what the
             // run was really given. The quotes are part of the search, so the text must stand
             // there as a whole JSON string.
             QFile ran(tbReports::LastReportRunFile());
             ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
             EXPECT_TRUE(ran.readAll().contains("\"Typed\"")) << "the run's definition holds the typed UID";
             window.SwitchView(0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        auto *window = new tbReports();
        QPointer<tbReports> guard(window);
        window->show();
        const DEZ_PrintKit::PrintItemRef item = TypeFirstItemsUID(window, QStringLiteral("Typed"));
        ASSERT_TRUE(item);
        {
            DialogRecorder recorder;
            c.run(*window, recorder);
        }
        ASSERT_FALSE(guard.isNull());
        EXPECT_EQ(item->UID(), QStringLiteral("Typed"));
        EXPECT_TRUE(window->ContentsChanged());
        // Looks for the very same item object, not one with an equal UID, so a report that was
        // replaced or loaded again in the meantime would not pass.
        bool kept = false;
        for (const auto &band : window->ctlDesigner()->Bands())
            for (const auto &i : band ? band->Items() : DEZ_PrintKit::PrintItemList())
                kept = kept || i == item;
        EXPECT_TRUE(kept) << "the report with the typed value is still the window's";
        window->SetContentsChanged(false);
        delete guard.data();
    }
}

TEST_F(ReportsWindowTest, OpenGoesIntoAnUnchangedWindowAndIntoANewOneOtherwise)
{
    const QString file = QDir(TestEnvironment::NewFolder(QStringLiteral("reports"))).filePath("a.zadaru_report");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(R"({"Connection": {"db": ""}})");
    }
    auto countWindows = [] {
        int n = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            n += qobject_cast<tbReports *>(widget) ? 1 : 0;
        return n;
    };
    tbReports window;
    // Starts from the preview so that the check after the open means something: opening a report
    // has to bring the design page back.
    window.SwitchView(1);
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(file);
        window.HandleOpen();
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().kind, QStringLiteral("OpenFileDialog"));
        EXPECT_EQ(recorder.Last().title, QStringLiteral("Load Report"));
        EXPECT_EQ(recorder.Last().message, QStringLiteral("Select Report to Load"));
        EXPECT_EQ(recorder.Last().explanation, QStringLiteral("ZadaruDesigner (*.zadaru_report)"));
    }
    EXPECT_EQ(countWindows(), 1);
    EXPECT_EQ(window.ppView()->currentIndex(), 0);
    EXPECT_FALSE(window.ContentsChanged());
    // The flag is raised only for the duration of an open. If it stayed up, later windows would
    // come without a connection.
    EXPECT_FALSE(tbReports::OpeningDoc());

    // A window with changes keeps them; the report goes to a new, shown window.
    window.SetContentsChanged(true);
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(file);
        window.HandleOpen();
    }
    EXPECT_EQ(countWindows(), 2);
    EXPECT_TRUE(window.ContentsChanged());
    EXPECT_FALSE(tbReports::OpeningDoc());
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *other = qobject_cast<tbReports *>(widget); other && other != &window) {
            EXPECT_TRUE(other->isVisible());
            EXPECT_FALSE(other->ContentsChanged());
        }

    // Cancel changes nothing and opens nothing.
    {
        // No answer is queued, which the recorder treats as a cancelled file dialog.
        DialogRecorder recorder;
        window.HandleOpen();
    }
    EXPECT_EQ(countWindows(), 2);
    // Save without a connection does nothing at all.
    window.ctlDesigner()->oDBWrapper.reset();
    window.SwitchView(1);
    window.HandleSave();
    EXPECT_EQ(window.ppView()->currentIndex(), 1);
}

TEST_F(ReportsWindowTest, AFileThatIsRefusedLeavesTheOpenReportWithItsTitleAndItsFile)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("refused reports"));
    auto write = [&](const QString &name, const QByteArray &text) { return WriteReport(folder, name, text); };
    auto read = [](const QString &path) {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    };
    const QString hours = write(QStringLiteral("Hours.zadaru_report"), R"({"Connection": {"db": ""},
        "Bands": [{"type": "Header", "height": 30,
                   "Items": [{"type": "text", "uid": "Title", "data": "Hours", "position": [0, 0, 200, 20]}]},
                  {"type": "Body", "height": 20}]})");
    tbReports window;
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(hours);
        window.HandleOpen();
    }
    const QString title = window.windowTitle();
    ASSERT_TRUE(title.endsWith(QStringLiteral(" - Hours.zadaru_report"))) << title.toStdString();
    // Writes each shown item as its band type and UID, "Header:Title" for example, so that one
    // list comparison notices an item that is lost, added, renamed or moved to another band.
    auto shownItems = [&] {
        QStringList uids;
        for (const auto &band : window.ctlDesigner()->Bands())
            for (const auto &item : band->Items())
                uids << band->BandType + QLatin1Char(':') + item->UID();
        return uids;
    };
    const QStringList items = shownItems();
    ASSERT_TRUE(items.contains(QStringLiteral("Header:Title"))) << items.join(QLatin1Char(' ')).toStdString();
    const int steps = window.ctlDesigner()->UndoCount();
    // The title selected, its properties in the inspector, as the user left
    // them before choosing Open.
    auto *canvas = window.ctlDesigner()->GetDesigner();
    DEZ_PropertyListCC *inspector = window.ctlDesigner()->PList();
    for (const auto &band : window.ctlDesigner()->Bands())
        for (const auto &item : band->Items())
            if (item->UID() == QLatin1String("Title"))
                canvas->SelectItem(item);
    canvas->RefreshPList();
    // The inspector fills through the event loop, so the check waits up to two seconds. A missing
    // list counts as an empty one.
    const auto inspected = [&] {
        return TestEnvironment::ProcessEventsUntil(
            [&] { return inspector->Items() && !inspector->Items()->empty(); }, 2000);
    };
    ASSERT_TRUE(inspected());

    struct Case {
        const char *name;
        QString path;
        const char *explanation;
    };
    // The files fail at different depths: one does not parse, one parses but lacks the connection,
    // and one has a good connection and fails at its bands, by when part of it has been read. A
    // null explanation means the wording is not checked, just the "Invalid File" heading.
    const Case cases[] = {
        {"not JSON", write(QStringLiteral("Notes.zadaru_report"), "not a report"),
         "The data passed in is not a valid JSON string."},
        {"no connection", write(QStringLiteral("Empty.zadaru_report"), "{}"),
         "The report could not be read: \"Connection\" is missing."},
        {"a band that is no object", write(QStringLiteral("Band.zadaru_report"), R"({"Connection": {"db": ""}, "Bands": [7]})"),
         nullptr},
        {"a folder", folder, nullptr},
    };
    // The window is not set up afresh between cases, so damage done by one refusal would show in
    // the cases after it as well.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialogRecorder recorder;
        recorder.PushTextAnswer(c.path);
        window.HandleOpen();
        ASSERT_EQ(recorder.Count(), 2);  // the file dialog, then the refusal
        EXPECT_EQ(recorder.Last().message, QStringLiteral("Invalid File"));
        if (c.explanation) {
            EXPECT_EQ(recorder.Last().explanation, QString::fromUtf8(c.explanation));
        }
        EXPECT_EQ(window.windowTitle(), title);
        EXPECT_EQ(window.ctlDesigner()->ReportName(), QStringLiteral("Hours.zadaru_report"));
        EXPECT_EQ(shownItems(), items);
        EXPECT_EQ(window.ctlDesigner()->UndoCount(), steps);
        EXPECT_FALSE(window.ContentsChanged());
        // The item still shown selected is still the one the inspector edits.
        ASSERT_EQ(canvas->SelectedItems().size(), 1u);
        EXPECT_TRUE(inspected());
    }

    // Still the report of its file: an edit, then Save, writes it there.
    window.ctlDesigner()->GetDesigner()->UndoAdd(QStringLiteral("Edit"));
    window.SetContentsChanged(true);
    {
        DialogRecorder recorder;
        window.HandleSave();
        EXPECT_EQ(recorder.Count(), 0);
    }
    EXPECT_FALSE(window.ContentsChanged());
    EXPECT_TRUE(read(hours).contains(QStringLiteral("\"Title\""))) << read(hours).toStdString();
}

TEST_F(ReportsWindowTest, FilesGivenAtStartOpenEachInANewWindowAndAPathThatIsNoFileIsTold)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("given reports"));
    auto write = [&](const QString &name, const QByteArray &text) { return WriteReport(folder, name, text); };
    const QString good = write(QStringLiteral("Hours.zadaru_report"), R"({"Connection": {"db": ""}})");
    const QString notJSON = write(QStringLiteral("Notes.zadaru_report"), "not a report");
    const QString missing = folder + QStringLiteral("/Gone.zadaru_report");
    auto windows = [] {
        QList<tbReports *> list;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<tbReports *>(widget))
                list << window;
        return list;
    };
    // The windows are counted after the call, so none may be open before it.
    ASSERT_TRUE(windows().isEmpty());

    DialogRecorder recorder;
    // Four paths give three messages and two windows. The good file gets a window with its name in
    // the title, and a refusal does not stop the paths after it. One refused path still leaves a
    // window, shown and unchanged, but without a report name in its title.
    tbReports::OpenFiles({good, missing, folder, notJSON});
    // No file dialog: each path gets a window or a message.
    QStringList shown;
    for (const auto &record : recorder.Records())
        shown << record.message + QStringLiteral(": ") + record.explanation;
    EXPECT_EQ(shown, (QStringList{
                         QStringLiteral("Invalid File: The report file could not be read: ") + missing,
                         QStringLiteral("Invalid File: The report file could not be read: ") + folder,
                         QStringLiteral("Invalid File: The data passed in is not a valid JSON string."),
                     }));
    const QList<tbReports *> opened = windows();
    ASSERT_EQ(opened.size(), 2);
    QStringList titles;
    for (tbReports *window : opened) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->ContentsChanged());
        titles << window->windowTitle();
    }
    EXPECT_EQ(titles.filter(QStringLiteral(" - Hours.zadaru_report")).size(), 1) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(tbReports::OpeningDoc());
}

TEST_F(ReportsWindowTest, PageSetupKeepsOneSetUpAndMarksTheReportChangedWhenConfirmed)
{
    tbReports window;
    // Taken from the front, one for each dialog: the first set-up is cancelled and the later ones
    // are confirmed. Three dialogs are opened in this test, as the count at the end requires.
    std::vector<bool> answers = {false, true, true, true};
    std::vector<PrinterSetup *> shown;
    const auto keep = tbReports::PageSetupDialog;
    tbReports::PageSetupDialog = [&](PrinterSetup &setup, QWidget *) {
        // The address alone is kept, to be compared later. The set-up behind it may be gone once
        // the command returns, so it must not be read through this list.
        shown.push_back(&setup);
        EXPECT_EQ(setup.MaxHorizontalResolution, 300);
        const bool answer = answers.front();
        answers.erase(answers.begin());
        // Each dialog turns the sheet over, but only the confirmed ones count.
        QPageLayout layout = setup.PageLayout();
        layout.setOrientation(shown.size() == 4 ? layout.orientation() : QPageLayout::Landscape);
        setup.SetPageLayout(layout);
        return answer;
    };
    const int initial = window.ctlDesigner()->UndoCount();
    const double width = window.ctlDesigner()->GetDesigner()->GetWidth();
    window.HandlePrintSetup();  // cancelled: nothing changes
    // The cancelled dialog did turn its set-up to landscape, but the report still has none, which
    // shows that the dialog's changes reach the report through the confirmation alone.
    EXPECT_FALSE(window.ctlDesigner()->PrinterSetup());
    EXPECT_EQ(window.ctlDesigner()->UndoCount(), initial);
    EXPECT_EQ(window.ctlDesigner()->GetDesigner()->GetWidth(), width);
    EXPECT_FALSE(window.ContentsChanged());

    window.HandlePrintSetup();  // confirmed: the report takes the set-up
    const PrinterSetupRef setup = window.ctlDesigner()->PrinterSetup();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->MaxHorizontalResolution, 300);
    EXPECT_EQ(setup->MaxVerticalResolution, 300);
    EXPECT_EQ(setup->PageLayout().orientation(), QPageLayout::Landscape);
    // Steps are numbered from 1, so the undo count is also the number of the newest step.
    EXPECT_EQ(window.ctlDesigner()->UndoText(window.ctlDesigner()->UndoCount()), QStringLiteral("Page Size"));
    EXPECT_GT(window.ctlDesigner()->GetDesigner()->GetWidth(), width);
    EXPECT_TRUE(window.ContentsChanged());

    // The same set-up object stays the report's; an update keeps the mark.
    window.HandlePrintSetup();
    window.UpdateToolbar();
    // The second confirmed set-up is copied into the object the report already has. Code that
    // holds a reference to it therefore sees the new values.
    EXPECT_EQ(window.ctlDesigner()->PrinterSetup(), setup);
    EXPECT_TRUE(window.ContentsChanged());
    tbReports::PageSetupDialog = keep;
    ASSERT_EQ(shown.size(), 3u);
    // The dialog works on a copy of the report's set-up.
    EXPECT_NE(shown[2], setup.get());
}

// A Page Setup is one step for the user: its undo gives back the set-up as
// well as the page it sized, and its redo brings both again.
TEST_F(ReportsWindowTest, UndoingAPageSetupGivesBackTheSetUpWithThePage)
{
    tbReports window;
    DesignerCC &designer = *window.ctlDesigner();
    QPageLayout::Orientation turn = QPageLayout::Portrait;
    const auto keep = tbReports::PageSetupDialog;
    // Runs when the test leaves the scope, so the hook is put back even when one of the ASSERT
    // lines ends the test early.
    const ScopeGuard restore([keep] { tbReports::PageSetupDialog = keep; });
    // Refers to turn instead of copying it, so the same hook answers with an upright page for the
    // first set-up and a turned one for the second.
    tbReports::PageSetupDialog = [&](PrinterSetup &setup, QWidget *) {
        QPageLayout layout = setup.PageLayout();
        layout.setPageSize(QPageSize(QPageSize::A4));
        layout.setOrientation(turn);
        setup.SetPageLayout(layout);
        return true;
    };
    const double letterWidth = designer.GetDesigner()->GetWidth();
    window.HandlePrintSetup();  // from none to A4
    const double a4Width = designer.GetDesigner()->GetWidth();
    turn = QPageLayout::Landscape;
    window.HandlePrintSetup();  // A4 turned over
    const double a4Height = designer.GetDesigner()->GetWidth();
    // The three widths have to differ, because the steps below tell by the width which of the
    // three states the page is in.
    ASSERT_NE(letterWidth, a4Width);
    ASSERT_NE(a4Width, a4Height);

    struct Step {
        const char *what;
        std::function<void()> command;
        bool setUp;
        QPageLayout::Orientation orientation;
        double pageWidth;
    };
    // The steps share one history and must run in this order. From the turned A4 page, two undos
    // lead back through the upright A4 to no set-up at all, and two redos lead forward again. The
    // orientation in the second row is not used, as there is no set-up to ask.
    const Step steps[] = {
        {"undo the turn", [&] { designer.Undo(); }, true, QPageLayout::Portrait, a4Width},
        {"undo the first set-up", [&] { designer.Undo(); }, false, QPageLayout::Portrait, letterWidth},
        {"redo the first set-up", [&] { designer.Redo(); }, true, QPageLayout::Portrait, a4Width},
        {"redo the turn", [&] { designer.Redo(); }, true, QPageLayout::Landscape, a4Height},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.command();
        EXPECT_EQ(designer.GetDesigner()->GetWidth(), step.pageWidth);
        const PrinterSetupRef setup = designer.PrinterSetup();
        ASSERT_EQ(bool(setup), step.setUp);
        if (setup) {
            EXPECT_EQ(setup->PageLayout().pageSize().id(), QPageSize::A4);
            EXPECT_EQ(setup->PageLayout().orientation(), step.orientation);
        }
    }
}

TEST_F(ReportsWindowTest, OpeningAReportWithAPageSetUpIsNoChangeAndTheQuestionNamesIt)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("reports"));
    const QString path = QDir(folder).filePath(QStringLiteral("Hours.zadaru_report"));
    {
        // This block just produces the file: a window takes a landscape A4 set-up and saves it
        // under the queued path. The hook is put back before the save, as the rest of the test
        // opens no page set-up dialog.
        tbReports window;
        const auto keep = tbReports::PageSetupDialog;
        tbReports::PageSetupDialog = [](PrinterSetup &setup, QWidget *) {
            QPageLayout layout = setup.PageLayout();
            layout.setPageSize(QPageSize(QPageSize::A4));
            layout.setOrientation(QPageLayout::Landscape);
            setup.SetPageLayout(layout);
            return true;
        };
        window.HandlePrintSetup();
        tbReports::PageSetupDialog = keep;
        DialogRecorder recorder;
        recorder.PushTextAnswer(path);
        window.HandleSave();
        ASSERT_TRUE(QFileInfo::exists(path));
        EXPECT_FALSE(window.ContentsChanged());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Makes sure the file really carries a set-up. Otherwise the opening below would have nothing
    // to apply, and its lack of an undo step would prove nothing.
    ASSERT_TRUE(file.readAll().contains("\"Setup\""));
    file.close();

    auto *window = new tbReports();
    QPointer<tbReports> guard(window);
    window->OpenDocument(path);
    EXPECT_FALSE(window->ContentsChanged());
    // Opening applies the saved set-up to the page, which as a user's command would be a step of
    // its own. Here it must leave no step, or an untouched report would ask to be saved.
    EXPECT_EQ(window->ctlDesigner()->UndoCount(), 0);
    EXPECT_GT(window->ctlDesigner()->GetDesigner()->GetWidth(), 800);  // A4 turned over
    window->show();
    {
        DialogRecorder recorder;
        // Cancel is queued although no question should come. If one came, the window would stay
        // open and both the count and the check for a closed window would fail.
        recorder.PushAnswer(2);
        window->close();
        EXPECT_EQ(recorder.Count(), 0);
        // The guard is asked first because window may point to a destroyed object by now.
        EXPECT_TRUE(guard.isNull() || !window->isVisible());
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    // The same report opened again and edited.
    window = new tbReports();
    guard = window;
    window->OpenDocument(path);
    window->show();
    // The snapshot is enough to raise the change mark, as it brings the undo count above 0.
    window->ctlDesigner()->GetDesigner()->UndoAdd(QStringLiteral("Resize Band"));
    {
        DialogRecorder recorder;
        recorder.PushAnswer(2);  // Cancel
        window->close();
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message,
                  QStringLiteral("Do you want to save changes to Hours.zadaru_report before closing?"));
        EXPECT_TRUE(window->isVisible());
    }
    // "Save" whose file dialog is cancelled keeps the window and the edit.
    {
        DialogRecorder recorder;
        recorder.PushAnswer(0);
        // Without its path the report has to ask for a file name. None is queued, so the Save that
        // was chosen ends as a cancelled one, and the close must stop there instead of losing the
        // edit.
        window->ctlDesigner()->GetDesigner()->ReportPath.clear();
        window->close();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->ContentsChanged());
    }
    delete guard.data();
}

TEST_F(ReportsWindowTest, TheFirstEditAfterASaveIsAChangeThatCanBeUndoneAndIsAskedAboutAtTheClose)
{
    const QString path = QDir(TestEnvironment::NewFolder(QStringLiteral("reports"))).filePath(QStringLiteral("Week.zadaru_report"));
    auto *window = new tbReports();
    QPointer<tbReports> guard(window);
    window->show();
    DesignerCC *designer = window->ctlDesigner();
    auto *canvas = designer->GetDesigner();
    const auto band = [designer] { return FirstBand(designer); };
    ASSERT_TRUE(band());
    // Saved twice: the second save, to the file the first chose, of an edit
    // made after the first.
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        {
            DialogRecorder recorder;
            // Only the first save is given a path. The second has to use the remembered file; if
            // it asked for a name, the dialog would count as cancelled and the report would stay
            // changed.
            if (save == 0)
                recorder.PushTextAnswer(path);
            window->HandleSave();
        }
        ASSERT_TRUE(QFileInfo::exists(path));
        EXPECT_FALSE(window->ContentsChanged());
        const double savedHeight = band()->Height;
        // An edit: its snapshot first, then the change.
        canvas->UndoAdd(QStringLiteral("Resize Band"));
        band()->Height = savedHeight + 40;
        EXPECT_TRUE(window->ContentsChanged());
        // The count is 1 in both rounds, so a save starts the history again: the edit made before
        // the second save is not in it any more.
        EXPECT_EQ(designer->UndoCount(), 1);
        EXPECT_EQ(designer->UndoText(1), QStringLiteral("Resize Band"));
        // The item's state and text are worked out in this call, not at the moment of the edit.
        window->Event_EnableMenuItems();
        QAction *undo = window->MenuItem(QStringLiteral("EditUndo"));
        ASSERT_NE(undo, nullptr);
        EXPECT_TRUE(undo->isEnabled());
        EXPECT_EQ(undo->text(), QStringLiteral("Undo Resize Band"));
        {
            DialogRecorder recorder;
            recorder.PushAnswer(2);  // Cancel
            window->close();
            ASSERT_EQ(recorder.Count(), 1);
            EXPECT_EQ(recorder.Last().message,
                      QStringLiteral("Do you want to save changes to Week.zadaru_report before closing?"));
            ASSERT_FALSE(guard.isNull());
            EXPECT_TRUE(window->isVisible());
        }
        // Undo goes back to the report as saved, which is no change.
        designer->Undo();
        EXPECT_EQ(band()->Height, savedHeight);
        EXPECT_FALSE(window->ContentsChanged());
        // Makes the edit again so that the next round has something to save. From a height of h,
        // the first save keeps h and the second keeps h + 40, and each round's undo has to return
        // to its own saved height.
        canvas->UndoAdd(QStringLiteral("Resize Band"));
        band()->Height = savedHeight + 40;
    }
    delete guard.data();
}

TEST_F(ReportsWindowTest, MoreEditsThanTheUndoListKeepsStayAChangeWhenAllThatIsLeftIsUndone)
{
    auto *window = new tbReports();
    QPointer<tbReports> guard(window);
    window->show();
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(QDir(TestEnvironment::NewFolder(QStringLiteral("reports")))
                                    .filePath(QStringLiteral("Long.zadaru_report")));
        window->HandleSave();
    }
    ASSERT_FALSE(window->ContentsChanged());
    DesignerCC *designer = window->ctlDesigner();
    const auto band = [designer] { return FirstBand(designer); };
    ASSERT_TRUE(band());
    const double savedHeight = band()->Height;
    // Thirty edits, each a point taller: the oldest fall out of the list.
    for (int edit = 1; edit <= 30; ++edit) {
        designer->GetDesigner()->UndoAdd(QStringLiteral("Resize Band"));
        band()->Height = savedHeight + edit;
    }
    int undone = 0;
    while (designer->UndoCount() > 0) {
        designer->Undo();
        ++undone;
    }
    // Fewer undos than edits shows that the list did drop steps; without that the checks below
    // would not test the case at all.
    EXPECT_LT(undone, 30);
    // What is left is no longer the report as saved, and the close asks.
    EXPECT_GT(band()->Height, savedHeight);
    // The undo count is 0 here and the report still counts as changed, so the count alone does not
    // decide it: the window has to know that the saved state can no longer be reached by undoing.
    EXPECT_TRUE(window->ContentsChanged());
    {
        DialogRecorder recorder;
        recorder.PushAnswer(2);  // Cancel
        window->close();
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message,
                  QStringLiteral("Do you want to save changes to Long.zadaru_report before closing?"));
        ASSERT_FALSE(guard.isNull());
    }
    // Saved, it is where the history starts again.
    window->HandleSave();
    EXPECT_FALSE(window->ContentsChanged());
    delete guard.data();
}

TEST_F(ReportsWindowTest, ASaveNameWithoutTheReportExtensionGetsItSoOpenListsTheFile)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("reports"));
    tbReports window;
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(QDir(folder).filePath(QStringLiteral("Hours per activity")));
        window.HandleSaveAs();
    }
    // The extension is added before writing, so no file may be left under the bare name as well.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Hours per activity"))));
    const QStringList listed =
        QDir(folder).entryList(QStringList{QStringLiteral("*.zadaru_report")}, QDir::Files);
    EXPECT_EQ(listed, QStringList{QStringLiteral("Hours per activity.zadaru_report")});
    EXPECT_EQ(window.ctlDesigner()->ReportName(), QStringLiteral("Hours per activity.zadaru_report"));

    // A name that ends in the extension, in any case, is taken as it is.
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(QDir(folder).filePath(QStringLiteral("Second.ZADARU_REPORT")));
        window.HandleSaveAs();
        // One record, the file dialog itself: the capital letters are accepted as the extension,
        // so no name is completed and no second question follows.
        EXPECT_EQ(recorder.Count(), 1);
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Second.ZADARU_REPORT"))));

    // The completed name is a file the dialog never asked about: replacing
    // it is asked here, and Cancel writes nothing.
    const QString existing = QDir(folder).filePath(QStringLiteral("Hours per activity.zadaru_report"));
    {
        QFile out(existing);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Puts a recognisable text in place of the saved report, so that the read at the end tells
        // whether the file was written again.
        out.write("keep");
    }
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(QDir(folder).filePath(QStringLiteral("Hours per activity")));
        // The answer 2 means Cancel here too, although this question has just two buttons, so the
        // number is not the button's place in the list.
        recorder.PushAnswer(2);
        window.HandleSaveAs();
        ASSERT_EQ(recorder.Count(), 2);
        EXPECT_EQ(recorder.Last().buttons, (QStringList{"Replace", "Cancel"}));
    }
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
    // The cancelled save also leaves the report tied to its earlier file, so a later Save does not
    // go to the name that was turned down.
    EXPECT_EQ(window.ctlDesigner()->ReportName(), QStringLiteral("Second.ZADARU_REPORT"));
}

TEST_F(ReportsWindowTest, MenuItemsAreEnabledToSuitTheConnectionAndTheRun)
{
    struct Expect {
        const char *item;
        bool withoutConnection;
        bool withSchema;
    };
    // Print and Export need a run; Save needs an undo snapshot.
    const QList<Expect> table = {
        {"FileNewWindow", true, true},  {"FileNew", false, true},        {"FileOpen", true, true},
        {"FilePageSetup", false, true}, {"FilePrint", false, false},     {"FileExport", false, false},
        {"ReportDesign", true, true},   {"ReportRun", false, true},      {"ReportBands", false, true},
        {"ReportFilterData", false, true}, {"ReportConstants_Editor", false, true},
        {"ToolsHTMLPageLinks", false, true}, {"ViewTextBorders", true, true}, {"FileClose", true, true},
        {"ViewInvisibleItems", true, true}, {"EditClear", false, false}, {"EditSelectAll", false, true},
    };
    // The first window is built under the flag and has no connection; the second is built after it
    // is lowered and gets the time database. They stand for the two columns of the table.
    tbReports::SetOpeningDoc(true);
    tbReports bare;
    tbReports::SetOpeningDoc(false);
    tbReports connected;
    // The last column holds for a connection whose schema has been read, so this is a condition of
    // the test, not one of its results.
    ASSERT_TRUE(connected.ctlDesigner()->oDBWrapper->oDBInfo->IsSchemaLoaded());
    bare.Event_EnableMenuItems();
    connected.Event_EnableMenuItems();
    for (const Expect &e : table) {
        const QString name = QString::fromLatin1(e.item);
        EXPECT_EQ(bare.MenuItem(name)->isEnabled(), e.withoutConnection) << e.item;
        EXPECT_EQ(connected.MenuItem(name)->isEnabled(), e.withSchema) << e.item;
    }
    EXPECT_FALSE(bare.MenuItem(QStringLiteral("FileSave"))->isEnabled());
    EXPECT_FALSE(bare.MenuItem(QStringLiteral("FileSaveAs"))->isEnabled());
    EXPECT_TRUE(connected.MenuItem(QStringLiteral("FileSaveAs"))->isEnabled());
    const int undo = connected.ctlDesigner()->UndoCount();
    // Save and Undo depend on the undo count and so are tested against it instead of having a
    // fixed value in the table: at 0 Save is on while Undo is off.
    EXPECT_EQ(connected.MenuItem(QStringLiteral("FileSave"))->isEnabled(), undo >= 0);
    EXPECT_EQ(connected.MenuItem(QStringLiteral("EditUndo"))->isEnabled(), undo > 0);
    if (undo <= 0) {
        EXPECT_EQ(connected.MenuItem(QStringLiteral("EditUndo"))->text(), QStringLiteral("Undo"));
    }
    // The window's buttons for Run Report, Bands, Filter Data and Print follow
    // their menu items.
    for (tbReports *window : {&bare, &connected}) {
        EXPECT_EQ(window->tbModes()->SegmentEnabled(1), window->MenuItem(QStringLiteral("ReportRun"))->isEnabled());
        EXPECT_EQ(window->btnBands()->isEnabled(), window->MenuItem(QStringLiteral("ReportBands"))->isEnabled());
        EXPECT_EQ(window->btnFilterData()->isEnabled(),
                  window->MenuItem(QStringLiteral("ReportFilterData"))->isEnabled());
        EXPECT_EQ(window->btnPrint()->isEnabled(), window->MenuItem(QStringLiteral("FilePrint"))->isEnabled());
    }
    // The loop above compares buttons with menu items and would also pass if both were wrong in
    // the same way. These two lines tie it to known values, off without a connection and on with
    // one.
    EXPECT_FALSE(bare.btnBands()->isEnabled());
    EXPECT_TRUE(connected.btnFilterData()->isEnabled());
    // Each window has a bar of its own.
    EXPECT_NE(bare.ReportMenuBar(), connected.ReportMenuBar());
}

TEST_F(ReportsWindowTest, SelectAllAndDeleteOfTheEditMenuWorkOnTheDesign)
{
    tbReports window;
    window.show();
    auto *canvas = window.ctlDesigner()->GetDesigner();
    canvas->setFocus();
    qsizetype items = 0;
    for (const auto &band : window.ctlDesigner()->Bands())
        items += band->Items().size();
    ASSERT_GT(items, 0);
    QAction *selectAll = window.MenuItem(QStringLiteral("EditSelectAll"));
    QAction *clear = window.MenuItem(QStringLiteral("EditClear"));
    EXPECT_EQ(selectAll->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));

    // Ctrl+A as Qt delivers it: the shortcut check first, then the command.
    QKeyEvent ctrlA(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(canvas, &ctrlA);
    ASSERT_TRUE(selectAll->isEnabled());
    // Nothing is selected yet, so Delete stays off while Select All is already on.
    EXPECT_FALSE(clear->isEnabled());
    selectAll->trigger();
    EXPECT_EQ(qsizetype(canvas->SelectedItems().size()), items);

    QKeyEvent check(QEvent::ShortcutOverride, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(canvas, &check);
    ASSERT_TRUE(clear->isEnabled());
    clear->trigger();
    qsizetype left = 0;
    for (const auto &band : window.ctlDesigner()->Bands())
        left += band->Items().size();
    EXPECT_EQ(left, 0);
    // One step takes it back.
    window.ctlDesigner()->Undo();
    left = 0;
    for (const auto &band : window.ctlDesigner()->Bands())
        left += band->Items().size();
    EXPECT_EQ(left, items);

    // A band alone is not deleted from here.
    canvas->SelectItem(nullptr);
    canvas->SelectBand(window.ctlDesigner()->Bands().front());
    // The selection was changed by code, so the states are worked out by hand here before the item
    // is read.
    window.Event_EnableMenuItems();
    EXPECT_FALSE(clear->isEnabled());
}

// The buttons held at the left edge and those held at the right edge share
// the top row: however narrow the window is made, none covers another and
// none is cut by the window's edge.
TEST_F(ReportsWindowTest, NoControlCoversAnotherAtAnyWidthTheWindowTakes)
{
    tbReports window;
    window.show();
    ASSERT_TRUE(DesignerWindows::WaitForExposed(&window));
    QWidget *content = window.Content();
    for (const int width : { 960, 800, 1 }) {
        window.resize(width, 700);
        // A width below the window's minimum is raised to it. The request for 1 therefore tests
        // the narrowest window there can be, whatever that minimum is.
        const int expected = std::max(width, window.minimumSize().width());
        TestEnvironment::ProcessEventsUntil([&] { return window.width() == expected; }, 5000);
        ASSERT_EQ(window.width(), expected) << width;
        TestEnvironment::ProcessEventsUntil([&] { return content->width() == expected; }, 5000);
        QList<QWidget *> shown;
        // Direct children alone are compared, since a widget inside another naturally lies over
        // its parent.
        for (QWidget *child : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                shown << child;
        // Keeps the comparison from passing on an empty or nearly empty list.
        ASSERT_GE(shown.size(), 12);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QRect at = shown[i]->geometry();
            EXPECT_TRUE(content->rect().contains(at))
                << width << ": " << shown[i]->objectName().toStdString() << " is cut by the edge";
            // Starting at i + 1 compares each pair once and no control with itself. Controls that
            // merely touch are allowed: one at x 20 with a width of 98 ends at 117 and does not
            // intersect one that begins at 118.
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(at.intersects(shown[j]->geometry()))
                    << width << ": " << shown[i]->objectName().toStdString() << " covers "
                    << shown[j]->objectName().toStdString();
        }
        DesignerWindows::Screenshot(&window, QStringLiteral("reports-window-%1").arg(width));
    }
}

TEST_F(ReportsWindowTest, TheGreyRuleLies28PointsAboveTheBottomAcrossTheWidth)
{
    tbReports window;
    window.show();
    // The laid-out size, and the narrowest width the window takes at a low height.
    for (const QSize size : {QSize(1200, 700), QSize(window.Content()->minimumWidth(), 500)}) {
        // The content is resized directly, without the window, so its height is exact. The rule is
        // then expected at y = 672 for a height of 700 and at 472 for 500.
        window.Content()->resize(size);
        const QImage shot = window.Content()->grab().toImage();
        // The picture is measured in device pixels. Its size has to match the widget's, or the
        // coordinates used below would fall on other points.
        ASSERT_EQ(shot.size(), size);
        for (int x : {0, size.width() / 2, size.width() - 1})
            EXPECT_EQ(shot.pixelColor(x, size.height() - 28), QColor(198, 198, 198)) << x;
        // The line just below the rule must have another colour, so a grey area reaching down to
        // the bottom edge would not pass for a rule.
        EXPECT_NE(shot.pixelColor(size.width() / 2, size.height() - 27), QColor(198, 198, 198));
    }
}

TEST_F(ReportsWindowTest, ConnectWithoutEditsAsksNothingAndAnEmptyAnswerKeepsTheConnection)
{
    tbReports window;
    const auto wrapper = window.ctlDesigner()->oDBWrapper;
    QStringList asked;
    window.ctlDesigner()->ConnectionDialog = [&](const QString &connection) {
        asked << connection;
        return DID_UdadezodEro::DBWrapperRef();
    };
    // Leaves the design page first, so that the check of the page afterwards shows that the
    // connect command itself returns to it.
    window.SwitchView(1);
    DialogRecorder recorder;
    window.HandleConnect();
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_EQ(asked, QStringList{QString()});
    EXPECT_EQ(window.ctlDesigner()->oDBWrapper, wrapper);
    // The design page, set directly: the mode switch keeps its segment.
    EXPECT_EQ(window.ppView()->currentIndex(), 0);
    EXPECT_EQ(window.tbModes()->SelectedSegment(), 1);
}

// Tools ▸ Connect… replaces the report: a changed one (an edit, or only a
// confirmed page set-up) is asked about, and a Save that is cancelled or
// cannot be written keeps it, connection and changes, as the close box does.
TEST_F(ReportsWindowTest, ConnectOnAChangedReportGoesOnOnlyOnceItIsSavedOrLetGo)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("reports"));
    struct Case {
        const char *name;
        bool pageSetUpOnly;
        int answer; // 0 Save, 1 Don't Save, 2 Cancel
        QString savePath;
        bool connects;
    };
    // A row says how the report was changed, what is answered to the question, what the file
    // dialog returns and whether the connection dialog may follow. An empty path stands for a
    // cancelled file dialog. The folder "gone" is not created, so the file in it cannot be opened
    // for writing and the save fails after a name was given.
    const QList<Case> cases = {
        { "Save, its file dialog cancelled", false, 0, QString(), false },
        { "Save, its file not written", false, 0,
            QDir(folder).filePath(QStringLiteral("gone/Hours.zadaru_report")), false },
        { "Cancel", false, 2, QString(), false },
        { "a page set-up only, Save cancelled", true, 0, QString(), false },
        { "Don't Save", false, 1, QString(), true },
        { "a page set-up only, Don't Save", true, 1, QString(), true },
    };
    const auto keepPageSetup = tbReports::PageSetupDialog;
    tbReports::PageSetupDialog = [](PrinterSetup &setup, QWidget *) {
        QPageLayout layout = setup.PageLayout();
        layout.setPageSize(QPageSize(QPageSize::A4));
        setup.SetPageLayout(layout);
        return true;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A window for each case, so that every row starts from an unchanged report with its first
        // connection.
        tbReports window;
        const auto wrapper = window.ctlDesigner()->oDBWrapper;
        if (c.pageSetUpOnly)
            window.HandlePrintSetup();
        else
            window.ctlDesigner()->GetDesigner()->UndoAdd(QStringLiteral("Move Item(s)"));
        ASSERT_TRUE(window.ContentsChanged());
        int asked = 0;
        window.ctlDesigner()->ConnectionDialog = [&](const QString &) {
            ++asked;
            // Points to the same database file as before but is a new object. The comparison of
            // pointers below can therefore tell that the connection was replaced even though the
            // file is the same.
            auto chosen = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
            chosen->SetSQLiteDatabaseFile(App().Engine->TimeDB->DatabaseFile());
            return chosen;
        };
        DialogRecorder recorder;
        recorder.PushAnswer(c.answer);
        recorder.PushTextAnswer(c.savePath);
        window.HandleConnect();
        // A Save brings up a file dialog and possibly a message after the question, so the number
        // of dialogs varies from row to row. The question itself has to be the first.
        ASSERT_GE(recorder.Count(), 1);
        EXPECT_EQ(recorder.Records().first().message,
            QStringLiteral("Do you want to save changes to this report before closing?"));
        // Counts the connection dialogs: exactly one when the report is let go, and none when it
        // is kept.
        EXPECT_EQ(asked, c.connects ? 1 : 0);
        if (c.connects) {
            // The new connection's report starts unchanged.
            EXPECT_NE(window.ctlDesigner()->oDBWrapper.get(), wrapper.get());
            EXPECT_FALSE(window.ContentsChanged());
        } else {
            EXPECT_EQ(window.ctlDesigner()->oDBWrapper.get(), wrapper.get());
            EXPECT_TRUE(window.ContentsChanged());
        }
    }
    tbReports::PageSetupDialog = keepPageSetup;
}

TEST_F(ReportsWindowTest, MarginsAReportFileCannotKeepAreRefusedSoTheSavedReportOpensAgain)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("margins"));
    const QString file = WriteReport(folder, QStringLiteral("Margins.zadaru_report"), R"({"Connection": {"db": ""}})");
    tbReports window;
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(file);
        window.HandleOpen();
    }
    DEZ_PrintKit::DesignCanvasWidget *canvas = window.ctlDesigner()->GetDesigner();
    // Gives the page known values, in the order width, height, left, right, top, bottom. The
    // refused margins are checked against 36, 36, 72 and 36 further down, so a refusal that had
    // already stored one side would be noticed.
    canvas->Reset(612, 792, 36, 36, 72, 36);
    const int steps = window.ctlDesigner()->UndoCount();
    const auto keep = tbReports::MarginsDialog;
    const ScopeGuard restore([keep] { tbReports::MarginsDialog = keep; });
    struct Case {
        const char *name;
        double left, right, top, bottom;
    };
    // Each row has one bad value, on a different side, so a check that leaves out a side fails.
    // NaN needs a row of its own because a comparison with it is false: a test for "below 0 or
    // above the limit" would let it through.
    const Case cases[] = {
        {"a minus sign", -5, 36, 72, 36},
        {"beyond the largest page", 36, 100001, 72, 36},
        {"infinite (1e400 typed)", 36, 36, std::numeric_limits<double>::infinity(), 36},
        {"no number", 36, 36, 72, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The hook returns true, as if the user had confirmed, so the refusal has to come from the
        // window and not from the dialog.
        tbReports::MarginsDialog = [&c](double &left, double &right, double &top, double &bottom) {
            left = c.left, right = c.right, top = c.top, bottom = c.bottom;
            return true;
        };
        DialogRecorder recorder;
        window.HandleChangeMargins();
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message, QStringLiteral("Validation Error"));
        EXPECT_EQ(recorder.Last().explanation, QStringLiteral("Invalid Margin"));
        EXPECT_EQ(canvas->GetLeftMargin(), 36);
        EXPECT_EQ(canvas->GetRightMargin(), 36);
        EXPECT_EQ(canvas->GetTopMargin(), 72);
        EXPECT_EQ(canvas->GetBottomMargin(), 36);
        EXPECT_EQ(window.ctlDesigner()->UndoCount(), steps);
    }
    // The ends of the range are margins a file keeps.
    tbReports::MarginsDialog = [](double &left, double &right, double &top, double &bottom) {
        // Zero is accepted as the lowest margin. The four values differ, so a file that mixed up
        // the sides would not give 40 for the bottom when it is opened again.
        left = 0, right = 20, top = 30, bottom = 40;
        return true;
    };
    window.HandleChangeMargins();
    EXPECT_EQ(canvas->GetLeftMargin(), 0);
    window.HandleSave();

    tbReports again;
    DialogRecorder recorder;
    recorder.PushTextAnswer(file);
    again.HandleOpen();
    // A refusal would add an "Invalid File" message and make the count 2.
    EXPECT_EQ(recorder.Count(), 1);  // the file dialog, no refusal
    EXPECT_EQ(again.ctlDesigner()->ReportName(), QStringLiteral("Margins.zadaru_report"));
    EXPECT_EQ(again.ctlDesigner()->GetDesigner()->GetBottomMargin(), 40);
}

TEST_F(ReportsWindowTest, PageLayoutCommandsRecordAStepAndMarkAConnectedReportChanged)
{
    tbReports window;
    DEZ_PrintKit::DesignCanvasWidget *canvas = window.ctlDesigner()->GetDesigner();
    if (!canvas)
        GTEST_SKIP() << "the designer has no canvas in this build";
    canvas->Reset(612, 792, 36, 36, 72, 36);
    const int steps = window.ctlDesigner()->UndoCount();
    struct Step {
        std::function<void()> command;
        double width, height;
    };
    // The second turn to landscape leaves the page at 792 by 612 and is still expected to add a
    // step, so the commands record an undo step without asking whether anything changed. The four
    // rows together raise the undo count by four.
    const QList<Step> steps_ = {
        {[&] { window.HandleChangeToLandscape(); }, 792, 612},
        {[&] { window.HandleChangeToLandscape(); }, 792, 612},
        {[&] { window.HandleChangeToPortrait(); }, 612, 792},
        {[&] { window.HandleChangePaperSize(595, 842); }, 595, 842},
    };
    int expected = steps;
    for (const Step &step : steps_) {
        step.command();
        ++expected;
        EXPECT_EQ(canvas->GetWidth(), step.width);
        EXPECT_EQ(canvas->GetHeight(), step.height);
        EXPECT_EQ(window.ctlDesigner()->UndoCount(), expected);
        EXPECT_EQ(window.ctlDesigner()->UndoText(expected), QStringLiteral("Page Size"));
        // Margins keep their sides.
        EXPECT_EQ(canvas->GetTopMargin(), 72);
        EXPECT_EQ(canvas->GetLeftMargin(), 36);
        EXPECT_TRUE(window.ContentsChanged());
    }
    // The margins dialog's answer becomes the margins, with the step "Margins".
    const auto keep = tbReports::MarginsDialog;
    tbReports::MarginsDialog = [](double &left, double &right, double &top, double &bottom) {
        // The hook is given the present margins to start from, so a dialog can show them before
        // they are overwritten.
        EXPECT_EQ(top, 72);
        left = 10, right = 20, top = 30, bottom = 40;
        return true;
    };
    window.HandleChangeMargins();
    tbReports::MarginsDialog = keep;
    EXPECT_EQ(canvas->GetLeftMargin(), 10);
    EXPECT_EQ(canvas->GetBottomMargin(), 40);
    EXPECT_EQ(window.ctlDesigner()->UndoText(window.ctlDesigner()->UndoCount()), QStringLiteral("Margins"));
    // Without a connection the flag stays down.
    window.ctlDesigner()->oDBWrapper.reset();
    // The mark is raised by hand first, so the check below shows that a layout command works the
    // mark out again and lowers it without a connection, instead of merely leaving it alone.
    window.SetContentsChanged(true);
    window.HandleChangeToPortrait();
    EXPECT_FALSE(window.ContentsChanged());
}
