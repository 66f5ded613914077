/*
 * Drives the preferences window's Activities tab through its own widgets and checks the rows that
 * tie an activity to a job at each publish destination. A test installs bundles, writes
 * destinations and activities to the engine as JSON, opens the window, then compares the row
 * widgets with the stored text. Job lists come from a bundle hook run on another thread, so menus
 * fill late and tests wait with RunUntil before reading them. The later fixture replaces the
 * inline scripts with a bundle on disk that talks to a local test server.
 */
#include "settings/PreferencesFixture.h"

#include "bundles/tbBundleThread.h"
#include "bundles/wBundle.h"
#include "core/engine/PublishTargetSecrets.h"
#include "platform/HTTPClient.h"
#include "platform/HTTPClientTestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolButton>

#include <thread>

namespace {

// The progress windows now open.
QList<wBundle *> ProgressWindows()
{
    // Top-level widgets include the preferences window and hidden ones, so both the cast and the
    // visibility test are needed before windows can be counted.
    QList<wBundle *> out;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<wBundle *>(widget); window && window->isVisible())
            out.append(window);
    }
    return out;
}

void CloseProgressWindows()
{
    // The list is gathered in full before the first close, so closing windows cannot disturb the
    // walk over the application's widgets.
    for (wBundle *window : ProgressWindows())
        window->close();
    PreferencesTest::Settle();
}

bool AnyDialogSays(const DialogRecorder &dialogs, const QString &text)
{
    // A part of the message is enough for a match. The tests use this to show that no refusal
    // appeared, whatever other dialogs were recorded.
    for (const DialogRecord &record : dialogs.Records()) {
        if (record.message.contains(text))
            return true;
    }
    return false;
}

class PublishTranslationTest : public PreferencesTest {
public:
    void TearDown() override
    {
        // Progress windows are separate top-level windows, so they are closed here, while the base
        // fixture is still up for the Settle call.
        CloseProgressWindows();
        PreferencesTest::TearDown();
    }

    // The Activities tab showing the named activity.
    tbPreferences &ShowActivity(const QString &name)
    {
        tbPreferences &window = Open();
        window.ShowTab(tbPreferences::Activities);
        const QList<QListWidgetItem *> found = window.lstActivities->findItems(name, Qt::MatchExactly);
        // A fatal ASSERT only compiles in a function returning void, so this one only records the
        // failure. With no match the window comes back without a new selection, and the caller's
        // own check of its rows has to stop the test.
        EXPECT_EQ(found.size(), 1);
        if (!found.isEmpty())
            window.lstActivities->setCurrentItem(found.first());
        return window;
    }

    static tbPublishTranslation *Row(tbPreferences &window, int index)
    {
        // An index past the end gives null, which callers catch with ASSERT_TRUE. The index must
        // be zero or more.
        return index < int(window.PublishTranslations.size()) ? window.PublishTranslations.at(size_t(index)).data()
                                                              : nullptr;
    }

    static QStringList MenuRows(const tbPublishTranslation *row)
    {
        // Blank rows are kept, because the expected lists count the empty last entry too.
        QStringList rows;
        for (int i = 0; i < row->popMenu->count(); ++i)
            rows.append(row->popMenu->itemText(i));
        return rows;
    }
};

