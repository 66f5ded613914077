/*
 * Drives the preferences window through its own controls and checks what each action leaves
 * behind: values in the engine, reported hits, log lines and the state on screen. A test takes a
 * mark with HitMark or LogMark just before acting, then reads back only what followed it.
 * PrefsBytes taken before and after shows that nothing was written. Controls take their values
 * from the engine when the window opens, so tests that vary stored values set them first and open
 * a new window for each case. References to a window end with its closing; after that
 * tbPreferences::Existing is asked instead.
 */
#include "settings/PreferencesFixture.h"

#include "core/app/BuildSettings.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/menus/MenuBars.h"
#include "platform/AutostartEntry.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QWindow>

namespace {

using PreferencesWindowTest = PreferencesTest;

TEST_F(PreferencesWindowTest, OpeningShowsTheStoredSettingsAndWritesNothing)
{
    const QByteArray before = PrefsBytes();
    // Two empty snapshots would compare equal at the end and prove nothing, so the test stops here
    // if there are no stored settings to begin with.
    ASSERT_FALSE(before.isEmpty());
    // Taken before Open so that the page view sent by opening falls after the mark.
    const auto mark = HitMark();
    tbPreferences &window = Open();

    EXPECT_EQ(window.Content->size(), QSize(558, 515));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarrowby Zizazoduvud - Preferences"));
    EXPECT_EQ(window.TabPanel1->currentIndex(), 0);
    EXPECT_FALSE(window.Loading);
    EXPECT_EQ(window.txtInterval->text(), QStringLiteral("60"));
    EXPECT_EQ(window.txtQuality->text(), QString::number(TheEngine().GetQuality()));
    EXPECT_EQ(window.txtCleanupDays->text(), QStringLiteral("45"));
    // The whole sentence is compared only here; the estimate test below matches just its
    // beginning.
    EXPECT_EQ(window.lblSpaceNeeded->text(),
              QStringLiteral("Note: 45 days of screenshots every 60 seconds will take approximately 11 to 48 GB of "
                             "storage space on your hard drive, depending on how much you use your computer per day."));
    // isHidden tells whether the control itself was hidden. isVisible would be false for anything
    // on a page that is not showing, and so would prove nothing here.
    EXPECT_TRUE(window.lstTargetSettings->isHidden());
    EXPECT_TRUE(window.chkActPublish->isHidden());
    EXPECT_TRUE(window.lblPublishTranslations->isHidden());
    EXPECT_EQ(window.lstActivities->count(), 0);
    EXPECT_EQ(window.lstPublishTargets->count(), 0);
    EXPECT_TRUE(TheEngine().WindowIsOpen(QStringLiteral("tbPreferences")));
    EXPECT_EQ(HitsFrom(mark), QStringList{QStringLiteral("pageview Preferences")});
    // The accessor hands out the one window.
    EXPECT_EQ(&tbPreferences::Instance(), &window);

    CloseWindow();
    EXPECT_EQ(PrefsBytes(), before);
    EXPECT_FALSE(TheEngine().WindowIsOpen(QStringLiteral("tbPreferences")));
    EXPECT_EQ(tbPreferences::Existing(), nullptr);
}

TEST_F(PreferencesWindowTest, StoredWeekStartAndRoundingSelectTheirRows)
{
    // Each case gives the stored numbers and the rows they must select. Week start 1 is row 0 and
    // 2 is row 1; rounding 10, 30 and 120 are rows 0, 2 and 4. A stored 3 or 45 matches no row,
    // which Qt gives as index -1.
    const struct {
        qint64 weekStart, roundTo;
        int weekRow, roundRow;
    } cases[] = {{1, 10, 0, 0}, {2, 120, 1, 4}, {2, 45, 1, -1}, {3, 30, -1, 2}};
    for (const auto &c : cases) {
        TheEngine().SetWeekStart(c.weekStart);
        TheEngine().SetEntryRoundTo(c.roundTo);
        // Taken after the two setters, so only a write caused by opening or closing the window can
        // make a difference. A value without a row must survive that unchanged, not be replaced by
        // the nearest choice.
        const QByteArray before = PrefsBytes();
        const auto mark = HitMark();
        tbPreferences &window = Open();
        EXPECT_EQ(window.popWeekStart->currentIndex(), c.weekRow) << c.weekStart;
        EXPECT_EQ(window.popRoundTo->currentIndex(), c.roundRow) << c.roundTo;
        EXPECT_EQ(HitsFrom(mark), QStringList{QStringLiteral("pageview Preferences")});
        CloseWindow();
        EXPECT_EQ(PrefsBytes(), before) << c.roundTo;
    }
}

TEST_F(PreferencesWindowTest, NumberFieldsKeepTheirRangesAndStoreWhenLeft)
{
    // Each case holds the text typed, the text shown after leaving and the number stored. Quality
    // is held to 25 through 100, so 24 becomes 25 and 150 becomes 100, while interval and cleanup
    // days are raised to at least 2. Empty text counts as too small. Text whose number is in range
    // is not rewritten: 007 stays as typed and stores 7.
    const struct {
        const char *field;
        const char *typed;
        const char *shown;
        qint64 stored;
    } cases[] = {
        {"txtQuality", "", "25", 25},       {"txtQuality", "24", "25", 25},    {"txtQuality", "150", "100", 100},
        {"txtQuality", "25", "25", 25},     {"txtQuality", "100", "100", 100}, {"txtInterval", "0", "2", 2},
        {"txtInterval", "1", "2", 2},       {"txtInterval", "999", "999", 999}, {"txtInterval", "30", "30", 30},
        {"txtCleanupDays", "", "2", 2},     {"txtCleanupDays", "45", "45", 45}, {"txtCleanupDays", "007", "007", 7},
    };
    // One window serves all the cases, so each starts from what the one before left. The first two
    // both store 25 and each must still report a hit: leaving a field reports even when the number
    // stays the same.
    tbPreferences &window = Open();
    for (const auto &c : cases) {
        auto *field = window.findChild<QLineEdit *>(QString::fromLatin1(c.field));
        ASSERT_TRUE(field) << c.field;
        const auto mark = HitMark();
        TypeAndLeave(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << c.field << " " << c.typed;
        const QString name = QString::fromLatin1(c.field);
        // Any name other than the first two is read as cleanup days, here and in the choice of
        // action below. A further field in the table needs a branch in both.
        const qint64 stored = name == QStringLiteral("txtQuality")  ? TheEngine().GetQuality()
                              : name == QStringLiteral("txtInterval") ? TheEngine().GetInterval()
                                                                      : TheEngine().GetCleanupDays();
        EXPECT_EQ(stored, c.stored) << c.field << " " << c.typed;
        const QString action = name == QStringLiteral("txtQuality")    ? QStringLiteral("Quality")
                               : name == QStringLiteral("txtInterval") ? QStringLiteral("Interval")
                                                                       : QStringLiteral("Cleanup Days");
        EXPECT_EQ(HitsFrom(mark), QStringList{QStringLiteral("event %1 App %2 Preferences-Set").arg(action).arg(c.stored)});
    }
}

TEST_F(PreferencesWindowTest, TheStorageEstimateFollowsDaysAndInterval)
{
    // The figures scale with days divided by interval. 2 days at 2 seconds is a ratio of 1 and
    // gives 15 to 64; 45 days at 60 seconds is 0.75, and 0.75 times 64 is 48. At 2 days and 999
    // seconds the upper figure would be about 0.13 but shows as 1, so the range does not collapse
    // to 0 to 0.
    const struct {
        const char *days;
        const char *interval;
        const char *text;
    } cases[] = {
        {"2", "999", "Note: 2 days of screenshots every 999 seconds will take approximately 0 to 1 GB"},
        {"2", "2", "Note: 2 days of screenshots every 2 seconds will take approximately 15 to 64 GB"},
        {"45", "60", "Note: 45 days of screenshots every 60 seconds will take approximately 11 to 48 GB"},
    };
    tbPreferences &window = Open();
    for (const auto &c : cases) {
        TypeAndLeave(window.txtCleanupDays, QString::fromLatin1(c.days));
        TypeAndLeave(window.txtInterval, QString::fromLatin1(c.interval));
        // Read only after both fields have been left; in between, the label combines the new days
        // with the interval of the previous case.
        EXPECT_TRUE(window.lblSpaceNeeded->text().startsWith(QString::fromLatin1(c.text)))
            << window.lblSpaceNeeded->text().toStdString();
    }
}

TEST_F(PreferencesWindowTest, AStoredIntervalOfZeroGivesNoEstimateAndNoFault)
{
    // Set through the engine because the field would raise a typed 0 to 2. The estimate grows as
    // the interval shrinks, so zero has no finite answer; the window must show the 0 as stored and
    // leave out the size.
    TheEngine().SetInterval(0);
    tbPreferences &window = Open();
    EXPECT_EQ(window.txtInterval->text(), QStringLiteral("0"));
    EXPECT_FALSE(window.lblSpaceNeeded->text().contains(QStringLiteral("GB")));
    EXPECT_TRUE(window.lblSpaceNeeded->text().startsWith(QStringLiteral("Note:")));
}

TEST_F(PreferencesWindowTest, PopUpsStoreTheUsersChoiceOnly)
{
    tbPreferences &window = Open();
    auto mark = HitMark();
    // QComboBox signals only a real change of row, so this relies on the stored week start not
    // being row 1 already. Row 1 stores 2, and row 4 of the rounding stores 120.
    window.popWeekStart->setCurrentIndex(1);
    EXPECT_EQ(TheEngine().WeekStart.load(), 2);
    window.popRoundTo->setCurrentIndex(4);
    EXPECT_EQ(TheEngine().GetEntryRoundTo(), 120);
    EXPECT_EQ(HitsFrom(mark), (QStringList{QStringLiteral("event Week Start App 2 Preferences-Set"),
                                           QStringLiteral("event Round To App 120 Preferences-Set")}));
    // Back to row 0, so that choosing row 1 again below is a real change. Without it the signal
    // would not fire and the check of Loading would pass for nothing.
    window.popWeekStart->setCurrentIndex(0);
    EXPECT_EQ(TheEngine().WeekStart.load(), 1);

    // While the window fills its controls, nothing is stored.
    mark = HitMark();
    const QByteArray before = PrefsBytes();
    window.Loading = true;
    window.popWeekStart->setCurrentIndex(1);
    window.popRoundTo->setCurrentIndex(1);
    // Flipped from whatever it shows now, so the box is certain to signal a change.
    window.chkCheckForUpdates->setChecked(!window.chkCheckForUpdates->isChecked());
    window.Loading = false;
    EXPECT_EQ(TheEngine().WeekStart.load(), 1);
    EXPECT_EQ(PrefsBytes(), before);
    EXPECT_TRUE(HitsFrom(mark).isEmpty());
}

TEST_F(PreferencesWindowTest, TabsAreSelectedAfterShowingAndEachChangeReportsItsPage)
{
    const auto mark = HitMark();
    // "Manage Activities..." with the window closed.
    CoreServices::Instance().Windows.ShowPreferences = [](int tab) { tbPreferences::Instance().ShowTab(tab); };
    // Nothing has opened the window yet: the call through Instance must bring it up and then
    // select the tab. The hits have to come in that order, first the window's page view and then
    // the tab's.
    CoreServices::Instance().Windows.ShowPreferences(2);
    tbPreferences *window = tbPreferences::Existing();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->TabPanel1->currentIndex(), 2);
    EXPECT_TRUE(window->TabLayers[2]->isVisible());
    EXPECT_FALSE(window->TabLayers[0]->isVisible());
    EXPECT_EQ(HitsFrom(mark), (QStringList{QStringLiteral("pageview Preferences"), QStringLiteral("pageview Activities")}));

    // "Manage Integrations..." with the window open on "Activities".
    auto next = HitMark();
    CoreServices::Instance().Windows.ShowPreferences(1);
    EXPECT_EQ(window->TabPanel1->currentIndex(), 1);
    EXPECT_EQ(HitsFrom(next), QStringList{QStringLiteral("pageview Entry Publishing")});

    // The same tab again still runs the change, which Qt would not report.
    next = HitMark();
    CoreServices::Instance().Windows.ShowPreferences(1);
    EXPECT_EQ(HitsFrom(next), QStringList{QStringLiteral("pageview Entry Publishing")});

    // The status menu keeps the tab and sends no page view.
    next = HitMark();
    // Passed in place of a tab number, this value must not be taken as an index: page 1 stays in
    // front.
    CoreServices::Instance().Windows.ShowPreferences(WindowAccessors::PreferencesKeepTab);
    EXPECT_EQ(window->TabPanel1->currentIndex(), 1);
    EXPECT_TRUE(HitsFrom(next).isEmpty());
    // The function set above lives in the shared CoreServices object and would otherwise stay in
    // place for later tests.
    CoreServices::Instance().ResetToStandIns();
}

TEST_F(PreferencesWindowTest, ControlTabAndControlPageKeysTurnThePagesFromAnyControl)
{
    tbPreferences &window = Open();
    window.Show();
    // Each case names the page to start on, the control that gets the key, the key and the page
    // expected. Both directions wrap: forward from 2 to 0, backward from 0 to 2. Qt reports
    // Shift+Tab as Key_Backtab with the Shift modifier still set, hence the pair in the fourth
    // case.
    const struct {
        int from;
        QWidget *control;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to;
    } cases[] = {
        {0, window.txtQuality, Qt::Key_Tab, Qt::ControlModifier, 1},
        {1, window.popRoundTo, Qt::Key_Tab, Qt::ControlModifier, 2},
        {2, window.lstActivities, Qt::Key_Tab, Qt::ControlModifier, 0},
        {0, window.chkLaunchAtLogin, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {2, window.chkActPublish, Qt::Key_PageUp, Qt::ControlModifier, 1},
        {1, window.popWeekStart, Qt::Key_PageDown, Qt::ControlModifier, 2},
        {1, window.lstPublishTargets, Qt::Key_PageUp, Qt::ControlModifier, 0},
    };
    for (const auto &c : cases) {
        // The starting page is set each time, as a case need not begin where the last one ended:
        // the sixth ends on page 2 and the seventh starts from 1. It comes before setFocus because
        // a control on a hidden page cannot take the focus at once.
        window.ShowTab(c.from);
        c.control->setFocus();
        // A combo box uses page keys to move its row and typed text to search its rows. If a key
        // got through to it, the page might still turn while a setting changed unnoticed, so both
        // rows are compared afterwards.
        const int roundTo = window.popRoundTo->currentIndex();
        const int weekStart = window.popWeekStart->currentIndex();
        // Delivered as the keyboard delivers it, text and all: to the focused
        // control first, which is where a pop-up took the tab for a search.
        const bool tab = c.key == Qt::Key_Tab || c.key == Qt::Key_Backtab;
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, tab ? QStringLiteral("\t") : QString());
        QApplication::sendEvent(c.control, &press);
        EXPECT_EQ(window.popRoundTo->currentIndex(), roundTo);
        EXPECT_EQ(window.popWeekStart->currentIndex(), weekStart);
        const std::string what = c.control->objectName().toStdString() + " " + std::to_string(c.key);
        EXPECT_EQ(window.TabPanel1->currentIndex(), c.to) << what;
        // The tab index and the visible layer are checked separately, since an index that moved
        // does not prove that its layer was brought up.
        EXPECT_TRUE(window.TabLayers[c.to]->isVisible()) << what;
    }
    // A plain Tab still moves the focus and leaves the page alone.
    window.ShowTab(0);
    window.txtInterval->setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(window.txtInterval, &tab);
    EXPECT_EQ(window.TabPanel1->currentIndex(), 0);
    // Asks the window for its focus widget, which is known even when the window is not the active
    // one; hasFocus would depend on activation.
    EXPECT_EQ(window.focusWidget(), window.txtQuality);
}

TEST_F(PreferencesWindowTest, TheApplicationsBarStandsAboveTheDesignedContent)
{
    tbPreferences &window = Open();
    window.Show();
    // Sizes are read only once the window is really on screen, when the bar has been laid out.
    ASSERT_TRUE(RunUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    MainMenuBar *bar = window.Menu();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_GT(bar->height(), 0);
    // The content keeps its size and its controls their places; the bar
    // adds its height above them.
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 558, bar->height()));
    // The bar's height depends on style and font, so positions are worked out from it. With a bar
    // of 22 pixels the content starts at y 22 and the window is 515 + 22 = 537 high.
    EXPECT_EQ(window.Content->geometry(), QRect(0, bar->height(), 558, 515));
    EXPECT_EQ(window.size(), QSize(558, 515 + bar->height()));
    EXPECT_EQ(window.TabPanel1->geometry(), QRect(20, 0, 518, 495));
    // Mapped into Content, not into the window, so the bar's height drops out and the designed
    // coordinates can be compared directly.
    EXPECT_EQ(window.txtInterval->mapTo(window.Content, QPoint(0, 0)), QPoint(267, 38));
    EXPECT_EQ(window.btnWebSite->mapTo(window.Content, QPoint(0, 0)), QPoint(226, 455));