// Rows follow the destinations, not the stored mappings: three destinations give three rows,
// although one mapping names a destination that does not exist and one destination has no mapping.
TEST_F(PublishTranslationTest, RowsStandOneUnderAnotherWithTheStoredJob)
{
    // The hooks decide the kind of row. Timesheets has no entry:listJobs, so its rows show a text
    // field; Lister has one, so its row shows the pop-up menu.
    InstallBundle(QStringLiteral("Timesheets"), {{QStringLiteral("entry:publish"), QStringLiteral("Print \"x\"")}});
    InstallBundle(QStringLiteral("Lister"), {{QStringLiteral("entry:publish"), QStringLiteral("Print \"x\"")},
                                             {QStringLiteral("entry:listJobs"), QStringLiteral("Print \"J-1\"\nPrint \"J-2\"")}});
    // Destinations as made now, with their bundle's uuid: the binding for
    // the job list has nothing to record.
    TheEngine().SetPublishTargets(QStringLiteral(
        "[{\"name\":\"Office\",\"tag\":\"Timesheets\",\"settings\":{},\"bundleUuid\":\"%1\"},{\"name\":\"Home\","
        "\"tag\":\"Timesheets\",\"settings\":{},\"bundleUuid\":\"%1\"},{\"name\":\"Shop\",\"tag\":\"Lister\","
        "\"settings\":{},\"bundleUuid\":\"%1\"}]")
                                      .arg(QStringLiteral("8E1C7F1A-0000-4000-8000-000000000001")));
    // Mapping keys are the destination's name and its tag joined by a colon. "Gone:Old" fits no
    // destination and gets no row; Home has no key, so its row starts empty.
    TheEngine().SetActivities(QStringLiteral(
        "[{\"id\":1,\"name\":\"Design\",\"publish\":true,\"mappings\":{\"Office:Timesheets\":\"T-9\","
        "\"Shop:Lister\":\"J-2\",\"Gone:Old\":\"x\"}}]"));
    // Taken before the window opens, so that a write made while building or filling the rows would
    // show up in the comparison at the end.
    const QByteArray before = PrefsBytes();
    tbPreferences &window = ShowActivity(QStringLiteral("Design"));
    ASSERT_EQ(window.PublishTranslations.size(), 3u);
    // Sorted destinations: Home, Office, Shop.
    const struct {
        const char *label;
        bool menu;
        const char *value;
    } rows[] = {{"Home:", false, ""}, {"Office:", false, "T-9"}, {"Shop:", true, "J-2"}};
    for (int i = 0; i < 3; ++i) {
        tbPublishTranslation *row = Row(window, i);
        ASSERT_TRUE(row);
        const QPoint topLeft = row->mapTo(window.Content, QPoint(0, 0));
        // The tops are 30 apart: 122, 152 and 182. With rows 25 high that leaves a gap of 5. The
        // position is mapped to Content because a row's own coordinates are relative to its
        // parent.
        EXPECT_EQ(topLeft, QPoint(212, 122 + 30 * i)) << i;
        // 296 wide as designed, and 5 more at the test font so that the
        // field's cue "Blank for activity name" shows whole.
        EXPECT_EQ(row->size(), QSize(301, 25)) << i;
        // QRect::right() is left plus width minus 1, so a field that ends 5 short of the 301 wide
        // row has its right at 295.
        EXPECT_EQ(row->txtValue->geometry().right(), 301 - 5 - 1) << i;
        EXPECT_EQ(row->lblLabel->text(), QString::fromUtf8(rows[i].label));
        // isHidden tells whether the widget itself was hidden, whatever its parents' state, so it
        // shows which of the two controls the row chose.
        EXPECT_EQ(row->popMenu->isHidden(), !rows[i].menu) << i;
        EXPECT_EQ(row->txtValue->isHidden(), rows[i].menu) << i;
        // Value already holds the stored job here for the pop-up row too, before its list has
        // arrived.
        EXPECT_EQ(row->Value, QString::fromUtf8(rows[i].value)) << i;
        if (!rows[i].menu) {
            EXPECT_EQ(row->txtValue->text(), QString::fromUtf8(rows[i].value)) << i;
        }
    }
    // The job list arrives, the stored job selected; the trailing line end
    // gives a blank last row.
    tbPublishTranslation *shop = Row(window, 2);
    ASSERT_TRUE(RunUntil([&] { return shop->popMenu->count() > 0; }));
    EXPECT_EQ(MenuRows(shop), (QStringList{QStringLiteral("J-1"), QStringLiteral("J-2"), QString()}));
    EXPECT_EQ(shop->popMenu->currentText(), QStringLiteral("J-2"));
    // Showing and filling stored nothing.
    EXPECT_EQ(PrefsBytes(), before);
    // Home had no entry to begin with, and showing its empty field must not create one.
    EXPECT_FALSE(TheEngine().GetActivities().contains(QStringLiteral("Home:Timesheets")));
}

TEST_F(PublishTranslationTest, EveryRowIsReachedByTabAndShownWholeInTheWindow)
{
    InstallBundle(QStringLiteral("Timesheets"), {{QStringLiteral("entry:publish"), QStringLiteral("Print \"x\"")}});
    TheEngine().SetActivities(QStringLiteral("[{\"id\":1,\"name\":\"Design\",\"publish\":true,\"mappings\":{}}]"));
    // The counts go from a single row to forty, which at 30 a row need 1200 in height and can only
    // be reached by scrolling.
    for (const int count : {1, 12, 40}) {
        QJsonArray targets;
        for (int i = 1; i <= count; ++i)
            targets.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Dest%1").arg(i, 2, 10, QLatin1Char('0'))},
                                       {QStringLiteral("tag"), QStringLiteral("Timesheets")},
                                       {QStringLiteral("settings"), QJsonObject()}});
        TheEngine().SetPublishTargets(QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)));
        tbPreferences &window = Open();
        window.ShowTab(tbPreferences::Activities);
        // Measured before an activity is chosen, so the check after the loop shows that adding
        // rows did not enlarge the window.
        const QSize opened = window.size();
        window.lstActivities->setCurrentRow(0);
        ASSERT_EQ(int(window.PublishTranslations.size()), count);
        // Only the first field is focused by hand. Each pass then checks row i and sends a Tab,
        // which must bring the focus to row i + 1 for the next pass.
        Row(window, 0)->txtValue->setFocus(Qt::TabFocusReason);
        const QRect panel = window.TabPanel1->geometry();
        for (int i = 0; i < count; ++i) {
            // Other test windows on the display may take the activation
            // away; the focus reaches the field again when it comes back.
            QApplication::setActiveWindow(&window);
            tbPublishTranslation *row = Row(window, i);
            ASSERT_TRUE(row);
            // The window's own focusWidget is asked, not the application's, because it keeps its
            // answer while the window is inactive.
            ASSERT_EQ(window.focusWidget(), row->txtValue) << count << " rows, row " << i;
            // In sight: inside the tab and not cut off by anything around it.
            const QRect at(row->mapTo(window.Content, QPoint(0, 0)), row->size());
            EXPECT_TRUE(panel.contains(at)) << count << " rows, row " << i;
            // visibleRegion is clipped by every ancestor, so it equals the full rectangle only
            // when the scroll area has brought the whole row into view. Lying inside the panel
            // would not prove that.
            EXPECT_EQ(row->visibleRegion().boundingRect(), row->rect()) << count << " rows, row " << i;
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
            QApplication::sendEvent(window.focusWidget(), &tab);
        }
        EXPECT_EQ(window.size(), opened) << count;
        // The next pass changes the destinations, and its rows must be built in a newly opened
        // window.
        CloseWindow();
    }
}

TEST_F(PublishTranslationTest, TheWheelOverAJobPopUpScrollsTheRowsAndPicksNoJob)
{
    InstallBundle(QStringLiteral("Lister"), {{QStringLiteral("entry:publish"), QStringLiteral("Print \"x\"")},
                                             {QStringLiteral("entry:listJobs"), QStringLiteral("Print \"J-1\"\nPrint \"J-2\"")}});
    QJsonArray targets;
    // The number is padded to two digits so that sorting by name gives numeric order: Dest05 comes
    // fifth, at index 4, and Dest10 does not land before Dest02.
    for (int i = 1; i <= 20; ++i)
        targets.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Dest%1").arg(i, 2, 10, QLatin1Char('0'))},
                                   {QStringLiteral("tag"), QStringLiteral("Lister")},
                                   {QStringLiteral("settings"), QJsonObject()}});
    TheEngine().SetPublishTargets(QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)));
    TheEngine().SetActivities(QStringLiteral(
        "[{\"id\":1,\"name\":\"Design\",\"publish\":true,\"mappings\":{\"Dest05:Lister\":\"J-2\"}}]"));
    tbPreferences &window = ShowActivity(QStringLiteral("Design"));
    ASSERT_EQ(window.PublishTranslations.size(), 20u);
    // Waits for all twenty menus, so that no list is still being fetched when the preferences are
    // captured and the wheel is turned.
    ASSERT_TRUE(RunUntil([&] {
        for (const auto &row : window.PublishTranslations)
            if (!row || row->popMenu->count() == 0)
                return false;
        return true;
    }));
    // J-2 is the middle of three entries, with J-1 above and the blank row below, so a turn in
    // either direction would have somewhere to go if the pop-up took it.
    tbPublishTranslation *row = Row(window, 4);
    ASSERT_EQ(row->popMenu->currentText(), QStringLiteral("J-2"));
    QScrollBar *bar = window.scrPublishTranslations->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Half way down leaves room to scroll both ways; at either end one of the two turns could not
    // move the bar.
    bar->setValue(bar->maximum() / 2);
    const QByteArray before = PrefsBytes();
    // Down, then up: each turn would otherwise step the pop-up to its
    // neighbouring job and store it.
    for (const int turn : {-120, 120}) {
        // A wheel from the window system gives the pop-up the focus first.
        QApplication::setActiveWindow(&window);
        row->popMenu->setFocus(Qt::MouseFocusReason);
        // Read after the focus is set, so that the comparison below measures the wheel alone.
        const int at = bar->value();
        const QPointF over(row->popMenu->width() / 2.0, row->popMenu->height() / 2.0);
        // Qt counts the wheel in eighths of a degree, so 120 is one ordinary notch, and a negative
        // value turns towards the user, which scrolls down.
        QWheelEvent wheel(over, row->popMenu->mapToGlobal(over), QPoint(), QPoint(0, turn), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(row->popMenu, &wheel);
        EXPECT_EQ(row->popMenu->currentText(), QStringLiteral("J-2")) << turn;
        // For -120 the bar must have grown, for 120 it must not have. The next check rules out a
        // bar that stayed where it was.
        EXPECT_EQ(bar->value() > at, turn < 0) << turn;
        EXPECT_NE(bar->value(), at) << turn;
    }
    EXPECT_EQ(PrefsBytes(), before);
}