    // Item finds menus and their entries alike by name. An empty shortcut in the table means that
    // the action must have none, as an empty string makes an empty QKeySequence.
    const struct {
        const char *name;
        const char *text;
        const char *shortcut;
    } items[] = {
        {"FileMenu", "&File", ""},        {"FileClose", "Close Window", "Ctrl+W"}, {"FileQuit", "&Quit", "Ctrl+Q"},
        {"EditMenu", "&Edit", ""},        {"EditUndo", "&Undo", "Ctrl+Z"},         {"EditCut", "Cu&t", "Ctrl+X"},
        {"EditCopy", "&Copy", "Ctrl+C"},  {"EditPaste", "&Paste", "Ctrl+V"},       {"EditClear", "&Delete", ""},
        {"EditSelectAll", "Select &All", "Ctrl+A"},
    };
    for (const auto &item : items) {
        QAction *action = bar->Item(QString::fromLatin1(item.name));
        ASSERT_TRUE(action) << item.name;
        EXPECT_EQ(action->text(), QString::fromLatin1(item.text)) << item.name;
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(item.shortcut))) << item.name;
        EXPECT_TRUE(action->isEnabled()) << item.name;
    }
    // Item returns null for a name the bar does not hold; the closing entry goes by FileClose.
    EXPECT_EQ(bar->Item(QStringLiteral("CloseWindow")), nullptr);

    // The Edit items act on the field that has the focus.
    QApplication::setActiveWindow(&window);
    window.txtQuality->setFocus();
    // hasFocus is true only inside the active window, which is why the window is activated first.
    // Activation may need some turns of the event loop.
    ASSERT_TRUE(RunUntil([&] { return window.txtQuality->hasFocus(); }));
    // The order matters, as each step works on the result of the last: select all, cut the text to
    // the clipboard, paste it back, then undo the paste, which leaves the field empty again.
    bar->Item(QStringLiteral("EditSelectAll"))->trigger();
    EXPECT_EQ(window.txtQuality->selectedText(), window.txtQuality->text());
    const QString quality = window.txtQuality->text();
    bar->Item(QStringLiteral("EditCut"))->trigger();
    EXPECT_EQ(window.txtQuality->text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), quality);
    bar->Item(QStringLiteral("EditPaste"))->trigger();
    EXPECT_EQ(window.txtQuality->text(), quality);
    bar->Item(QStringLiteral("EditUndo"))->trigger();
    EXPECT_EQ(window.txtQuality->text(), QString());
    // Put back before the focus moves on, because a quality field left empty would be stored as
    // 25.
    window.txtQuality->setText(quality);

    // Ctrl+W, as the keyboard sends it, closes the window and stores the
    // field being edited.
    TheEngine().SetInterval(60);
    window.txtInterval->setFocus();
    window.txtInterval->setText(QStringLiteral("30"));
    // Only the key press closes the window here; no field has been left by hand, so the 30 is
    // stored by the closing itself. Once Settle has run, the window reference must not be used
    // again.
    QTest::keyClick(window.txtInterval, Qt::Key_W, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(tbPreferences::Existing(), nullptr);
    EXPECT_EQ(TheEngine().GetInterval(), 30);
}

TEST_F(PreferencesWindowTest, TabReachesOnlyControlsInsideTheWindow)
{
    tbPreferences &window = Open();
    window.Show();
    for (int tab = 0; tab < 3; ++tab) {
        window.ShowTab(tab);
        // Each page starts from the tab bar, so the walk does not depend on where the previous
        // page left the focus.
        window.TabPanel1->tabBar()->setFocus();
        // Once round the window's focus chain and a little more.
        for (int step = 0; step < 40; ++step) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            // Each press goes to the control that holds the focus at that moment, since the
            // previous step has moved it.
            QApplication::sendEvent(window.focusWidget(), &press);
            QWidget *focused = window.focusWidget();
            ASSERT_TRUE(focused) << tab;
            // The whole control has to lie within the 558 by 515 content. One at x 550 with a
            // width of 20 would end at 570 and fail, although part of it could be seen. The
            // visibility check below catches controls on pages that are not in front.
            const QRect inWindow(focused->mapTo(window.Content, QPoint(0, 0)), focused->size());
            EXPECT_TRUE(window.Content->rect().contains(inWindow))
                << "tab " << tab << ": " << focused->objectName().toStdString();
            EXPECT_TRUE(focused->isVisible()) << "tab " << tab << ": " << focused->objectName().toStdString();
        }
    }
}