TEST_F(PublishTranslationTest, ATypedJobIsStoredWhenTheFieldIsLeft)
{
    InstallBundle(QStringLiteral("Timesheets"), {{QStringLiteral("entry:publish"), QStringLiteral("Print \"x\"")}});
    TheEngine().SetPublishTargets(QStringLiteral("[{\"name\":\"Office\",\"tag\":\"Timesheets\",\"settings\":{}}]"));
    TheEngine().SetActivities(QStringLiteral("[{\"id\":1,\"name\":\"Design\",\"publish\":true,\"mappings\":{}}]"));
    // The activity is set once, so each case starts from what the last one stored. The second
    // types the same job again and must leave it intact; the third clears it, which keeps the key
    // with an empty value. The JSON writer escapes the slash, hence the backslash in the expected
    // text.
    const struct {
        const char *typed;
        const char *stored;
    } cases[] = {{"J/7", "{\"Office:Timesheets\":\"J\\/7\"}"}, {"J/7", "{\"Office:Timesheets\":\"J\\/7\"}"},
                 {"", "{\"Office:Timesheets\":\"\"}"}};
    for (const auto &c : cases) {
        tbPreferences &window = ShowActivity(QStringLiteral("Design"));
        tbPublishTranslation *row = Row(window, 0);
        ASSERT_TRUE(row);
        row->txtValue->setText(QString::fromUtf8(c.typed));
        // Setting the text in code stores nothing by itself as far as this test relies on it;
        // leaving the field is the step under test.
        FocusOut(row->txtValue);
        EXPECT_TRUE(TheEngine().GetActivities().contains(QString::fromUtf8(c.stored)))
            << TheEngine().GetActivities().toStdString();
        CloseWindow();
    }
    // A job being typed is stored before the row goes: another activity,
    // another tab, or closing the window.
    TheEngine().SetActivities(QStringLiteral("[{\"id\":1,\"name\":\"Design\",\"publish\":true,\"mappings\":{}},"
                                             "{\"id\":2,\"name\":\"Admin\",\"publish\":true,\"mappings\":{}}]"));
    for (const char *how : {"other activity", "other tab", "close"}) {
        tbPreferences &window = ShowActivity(QStringLiteral("Design"));
        tbPublishTranslation *row = Row(window, 0);
        ASSERT_TRUE(row);
        row->txtValue->setFocus();
        // The typed job is the name of the way out, so each pass looks for its own value and
        // cannot be satisfied by one stored in an earlier pass.
        row->txtValue->setText(QString::fromUtf8(how));
        if (QString::fromUtf8(how) == QStringLiteral("other activity"))
            window.lstActivities->setCurrentRow(0);  // Admin
        else if (QString::fromUtf8(how) == QStringLiteral("other tab"))
            window.ShowTab(tbPreferences::ApplicationSettings);
        else
            window.close();
        Settle();
        EXPECT_TRUE(TheEngine().GetActivities().contains(QStringLiteral("\"Office:Timesheets\":\"%1\"").arg(how)))
            << how << " " << TheEngine().GetActivities().toStdString();
        CloseWindow();
    }
}