TEST_F(PreferencesWindowTest, ClosingStoresTheFieldBeingEdited)
{
    const struct {
        const char *how;
    } cases[] = {{"close box"}, {"Close Window"}, {"quit"}};
    for (const auto &c : cases) {
        // The previous case stored 30, so without this reset a closing path that stores nothing
        // would still pass.
        TheEngine().SetInterval(60);
        tbPreferences &window = Open();
        window.txtInterval->setFocus();
        // setText changes the text but leaves the focus in the field, so nothing is stored until
        // the window closes.
        window.txtInterval->setText(QStringLiteral("30"));
        const auto mark = HitMark();
        const QString how = QString::fromLatin1(c.how);
        if (how == QStringLiteral("quit")) {
            App().Close();
            Settle();
        } else if (how == QStringLiteral("Close Window")) {
            window.Menu()->Item(QStringLiteral("FileClose"))->trigger();
            Settle();
        } else {
            CloseWindow();
        }
        EXPECT_EQ(tbPreferences::Existing(), nullptr) << c.how;
        EXPECT_EQ(TheEngine().GetInterval(), 30) << c.how;
        // The check ran once (quitting drops the queued hits).
        if (how != QStringLiteral("quit")) {
            // Counts this one event instead of comparing the whole list. Two would mean that
            // losing the focus and closing had each stored the field.
            EXPECT_EQ(HitsFrom(mark).count(QStringLiteral("event Interval App 30 Preferences-Set")), 1) << c.how;
        }
    }
}

TEST_F(PreferencesWindowTest, OptionsStoreAndReport)
{
    tbPreferences &window = Open();
    // Switched on before the mark, so that switching off below is a real change whatever was
    // stored.
    window.chkAppAnalyticsEnabled->setChecked(true);
    auto mark = HitMark();
    window.chkAppAnalyticsEnabled->setChecked(false);
    EXPECT_FALSE(TheEngine().GetAppAnalyticsEnabled());
    window.chkAppAnalyticsEnabled->setChecked(true);
    EXPECT_TRUE(TheEngine().GetAppAnalyticsEnabled());
    // Switching analytics off must itself still be reported, with the value 0.
    EXPECT_EQ(HitsFrom(mark), (QStringList{QStringLiteral("event Allow App Analytics App 0 Preferences-Button"),
                                           QStringLiteral("event Allow App Analytics App 1 Preferences-Button")}));

    mark = HitMark();
    const bool updates = !window.chkCheckForUpdates->isChecked();
    window.chkCheckForUpdates->setChecked(updates);
    EXPECT_EQ(TheEngine().GetCheckForUpdates(), updates);
    EXPECT_EQ(HitsFrom(mark), QStringList{QStringLiteral("event Check For Updates App %1 Preferences-Button")
                                              .arg(updates ? 1 : 0)});

    mark = HitMark();
    const auto log = LogMark();
    window.Loading = true;  // the button does not look at it
    // Loading holds back settings controls while they are filled. A button has no value to fill
    // in, so its click must be reported and logged regardless.
    window.btnCheckNow->click();
    window.Loading = false;
    EXPECT_EQ(HitsFrom(mark), QStringList{QStringLiteral("event Check Now App 1 Preferences-Button")});
    EXPECT_TRUE(LogFrom(log).contains(QStringLiteral("Button click: Check Now")));

    mark = HitMark();
    window.btnWebSite->click();
    EXPECT_EQ(HitsFrom(mark), QStringList{QStringLiteral("event Visit Website App 1 Preferences-Button")});
    EXPECT_EQ(Opened, QStringList{BuildSettings::ProductWebSite()});
    EXPECT_EQ(window.btnWebSite->text(), BuildSettings::ProductWebSite());
}