// No bundle is installed, so the tag Gone cannot be resolved. The row must still show its stored
// job, but take no input, start no timer and write nothing.
TEST_F(PublishTranslationTest, ADestinationWhoseBundleIsMissingLeavesItsRowInert)
{
    TheEngine().SetPublishTargets(QStringLiteral("[{\"name\":\"Office\",\"tag\":\"Gone\",\"settings\":{}}]"));
    TheEngine().SetActivities(QStringLiteral(
        "[{\"id\":1,\"name\":\"Design\",\"publish\":true,\"mappings\":{\"Office:Gone\":\"J-3\"}}]"));
    // Both marks are taken before the window opens, so the checks count only what showing this row
    // caused: one log line and no dialog.
    const auto log = LogMark();
    const int dialogs = Dialogs.Count();
    tbPreferences &window = ShowActivity(QStringLiteral("Design"));
    tbPublishTranslation *row = Row(window, 0);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->Inert());
    EXPECT_FALSE(row->txtValue->isEnabled());
    EXPECT_EQ(row->txtValue->text(), QStringLiteral("J-3"));
    EXPECT_FALSE(row->tJobListTimer->isActive());
    EXPECT_EQ(Dialogs.Count(), dialogs);
    EXPECT_EQ(LogFrom(log).filter(QStringLiteral("is not loaded")).size(), 1);
    // Leaving it stores nothing.
    const QString stored = TheEngine().GetActivities();
    FocusOut(row->txtValue);
    EXPECT_EQ(TheEngine().GetActivities(), stored);
    // The activity list stays usable.
    window.lstActivities->setCurrentRow(-1);
    // Row -1 clears the selection, and with no activity selected the rows are removed.
    EXPECT_TRUE(window.PublishTranslations.empty());
}