TEST_F(PreferencesWindowTest, LaunchAtLoginWritesAndRemovesTheAutostartFile)
{
    const AutostartEntry entry;
    // The entry's folder follows XDG_CONFIG_HOME where that is set and otherwise lies below the
    // home folder, so either start is accepted.
    EXPECT_TRUE(entry.FilePath().startsWith(TestEnvironment::HomeFolder()) ||
                entry.FilePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    // Without a leftover file the box opens unchecked, and checking it below is a real change that
    // writes the entry.
    QFile::remove(entry.FilePath());
    tbPreferences &window = Open();
    EXPECT_FALSE(window.chkLaunchAtLogin->isChecked());

    auto mark = HitMark();
    auto log = LogMark();
    window.chkLaunchAtLogin->setChecked(true);
    // The same const entry is asked again after each change, so Exists has to look at the disk
    // each time and not at a remembered answer.
    ASSERT_TRUE(entry.Exists());
    EXPECT_TRUE(entry.Enabled());
    QFile file(entry.FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // The line break before Exec matters, because TryExec ends in the same letters. Exec is a
    // command line and carries its path in quotes; TryExec, checked below, is a bare path and has
    // none.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + QCoreApplication::applicationFilePath() + QStringLiteral("\"\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Tarrowby Zizazoduvud\n")));
    // Skipped at login once the program is gone.
    EXPECT_TRUE(text.contains(QStringLiteral("\nTryExec=") + QCoreApplication::applicationFilePath() + QStringLiteral("\n")))
        << text.toStdString();
    EXPECT_EQ(LogFrom(log), QStringList{QStringLiteral("OK")});
    EXPECT_EQ(HitsFrom(mark), QStringList{QStringLiteral("event Launch At Login App 1 Preferences-Button")});

    // The next window shows it, without storing or logging anything.
    CloseWindow();
    log = LogMark();
    // A second reference is needed because the first window is gone. Its box can only have learned
    // its state from the file.
    tbPreferences &again = Open();
    EXPECT_TRUE(again.chkLaunchAtLogin->isChecked());
    EXPECT_TRUE(LogFrom(log).isEmpty()) << LogFrom(log).join(QLatin1Char('\n')).toStdString();

    mark = HitMark();
    log = LogMark();
    again.chkLaunchAtLogin->setChecked(false);
    EXPECT_FALSE(entry.Exists());
    EXPECT_EQ(LogFrom(log), (QStringList{QStringLiteral("Searching existing items:"),
                                         AutostartEntry::DefaultFileName(), QStringLiteral("Removed")}));
    EXPECT_EQ(HitsFrom(mark), QStringList{QStringLiteral("event Launch At Login App 0 Preferences-Button")});

    // Nothing left to remove: the failure event 2 and the manual steps.
    again.Loading = true;
    // With Loading set, checking the box writes no file, which leaves it on with nothing behind
    // it. Unchecking it then tries to remove a file that does not exist.
    again.chkLaunchAtLogin->setChecked(true);
    again.Loading = false;
    mark = HitMark();
    const int dialogs = Dialogs.Count();
    again.chkLaunchAtLogin->setChecked(false);
    // The ordinary event still comes first with the value 0, then the failure event follows it.
    EXPECT_EQ(HitsFrom(mark), (QStringList{QStringLiteral("event Launch At Login App 0 Preferences-Button"),
                                           QStringLiteral("event Launch At Login Failed App 2 Error")}));
    // Stops here if no dialog came up, before Last is read for its message.
    ASSERT_EQ(Dialogs.Count(), dialogs + 1);
    EXPECT_TRUE(Dialogs.Last().message.startsWith(
        QStringLiteral("We could not automatically remove the app from the login items list.\n\nTo do this manually:\n")));
}

TEST_F(PreferencesWindowTest, AnAutostartFileSwitchedOffCountsAsOff)
{
    const AutostartEntry entry;
    // Each extra line is appended to the same minimal entry. What counts is the value and not the
    // presence of the key: Hidden=false leaves the entry on, just like no line at all.
    const struct {
        const char *extra;
        bool on;
    } cases[] = {{"", true}, {"Hidden=true\n", false}, {"X-GNOME-Autostart-enabled=false\n", false},
                 {"Hidden=false\n", true}};
    for (const auto &c : cases) {
        // Opening a file for writing does not create missing folders.
        QDir().mkpath(QFileInfo(entry.FilePath()).path());
        QFile file(entry.FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[Desktop Entry]\nType=Application\nExec=tbDuzuzaririr\n") + c.extra);
        // Closed before the checks so that the text is on disk when the entry and the window read
        // it.
        file.close();
        EXPECT_EQ(entry.Enabled(), c.on) << c.extra;
        tbPreferences &window = Open();
        EXPECT_EQ(window.chkLaunchAtLogin->isChecked(), c.on) << c.extra;
        CloseWindow();
    }
}

TEST_F(PreferencesWindowTest, ExecArgumentsAreQuotedAsDesktopEntriesNeedThem)
{
    // Two layers of escaping apply. Inside the quotes a double quote, backtick, dollar sign or
    // backslash gets a backslash in front; then each backslash is doubled because the line is a
    // string value in the file. So a quote ends up behind two backslashes, and a single backslash
    // becomes four, written as eight in the C++ literal. A percent sign is doubled because a
    // single one starts a field code.
    const struct {
        const char *path;
        const char *line;
    } cases[] = {
        {"/opt/tb/tbDuzuzaririr", "\"/opt/tb/tbDuzuzaririr\""},
        {"/home/a b/tb", "\"/home/a b/tb\""},
        {"/x/\"q\"/$HOME/`c`", "\"/x/\\\\\"q\\\\\"/\\\\$HOME/\\\\`c\\\\`\""},
        {"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
        {"/x/100%", "\"/x/100%%\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AutostartEntry::QuoteExecArgument(QString::fromUtf8(c.path)).toStdString(), c.line) << c.path;
}

TEST_F(PreferencesWindowTest, ScreenshotOfEachTab)
{
    // Setting TB_KEEP_SHOTS to an existing folder keeps the pictures for viewing; otherwise they
    // go to the test's home folder.
    const QString folder = qEnvironmentVariableIsSet("TB_KEEP_SHOTS") ? qEnvironmentVariable("TB_KEEP_SHOTS")
                                                                      : TestEnvironment::HomeFolder();
    // Set before Open, since the window fills its lists on opening. The mapping key in the
    // activity joins the target's name and tag with a colon, so Office:Timesheets must match this
    // target.
    TheEngine().SetPublishTargets(QStringLiteral(
        "[{\"name\":\"Office\",\"tag\":\"Timesheets\",\"settings\":{\"accountId\":\"acme\",\"apiToken\":\"t\"}}]"));
    TheEngine().SetActivities(QStringLiteral(
        "[{\"id\":1,\"name\":\"Design\",\"publish\":true,\"mappings\":{\"Office:Timesheets\":\"J-1\"}}]"));
    tbPreferences &window = Open();
    window.Show();
    for (int tab = 0; tab < 3; ++tab) {
        window.ShowTab(tab);
        if (tab == 1) {
            window.lstPublishTargets->setCurrentRow(0);
            // The secret is never on screen.
            ASSERT_EQ(window.lstTargetSettings->topLevelItemCount(), 2);
            EXPECT_EQ(window.lstTargetSettings->topLevelItem(0)->text(0), QStringLiteral("Account Id"));
            // The stored token is a single character but shows as eight bullets, so the mask does
            // not give away its length.
            EXPECT_EQ(window.lstTargetSettings->topLevelItem(1)->text(1), QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"));
        }
        if (tab == 2)
            window.lstActivities->setCurrentRow(0);
        QCoreApplication::processEvents();
        const QImage shot = window.grab().toImage();
        // grab returns device pixels. At a ratio of 2 with a bar of 22, the picture is 1116 by
        // 1074 for a window of 558 by 537.
        EXPECT_EQ(shot.size(), QSize(558, 515 + window.Menu()->height()) * window.devicePixelRatioF());
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/preferences-tab%1.png").arg(tab)));
    }
}

}  // namespace