TEST_F(PublishTranslationTest, AFailedJobListOffersNoneOfItsLinesAndKeepsTheStoredJob)
{
    // Each case has B-2 stored. A clean list shows both jobs and the blank row. A failed one shows
    // B-2 alone: neither the printed error text nor A-1, printed before the exception, may become
    // a choice.
    const struct {
        const char *what;
        const char *script;
        QStringList rows;
    } cases[] = {
        { "a clean list", "Print \"A-1\"\nPrint \"B-2\"\nScriptComplete kNoError", { "A-1", "B-2", "" } },
        { "a list the script reports as failed",
            "Print \"{\"\"error\"\":\"\"internal\"\"}\"\nScriptComplete kError", { "B-2" } },
        { "half a list, then an error", "Print \"A-1\"\nRaise New RuntimeException(\"connection lost\")",
            { "B-2" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Installed under the same name with a new script each time, so a list remembered from the
        // case before would make this one fail.
        InstallBundle(
            QStringLiteral("Lister"), { { QStringLiteral("entry:listJobs"), QString::fromUtf8(c.script) } });
        TheEngine().SetPublishTargets(
            QStringLiteral("[{\"name\":\"Office\",\"tag\":\"Lister\",\"settings\":{}}]"));
        TheEngine().SetActivities(QStringLiteral(
            "[{\"id\":1,\"name\":\"Design\",\"publish\":true,\"mappings\":{\"Office:Lister\":\"B-2\"}}]"));
        tbPreferences &window = ShowActivity(QStringLiteral("Design"));
        ASSERT_EQ(window.PublishTranslations.size(), 1u);
        tbPublishTranslation *row = Row(window, 0);
        // Waits on the timer instead of the menu's count, since it stops after a failed list as
        // well and the wait then assumes nothing about what the menu holds.
        ASSERT_TRUE(RunUntil([&] { return !row->tJobListTimer->isActive(); }));
        EXPECT_EQ(MenuRows(row), c.rows);
        EXPECT_EQ(row->popMenu->currentText(), QStringLiteral("B-2"));
        // Nothing was picked: the stored job is as it was.
        EXPECT_TRUE(TheEngine().GetActivities().contains(QStringLiteral("\"Office:Lister\":\"B-2\"")))
            << TheEngine().GetActivities().toStdString();
        // Closed together with the window before the next pass, so that nothing from this case is
        // still open when the bundle is replaced.
        CloseProgressWindows();
        window.close();
        Settle();
    }
}

// Two blocking inputs hold the scripts still at chosen points: the first keeps a publish running
// while the rows are created, the second keeps a job list running while the window is inspected.
TEST_F(PublishTranslationTest, ABusyBundleIsWaitedForAndTheListDisabledWhileItRuns)
{
    auto ui = std::make_shared<BlockingInputUI>(QStringLiteral("typed"));
    tbBundleUI::SetCurrent(ui);
    tbBundleManager &manager = InstallBundle(
        QStringLiteral("Slow"),
        {{QStringLiteral("entry:publish"), QStringLiteral("Dim s As String = Input(\"Wait\")\nPrint s")},
         {QStringLiteral("entry:listJobs"),
          QStringLiteral("Dim s As String = Input(\"List\")\nPrint \"A-1\"\nPrint \"B-2\"\nScriptComplete kNoError")}});
    TheEngine().SetPublishTargets(QStringLiteral("[{\"name\":\"Office\",\"tag\":\"Slow\",\"settings\":{}},"
                                                 "{\"name\":\"Home\",\"tag\":\"Slow\",\"settings\":{}}]"));
    TheEngine().SetActivities(QStringLiteral(
        "[{\"id\":1,\"name\":\"Design\",\"publish\":true,\"mappings\":{\"Office:Slow\":\"B-2\"}}]"));
    const tbBundleRef bundle = manager.Bundle(QStringLiteral("Slow"));
    ASSERT_TRUE(bundle);

    // A publish of the same bundle is under way.
    tbHookOutcome publish;
    // The run blocks in Input, so it needs its own thread while this one handles the window's
    // events. It uses bundle and publish by reference, and the join further down comes before
    // either is read or goes out of scope.
    std::thread runner([&] { publish = bundle->Run(QStringLiteral("entry:publish"), false, QString()); });
    // Returns once the script has reached its Input, so the Running check does not depend on how
    // quickly the thread started.
    ui->WaitEntered();
    ASSERT_TRUE(bundle->Running());

    tbPreferences &window = ShowActivity(QStringLiteral("Design"));
    ASSERT_EQ(window.PublishTranslations.size(), 2u);
    // Rows are sorted by destination name, so Home comes first although Office was listed first.
    tbPublishTranslation *home = Row(window, 0);
    tbPublishTranslation *office = Row(window, 1);
    EXPECT_TRUE(home->Waiting());
    EXPECT_TRUE(office->Waiting());
    // A waiting row has not created a thread yet; it does so only when the bundle is free.
    EXPECT_FALSE(home->BundleThread);
    // Some ticks go by; they keep waiting.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    EXPECT_TRUE(home->Waiting());

    // The job lists hold in their own input until released.
    auto lists = std::make_shared<BlockingInputUI>(QStringLiteral("typed"));
    // Put in place before the publish is released. The other way round, a row could start its list
    // at once with the input already released, and finish before the disabled state was seen.
    tbBundleUI::SetCurrent(lists);
    ui->Release();
    runner.join();
    // One row at a time: the list is disabled while a job list is fetched.
    ASSERT_TRUE(RunUntil([&] { return !window.lstActivities->isEnabled(); }));
    EXPECT_EQ(ProgressWindows().size(), 1);
    // Exactly one row waits while the other has its list under way, whichever of them went first.
    EXPECT_TRUE(home->Waiting() != office->Waiting());
    // One release serves both lists: the second row's script also asks for input, and nothing
    // releases it again.
    lists->Release();
    ASSERT_TRUE(RunUntil([&] { return home->popMenu->count() > 0 && office->popMenu->count() > 0; }));
    ASSERT_TRUE(RunUntil([&] { return window.lstActivities->isEnabled(); }));
    EXPECT_EQ(MenuRows(home), (QStringList{QStringLiteral("A-1"), QStringLiteral("B-2"), QString()}));
    EXPECT_EQ(office->popMenu->currentText(), QStringLiteral("B-2"));
    // The blank last row is the one whose text is empty.
    EXPECT_EQ(home->popMenu->currentIndex(), 2);
    EXPECT_FALSE(AnyDialogSays(Dialogs, QStringLiteral("already running")));
    EXPECT_FALSE(home->tJobListTimer->isActive());

    // Shown again, the lists come from the cache, without a progress window.
    CloseProgressWindows();
    // Clearing the selection removes the rows, so home and office must not be used after this. The
    // row is looked up again once the activity is selected.
    window.lstActivities->setCurrentRow(-1);
    window.lstActivities->setCurrentRow(0);
    tbPublishTranslation *again = Row(window, 1);
    ASSERT_TRUE(RunUntil([&] { return again->popMenu->count() > 0; }));
    EXPECT_TRUE(ProgressWindows().isEmpty());
}

// The whole road with the fixture bundle against a service on 127.0.0.1:
// a destination is added and set up, its token kept in the secret store,
// the job list fetched under the progress window, a job picked, and the
// publish run sends it.
class PublisherRoadTest : public PublishTranslationTest {
public:
    void SetUp() override
    {
        // The base comes first, because the engine and its data folder are used below.
        PublishTranslationTest::SetUp();
        ASSERT_TRUE(Server.Start()) << Server.Error().toStdString();
        // Set through a static function, so it outlasts this fixture's server; TearDown sets it
        // again.
        HTTPClient::SetDefaultCAFile(Server.CAFile());
        const QString source = TestEnvironment::SourceFolder() + QStringLiteral("/bundles/fixtures/Publisher.tbbundle");
        const QString target = TheEngine().DataFolder() + QStringLiteral("/Bundles/Publisher.tbbundle");
        // QFile::copy neither creates folders nor replaces an existing file, so the folders are
        // made first and the target must not hold these files yet.
        QDir().mkpath(target + QStringLiteral("/hooks"));
        for (const QString &file : {QStringLiteral("info.plist"), QStringLiteral("hooks/publish.script"),
                                    QStringLiteral("hooks/listjobs.script")})
            ASSERT_TRUE(QFile::copy(source + QLatin1Char('/') + file, target + QLatin1Char('/') + file));
        // The files were placed behind the engine's back, so the bundles are read again before a
        // test can use this one.
        ReloadBundles();
        Server.Route(QStringLiteral("/api/jobs"), 200,
                     QStringLiteral("{\"jobs\":[{\"code\":\"J-17\",\"name\":\"Logo\"},{\"code\":\"J-18\",\"name\":"
                                    "\"Site\"}]}"));
        Server.Route(QStringLiteral("/api/entries"), 200, QStringLiteral("{\"accepted\":1}"));
    }

    void TearDown() override
    {
        HTTPClient::SetDefaultCAFile(QString());
        PublishTranslationTest::TearDown();
    }

    // Double-clicks the setting row with that key and answers the dialog.
    static void EditSetting(tbPreferences &window, DialogRecorder &dialogs, const QString &key, const QString &value)
    {
        for (int i = 0; i < window.lstTargetSettings->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = window.lstTargetSettings->topLevelItem(i);
            // Rows are matched by the key kept as item data, so the shown label does not matter.
            if (item->data(0, Qt::UserRole).toString() == key) {
                window.lstTargetSettings->setCurrentItem(item);
                // The answer is queued before the double-click, because the handler asks for the
                // text before it returns.
                dialogs.PushTextAnswer(value);
                window.lstTargetSettings_DoubleClick();
                return;
            }
        }
        // Records a failure without stopping the test; the answer has not been queued in this
        // case, so it cannot be taken by a later dialog.
        ADD_FAILURE() << "no setting " << key.toStdString();
    }

    HTTPClientTestServer Server;
};

TEST_F(PublisherRoadTest, AJobPickedInTheRowReachesThePublishRun)
{
    // The destination, set up in the window.
    tbPreferences &window = Open();
    window.ShowTab(tbPreferences::EntryPublishing);
    // One answer gives both parts, bundle first: this becomes destination Office with tag
    // Publisher, and its mapping key below is "Office:Publisher".
    Dialogs.PushTextAnswer(QStringLiteral("Publisher|Office"));
    window.btnAddPublishTarget->click();
    ASSERT_TRUE(window.SelectedTarget());
    EditSetting(window, Dialogs, QStringLiteral("baseURL"), Server.BaseURL() + QStringLiteral("/api"));
    EditSetting(window, Dialogs, QStringLiteral("apiToken"), QStringLiteral("tok-office"));
    EditSetting(window, Dialogs, QStringLiteral("account"), QStringLiteral("acme"));
    // The typed token must not be found in the preferences; the destination holds a reference text
    // in its place.
    EXPECT_FALSE(QString::fromUtf8(PrefsBytes()).contains(QStringLiteral("tok-office")));
    EXPECT_TRUE(TheEngine().GetPublishTargets().contains(PublishTargetSecrets::ReferenceText()));

    // The activity, and its job from the service's list.
    window.ShowTab(tbPreferences::Activities);
    Dialogs.PushTextAnswer(QStringLiteral("Design"));
    window.btnAddActivity->click();
    const ActivityRef design = window.SelectedActivity();
    ASSERT_TRUE(design);
    // Adding an activity also selects it, so its row and the running list are there as soon as the
    // click returns, with no wait.
    ASSERT_EQ(window.PublishTranslations.size(), 1u);
    tbPublishTranslation *row = Row(window, 0);
    EXPECT_FALSE(row->popMenu->isHidden());
    ASSERT_EQ(ProgressWindows().size(), 1);
    // The progress window follows the same thread object as the row, not a second run of the hook.
    EXPECT_EQ(ProgressWindows().first()->BundleThread.get(), row->BundleThread.get());
    ASSERT_TRUE(RunUntil([&] { return row->popMenu->count() > 0; }));
    // Each row is the job's code and name with a space between, so J-17 and Logo give "J-17 Logo".
    EXPECT_EQ(MenuRows(row), (QStringList{QStringLiteral("J-17 Logo"), QStringLiteral("J-18 Site"), QString()}));
    const QJsonObject listRequest = Server.Requests().last();
    EXPECT_EQ(listRequest.value("path").toString(), QStringLiteral("/api/jobs?account=acme"));
    // The token typed above comes back in the request header, which shows that the hook received
    // the real value and not the reference.
    EXPECT_EQ(listRequest.value("headers").toObject().value("authorization").toString(),
              QStringLiteral("Bearer tok-office"));

    // The user picks a job.
    row->popMenu->setCurrentIndex(1);
    emit row->popMenu->activated(1);
    EXPECT_TRUE(TheEngine().GetActivities().contains(QStringLiteral("\"mappings\":{\"Office:Publisher\":\"J-18 Site\"}")))
        << TheEngine().GetActivities().toStdString();

    // Publishing the week sends it.
    const auto bundle = std::dynamic_pointer_cast<tbBundle>(TheEngine().GetPublishBundle(QStringLiteral("Office")));
    ASSERT_TRUE(bundle);
    tbHookRun bind;
    // The seven values stand in the order of the seven column names. The activityId is what links
    // the entry to Design and so to the job picked for it.
    bind.Records = std::make_shared<tbBundleRecords>(
        QStringList{"id", "dateTime", "duration", "activityId", "entry", "tag", "meta"},
        QList<QStringList>{{"11", "2026-12-14 09:00:00", "90", QString::number(design->ID), "Logo draft", "", ""}});
    bind.Params = std::make_shared<Dictionary>();
    bind.Params->SetValue(QStringLiteral("startDate"), QStringLiteral("2026-12-14"));
    bind.Params->SetValue(QStringLiteral("endDate"), QStringLiteral("2026-12-20"));
    tbBundleThread publish(bundle, QStringLiteral("entry:publish"), false, QString(), bind);
    publish.start();
    // The outcome may be read only after the thread has ended, and a QThread must not be destroyed
    // while it runs.
    publish.wait();
    EXPECT_EQ(publish.Outcome().ExitCode, 0) << publish.Outcome().Result.toStdString();
    const QJsonObject post = Server.Requests().last();
    EXPECT_EQ(post.value("headers").toObject().value("authorization").toString(), QStringLiteral("Bearer tok-office"));
    const QJsonObject body = QJsonDocument::fromJson(post.value("body").toString().toUtf8()).object();
    ASSERT_EQ(body.value("entries").toArray().size(), 1);
    // The job is sent as the whole text of the chosen row, code and name, just as it was stored.
    EXPECT_EQ(body.value("entries").toArray().at(0).toObject().value("job").toString(), QStringLiteral("J-18 Site"));
}

TEST_F(PublisherRoadTest, TwoDestinationsOfOneBundleEachGetTheirOwnListWithoutARefusal)
{
    QJsonArray targets;
    for (const char *name : {"Home", "Office"}) {
        // Token and account differ for each destination, so the requests show whose settings were
        // used; Home asks with account=home.
        targets.append(QJsonObject{{"name", name}, {"tag", "Publisher"},
                                   {"settings", QJsonObject{{"baseURL", Server.BaseURL() + QStringLiteral("/api")},
                                                            {"apiToken", QStringLiteral("tok-%1").arg(name)},
                                                            {"account", QString::fromLatin1(name).toLower()}}}});
    }
    TheEngine().SetPublishTargets(QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)));
    TheEngine().SetActivities(QStringLiteral("[{\"id\":1,\"name\":\"Design\",\"publish\":true,\"mappings\":{}}]"));
    // Counted before the window opens, so that mid() below leaves only the requests made by these
    // rows.
    const auto requestsBefore = Server.Requests().size();
    tbPreferences &window = ShowActivity(QStringLiteral("Design"));
    ASSERT_EQ(window.PublishTranslations.size(), 2u);
    tbPublishTranslation *home = Row(window, 0);
    tbPublishTranslation *office = Row(window, 1);
    ASSERT_TRUE(RunUntil([&] { return home->popMenu->count() > 0 && office->popMenu->count() > 0; }));
    EXPECT_FALSE(AnyDialogSays(Dialogs, QStringLiteral("already running")));
    const QList<QJsonObject> requests = Server.Requests().mid(requestsBefore);
    // One request for each destination: neither is left out, fetched twice or served with the
    // other's list.
    ASSERT_EQ(requests.size(), 2);
    QStringList accounts;
    for (const QJsonObject &request : requests)
        accounts.append(request.value("path").toString());
    // Sorted because the test does not fix which row fetches first.
    accounts.sort();
    EXPECT_EQ(accounts, (QStringList{QStringLiteral("/api/jobs?account=home"), QStringLiteral("/api/jobs?account=office")}));
}

}  // namespace
