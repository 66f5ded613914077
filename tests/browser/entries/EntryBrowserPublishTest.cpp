#include "EntryBrowserFixture.h"
#include "core/DatabaseLockedElsewhere.h"
#include "core/services/CoreServices.h"
#include "platform/ScopeGuard.h"

#include "browser/entries/EntryPublishRun.h"
#include "bundles/tbBundleManager.h"
#include "bundles/tbBundleUI.h"
#include "bundles/wBundle.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSemaphore>
#include <QTimer>

namespace {

class EntryBrowserPublishTest : public EntryBrowserFixture {
protected:
    void SetUp() override
    {
        EntryBrowserFixture::SetUp();
        for (const QString &bundle : {QStringLiteral("EntryRecorder"), QStringLiteral("EntryBroken")}) {
            const QString source = TestEnvironment::SourceFolder() + QStringLiteral("/browser/entries/fixtures/") + bundle
                                   + QStringLiteral(".tbbundle");
            const QString target = E().DataFolder() + QStringLiteral("/Bundles/") + bundle + QStringLiteral(".tbbundle");
            QDir().mkpath(target + QStringLiteral("/hooks"));
            for (const QString &file : {QStringLiteral("info.plist"), QStringLiteral("hooks/publish.script")})
                ASSERT_TRUE(QFile::copy(source + QLatin1Char('/') + file, target + QLatin1Char('/') + file));
        }
        E().BundleManager = std::make_unique<tbBundleManager>(E().DataFolder() + QStringLiteral("/bin/tbDuzuzaririr"),
                                                              E().DataFolder());
        E().WeekStart = 2;
    }

    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *progress = qobject_cast<wBundle *>(widget))
                delete progress;
        }
        tbBundleUI::SetCurrent(nullptr);
        EntryBrowserFixture::TearDown();
    }

    // Destinations as the Preferences window writes them.
    static void SetTargets(const QString &exitCode, const QString &showBox)
    {
        E().SetPublishTargets(QStringLiteral(
            R"([{"name":"Office","tag":"EntryRecorder","settings":{"exitCode":"%1","showBox":"%2"}},)"
            R"({"name":"Home","tag":"EntryRecorder","settings":{"exitCode":"0","showBox":"0"}},)"
            R"({"name":"Broken","tag":"EntryBroken","settings":{}},)"
            R"({"name":"Ghost","tag":"Nowhere","settings":{}}])").arg(exitCode, showBox));
    }

    static void Choose(tbEntryBrowserPublish &panel, const QString &destination)
    {
        const int index = panel.popPublishTargets->findText(destination);
        ASSERT_GE(index, 0) << destination.toStdString();
        panel.popPublishTargets->setCurrentIndex(index);
    }

    // Runs the event loop until the run reports, with a bound in case it never does.
    static void WaitFor(EntryPublishRun *run)
    {
        ASSERT_TRUE(run);
        QEventLoop loop;
        QObject::connect(run, &EntryPublishRun::Finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        QPointer<EntryPublishRun> watched(run);
        loop.exec();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(watched) << "the publish run did not report";
    }

    static void CloseLogWindow()
    {
        if (tbLog *log = tbLog::Existing())
            log->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    tbEntryBrowserPublish &ShowWeek()
    {
        AddEntry(QStringLiteral("2024-12-31 09:00:00"), 101, QStringLiteral("Parser"), 1.25);
        AddEntry(QStringLiteral("2025-01-02 14:30:00"), 102, QStringLiteral("Review"), 0.5);
        tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-12-30 - 2025-01-05"));
        EXPECT_TRUE(window.Publish);
        return *window.Publish;
    }
};

TEST_F(EntryBrowserPublishTest, TheOutcomeFollowsTheExitCode)
{
    const QString errors = QStringLiteral("One or more errors occurred. Please see the application log for more details.");
    const QString unknown = QStringLiteral("An unknown error occurred. Please see the application log for more details.");
    // The box names the bundle and, where the run knows it, the cause.
    const QString reported = errors + QStringLiteral("\n\nBundle \"EntryRecorder\" reported an error.");
    const QString unreported = errors
        + QStringLiteral("\n\nBundle \"EntryRecorder\": the script ended without calling ScriptComplete.");
    const QString exitCode2 = unknown + QStringLiteral("\n\nBundle \"EntryRecorder\" ended with exit code 2.");
    const QString notCompiled = errors
        + QStringLiteral("\n\nBundle \"EntryBroken\": Script compiler error 11 at line 2 column 1: This item does not "
                         "exist.");
    // The progress window's last line says what the box says.
    const struct {
        const char *destination, *exitCode, *showBox;
        QStringList dialogs;
        const char *logged;
        bool logWindow;
        const char *status;
    } cases[] = {
        { "Office", "0", "0", { "Publishing complete." }, "Publishing complete.", false,
            "entry:publish done" },
        { "Office", "0", "1", { "The recorder has your week.", "Publishing complete." },
            "Publishing complete.", false, "entry:publish done" },
        { "Office", "1", "0", { reported }, nullptr, true, "entry:publish failed" },
        { "Office", "1", "1", { "The recorder has your week." }, nullptr, true, "entry:publish failed" },
        { "Office", "-1", "0", {}, "Publishing aborted by user or script.", false, "entry:publish stopped" },
        { "Office", "2", "0", { exitCode2 },
            "An unknown error occurred. Please see the application log for more details.", true,
            "entry:publish failed" },
        { "Office", "2", "1", { "The recorder has your week." },
            "An unknown error occurred. Please see the application log for more details.", true,
            "entry:publish failed" },
        { "Office", "none", "0", { unreported }, nullptr, true,
            "entry:publish failed" }, // a script that never says
        { "Broken", "0", "0", { notCompiled }, nullptr, true,
            "entry:publish failed" }, // one that does not compile
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.destination) + " " + c.exitCode + " " + c.showBox);
        SetTargets(QString::fromLatin1(c.exitCode), QString::fromLatin1(c.showBox));
        tbEntryBrowserPublish &panel = ShowWeek();
        panel.RefreshPublishTargets();
        Choose(panel, QString::fromLatin1(c.destination));
        ASSERT_TRUE(panel.btnPublish->isEnabled());
        CloseLogWindow();
        const int before = Dialogs.Count();
        const qsizetype mark = LogMark();

        panel.btnPublish->click();
        EXPECT_FALSE(panel.btnPublish->isEnabled());
        ASSERT_TRUE(panel.ActiveRun());
        ASSERT_TRUE(panel.ActiveRun()->ProgressWindow());
        // The progress window names the bundle that runs, not the destination.
        const char *bundle = std::string(c.destination) == "Broken" ? "EntryBroken" : "EntryRecorder";
        EXPECT_EQ(panel.ActiveRun()->ProgressWindow()->Label1->text(),
                  QString::fromLatin1(bundle) + QStringLiteral("::entry:publish"));
        WaitFor(panel.ActiveRun());

        QStringList shown;
        const QList<DialogRecord> records = Dialogs.Records();
        for (int i = before; i < records.size(); ++i)
            shown << records[i].message;
        EXPECT_EQ(shown, c.dialogs);
        const QStringList log = LogSince(mark);
        for (const QString &outcome : {QStringLiteral("Publishing complete."),
                                       QStringLiteral("Publishing aborted by user or script."), unknown})
            EXPECT_EQ(log.contains(outcome), c.logged && outcome == QString::fromLatin1(c.logged))
                << outcome.toStdString();
        EXPECT_EQ(tbLog::Existing() != nullptr, c.logWindow);
        EXPECT_FALSE(panel.btnPublish->isEnabled());
        const auto *manager = static_cast<tbBundleManager *>(E().BundleManager.get());
        const tbBundleRef ran = manager->Bundle(QString::fromLatin1(bundle));
        ASSERT_TRUE(ran);
        ASSERT_FALSE(ran->StatusLines().isEmpty());
        EXPECT_EQ(ran->StatusLines().last(), QString::fromLatin1(c.status));

        delete tbEntryBrowser::Existing();
        ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries")));
    }
}

// Its own suite: the log window asks for a report once per process, so an
// earlier test that brought that request up would hide it here.
class EntryBrowserPublishFailureTest : public EntryBrowserPublishTest {};

TEST_F(EntryBrowserPublishFailureTest, AFailedPublishShowsTheLogWithoutAskingForAReport)
{
    ASSERT_FALSE(tbLog::NoticeShown());
    // An error the bundle reports, and an exit code it should not have used:
    // either way the bundle failed, not the application.
    for (const char *exitCode : {"2", "1"}) {
        SCOPED_TRACE(exitCode);
        SetTargets(QString::fromLatin1(exitCode), QStringLiteral("0"));
        tbEntryBrowserPublish &panel = ShowWeek();
        panel.RefreshPublishTargets();
        Choose(panel, QStringLiteral("Office"));
        CloseLogWindow();
        const qsizetype mark = LogMark();
        panel.btnPublish_Action();
        WaitFor(panel.ActiveRun());

        ASSERT_NE(tbLog::Existing(), nullptr);
        EXPECT_TRUE(tbLog::Existing()->isVisible());
        EXPECT_TRUE(LogSince(mark).filter(QStringLiteral("unexpected error")).isEmpty());
        EXPECT_FALSE(tbLog::NoticeShown());

        delete tbEntryBrowser::Existing();
        ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries")));
    }
    CloseLogWindow();
}

TEST_F(EntryBrowserPublishTest, TheBundleGetsTheWeekAsStoredNow)
{
    SetTargets(QStringLiteral("0"), QStringLiteral("0"));
    tbEntryBrowserPublish &panel = ShowWeek();
    tbEntryBrowser &window = *tbEntryBrowser::Existing();
    Choose(panel, QStringLiteral("Office"));
    // A duration typed and left, its save still queued, and an entry the
    // screenshot browser added meanwhile: both are published.
    window.Rows[0]->txtDuration->setText(QStringLiteral("0.75"));
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(window.Rows[0]->txtDuration, &out);
    AddEntry(QStringLiteral("2025-01-05 20:00:00"), 101, QStringLiteral("Late"), 1);
    const qsizetype mark = LogMark();
    panel.btnPublish_Action();
    WaitFor(panel.ActiveRun());
    const QStringList log = LogSince(mark);
    EXPECT_TRUE(log.contains(QStringLiteral("[Script] week 2024-12-30 to 2025-01-05")));
    EXPECT_EQ(log.filter(QStringLiteral("[Script] entry ")),
              (QStringList{"[Script] entry 2024-12-31 09:00:00 0.75 Parser",
                           "[Script] entry 2025-01-02 14:30:00 0.5 Review",
                           "[Script] entry 2025-01-05 20:00:00 1 Late"}));
}

TEST_F(EntryBrowserPublishTest, EntriesWithoutAnActivityAreListedAndLeftOutOfAPublishWithTheirCount)
{
    SetTargets(QStringLiteral("0"), QStringLiteral("0"));
    // Typed without an activity (0), and under an activity since removed (999).
    AddEntry(QStringLiteral("2024-12-31 08:00:00"), 0, QStringLiteral("Typed without activity"), 0.5);
    AddEntry(QStringLiteral("2025-01-03 11:00:00"), 999, QStringLiteral("Removed activity"), 1);
    tbEntryBrowserPublish &panel = ShowWeek();
    tbEntryBrowser &window = *tbEntryBrowser::Existing();
    ASSERT_EQ(window.Rows.size(), 4);
    const struct {
        const char *entry;
        int activityIndex;
    } listed[] = {{"Typed without activity", -1}, {"Parser", 0}, {"Review", 1}, {"Removed activity", 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(window.Rows[i]->txtEntry->text(), QString::fromLatin1(listed[i].entry));
        EXPECT_EQ(window.Rows[i]->popActivity->currentIndex(), listed[i].activityIndex) << listed[i].entry;
        EXPECT_EQ(window.Rows[i]->popActivity->currentText(), listed[i].activityIndex < 0 ? QString()
                                                                  : window.Rows[i]->popActivity->itemText(listed[i].activityIndex));
    }
    EXPECT_EQ(window.Rows[3]->popActivity->currentText(), QStringLiteral("(removed activity)"));
    // An edit of the text keeps the entry's activity as stored.
    window.Rows[0]->txtEntry->setText(QStringLiteral("Still without activity"));
    window.Rows[0]->DoSaveEntry();
    EXPECT_EQ(Stored(QStringLiteral("2024-12-31 08:00:00")), QStringLiteral("0|Still without activity|0.5"));

    Choose(panel, QStringLiteral("Office"));
    const int before = Dialogs.Count();
    const qsizetype mark = LogMark();
    panel.btnPublish_Action();
    WaitFor(panel.ActiveRun());
    const QStringList log = LogSince(mark);
    // The bundle gets the rows with an activity, as before.
    EXPECT_EQ(log.filter(QStringLiteral("[Script] entry ")),
              (QStringList{"[Script] entry 2024-12-31 09:00:00 1.25 Parser",
                           "[Script] entry 2025-01-02 14:30:00 0.5 Review"}));
    EXPECT_EQ(log.filter(QStringLiteral("left out")),
              (QStringList{"Publish: 2 entries were left out because they have no activity."}));
    ASSERT_EQ(Dialogs.Count(), before + 1);
    EXPECT_EQ(Dialogs.Last().message,
              QStringLiteral("Publishing complete.\n\n2 entries were left out because they have no activity."));

    // Mended in the list, it is published with the next run.
    window.Rows[0]->popActivity->setCurrentIndex(1);
    EXPECT_EQ(Stored(QStringLiteral("2024-12-31 08:00:00")), QStringLiteral("102|Still without activity|0.5"));
    const qsizetype second = LogMark();
    Choose(panel, QStringLiteral("Office"));
    panel.btnPublish_Action();
    WaitFor(panel.ActiveRun());
    EXPECT_EQ(LogSince(second).filter(QStringLiteral("left out")),
              (QStringList{"Publish: 1 entry was left out because it has no activity."}));
    EXPECT_EQ(LogSince(second).filter(QStringLiteral("[Script] entry ")).size(), 3);
}

TEST_F(EntryBrowserPublishTest, NothingRunsWithoutADestinationOrABundle)
{
    SetTargets(QStringLiteral("0"), QStringLiteral("0"));
    tbEntryBrowserPublish &panel = ShowWeek();
    const struct {
        const char *destination;
        QStringList dialogs;
    } cases[] = {
        {"", {"Please first select a destination to publish to.\n\nSelect \"Manage Integrations...\" to configure a new "
              "publish destination."}},
        {"Ghost", {"Could not locate bundle named Nowhere.", "Could not load bundle for Ghost"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination);
        const QString destination = QString::fromLatin1(c.destination);
        if (destination.isEmpty())
            panel.popPublishTargets->setCurrentIndex(-1);
        else
            Choose(panel, destination);
        panel.btnPublish->setEnabled(true);
        const int before = Dialogs.Count();
        panel.btnPublish_Action();
        QStringList shown;
        const QList<DialogRecord> records = Dialogs.Records();
        for (int i = before; i < records.size(); ++i)
            shown << records[i].message;
        EXPECT_EQ(shown, c.dialogs);
        EXPECT_FALSE(panel.ActiveRun());
        EXPECT_TRUE(panel.btnPublish->isEnabled());
    }
}

// Its own suite, as the log window asks for a report at most once per process.
class EntryBrowserPublishUnloadedBundleTest : public EntryBrowserPublishTest {};

TEST_F(EntryBrowserPublishUnloadedBundleTest, ADestinationWhoseBundleCouldNotBeLoadedSaysWhichFolderAndWhy)
{
    ASSERT_FALSE(tbLog::NoticeShown());
    // The destination's bundle is there, but its manifest was broken (an
    // edit cut off) before this start.
    const QString folder = E().DataFolder() + QStringLiteral("/Bundles/Nowhere.tbbundle");
    QDir().mkpath(folder);
    QFile manifest(folder + QStringLiteral("/info.plist"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n<key>name</key>\n<string>Nowhere</string>\n"
                   "<key>hooks\n</dict>\n");
    manifest.close();
    E().BundleManager = std::make_unique<tbBundleManager>(E().DataFolder() + QStringLiteral("/bin/tbDuzuzaririr"),
                                                          E().DataFolder());
    SetTargets(QStringLiteral("0"), QStringLiteral("0"));
    tbEntryBrowserPublish &panel = ShowWeek();
    Choose(panel, QStringLiteral("Ghost"));
    const int before = Dialogs.Count();
    panel.btnPublish_Action();

    const QList<DialogRecord> records = Dialogs.Records();
    ASSERT_EQ(records.size(), before + 2);
    const QString why = QStringLiteral("Could not locate bundle named Nowhere.\n\nA bundle could not be loaded: ")
        + tbBundleManager::ShellPath(folder) + QStringLiteral(" (info.plist is not a property list: ");
    EXPECT_TRUE(records[before].message.startsWith(why)) << records[before].message.toStdString();
    EXPECT_EQ(records[before + 1].message, QStringLiteral("Could not load bundle for Ghost"));
    EXPECT_FALSE(panel.ActiveRun());

    // The log window that opened ends with the cause, not with a request to
    // send the log in.
    tbLog *window = tbLog::Existing();
    ASSERT_TRUE(window);
    const QStringList lines = window->txtLog()->toPlainText().trimmed().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.last().contains(QStringLiteral("(info.plist is not a property list: "))) << lines.last().toStdString();
    EXPECT_FALSE(tbLog::NoticeShown());
}

// Holds a script in its message box until the test lets it go.
class HeldBundleUI : public tbBundleUI {
public:
    void MsgBox(const QString &, const std::atomic<bool> *) override
    {
        Entered.release();
        Release.acquire();
    }
    QString Input(const QString &, const QString &, const std::atomic<bool> *) override { return QString(); }
    QString SaveFile(const QString &, const QString &, const QString &, const QString &,
                     const std::atomic<bool> *) override
    {
        return QString();
    }
    QSemaphore Entered;
    QSemaphore Release;
};

// Its own suite, as the log window asks for a report at most once per process.
class EntryBrowserPublishRefusedTest : public EntryBrowserPublishTest {};

TEST_F(EntryBrowserPublishRefusedTest, ARunTheBundleRefusesIsNotReportedAsRun)
{
    ASSERT_FALSE(tbLog::NoticeShown());
    auto ui = std::make_shared<HeldBundleUI>();
    tbBundleUI::SetCurrent(ui);
    SetTargets(QStringLiteral("0"), QStringLiteral("1"));
    tbEntryBrowserPublish &panel = ShowWeek();
    Choose(panel, QStringLiteral("Office"));
    panel.btnPublish_Action();
    QPointer<EntryPublishRun> first = panel.ActiveRun();
    ASSERT_TRUE(ui->Entered.tryAcquire(1, 30000));

    const qsizetype mark = LogMark();
    const int before = Dialogs.Count();
    panel.btnPublish_Action();
    WaitFor(panel.ActiveRun());
    const QString refusal =
        QStringLiteral("Error: Script is already running for bundle 'EntryRecorder', cannot run another one until complete.");
    QStringList log = LogSince(mark);
    EXPECT_TRUE(log.contains(refusal));
    EXPECT_FALSE(log.contains(QStringLiteral("Publishing complete.")));
    // The same bundle is still busy (its job list, an earlier publish): the
    // box and the end of the log window say so, and the user is to wait,
    // not to report a fault of the application.
    const QList<DialogRecord> records = Dialogs.Records();
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.last().message, refusal);
    tbLog *window = tbLog::Existing();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->txtLog()->toPlainText().trimmed().endsWith(refusal));
    EXPECT_FALSE(tbLog::NoticeShown());

    ui->Release.release();
    WaitFor(first);
    log = LogSince(mark);
    EXPECT_EQ(log.filter(QStringLiteral("Publishing complete.")).size(), 1);
}

TEST_F(EntryBrowserPublishTest, TheDestinationList)
{
    const struct {
        const char *what;
        QString setting;
        QStringList items;
        bool errorShown;
    } cases[] = {
        {"nothing stored", QString(), {"Manage Integrations..."}, false},
        {"not JSON", QStringLiteral("[{\"name\":"), {"Manage Integrations..."}, true},
        {"two destinations", QStringLiteral(R"([{"name":"Office","tag":"x"},{"name":"Home","tag":"y"}])"),
         {"Office", "Home", "Manage Integrations..."}, false},
    };
    AddEntry(QStringLiteral("2024-12-31 09:00:00"), 101, QStringLiteral("Parser"), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        E().SetPublishTargets(c.setting);
        const int before = Dialogs.Count();
        tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-12-30 - 2025-01-05"));
        ASSERT_TRUE(window.Publish);
        EXPECT_EQ(Items(window.Publish->popPublishTargets), c.items);
        EXPECT_EQ(window.Publish->popPublishTargets->currentIndex(), -1);
        EXPECT_FALSE(window.Publish->btnPublish->isEnabled());
        EXPECT_FALSE(window.Publish->btnCalculate->isEnabled());
        const bool shown = Messages(Dialogs).mid(before).contains(
            QStringLiteral("Error loading publish destination preferences. Please check settings and try again."));
        EXPECT_EQ(shown, c.errorShown);
        delete &window;
    }
}

TEST_F(EntryBrowserPublishTest, ChoosingADestinationSetsTheButtonsByTheDurations)
{
    E().SetPublishTargets(QStringLiteral(R"([{"name":"Office","tag":"x"},{"name":"Home","tag":"y"}])"));
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 101, QStringLiteral("given"), 1);
    AddEntry(QStringLiteral("2024-03-12 09:00:00"), 101, QStringLiteral("given"), 1);
    AddEntry(QStringLiteral("2024-03-12 10:00:00"), 101, QStringLiteral("to work out"), 0);
    AddEntry(QStringLiteral("2024-03-19 10:00:00"), 999, QStringLiteral("no activity row"), 0);
    const struct {
        const char *week;
        bool calculate, publish;
    } cases[] = {
        {"2024-03-04 - 2024-03-10", false, true},
        {"2024-03-11 - 2024-03-17", true, false},
        {"2024-03-18 - 2024-03-24", true, false},  // listed without an activity, still to work out
    };
    tbEntryBrowser &window = Open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.week);
        ChooseWeek(window, QString::fromLatin1(c.week));
        Choose(*window.Publish, QStringLiteral("Home"));
        EXPECT_EQ(window.Publish->btnCalculate->isEnabled(), c.calculate);
        EXPECT_EQ(window.Publish->btnPublish->isEnabled(), c.publish);
    }

    // "Manage Integrations..." goes back to the destination chosen last, in
    // any panel of this run, and asks for the Preferences window on its
    // "Entry Publishing" tab.
    QList<int> asked;
    auto &accessor = CoreServices::Instance().Windows.ShowPreferences;
    const auto previous = accessor;
    const ScopeGuard restore([&accessor, previous] { accessor = previous; });
    accessor = [&asked](int tab) { asked.append(tab); };
    ChooseWeek(window, QStringLiteral("2024-03-04 - 2024-03-10"));
    tbEntryBrowserPublish &panel = *window.Publish;
    Choose(panel, QStringLiteral("Manage Integrations..."));
    EXPECT_EQ(panel.popPublishTargets->currentText(), QStringLiteral("Home"));
    EXPECT_EQ(asked, QList<int>{1});
    // Before any choice it leaves nothing chosen: with no destination there
    // is nothing to publish to.
    tbEntryBrowserPublish::lastIndex = -1;
    Choose(panel, QStringLiteral("Manage Integrations..."));
    EXPECT_EQ(panel.popPublishTargets->currentIndex(), -1);
    EXPECT_FALSE(panel.btnPublish->isEnabled());

    // Coming back to the window rebuilds the list with nothing chosen.
    Choose(panel, QStringLiteral("Office"));
    E().SetPublishTargets(QStringLiteral(R"([{"name":"Office","tag":"x"},{"name":"Work","tag":"y"}])"));
    window.Activate();
    EXPECT_EQ(Items(panel.popPublishTargets), (QStringList{"Office", "Work", "Manage Integrations..."}));
    EXPECT_EQ(panel.popPublishTargets->currentIndex(), -1);
    EXPECT_EQ(tbEntryBrowserPublish::lastIndex, 0);
}

TEST_F(EntryBrowserPublishTest, ChoosingTheSameDestinationAgainSetsTheButtonsAnew)
{
    E().SetPublishTargets(QStringLiteral(R"([{"name":"Office","tag":"x"},{"name":"Home","tag":"y"}])"));
    AddEntry(QStringLiteral("2024-03-12 09:00:00"), 101, QStringLiteral("given"), 1);
    AddEntry(QStringLiteral("2024-03-12 10:00:00"), 101, QStringLiteral("to fill in"), 0);
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-11 - 2024-03-17"));
    tbEntryBrowserPublish &panel = *window.Publish;
    Choose(panel, QStringLiteral("Home"));
    ASSERT_TRUE(panel.btnCalculate->isEnabled());
    QLineEdit *duration = window.Rows[1]->txtDuration;

    // What the user has typed into the empty duration field when picking the
    // chosen destination once more.
    const struct {
        const char *typed;
        bool calculate, publish;
    } cases[] = {
        {"", true, false},
        {"0.75", false, true},
        {"", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        duration->setText(QString::fromLatin1(c.typed));
        const int home = panel.popPublishTargets->currentIndex();
        // The pop-up's report of a row picked by the user; the index stays.
        emit panel.popPublishTargets->activated(home);
        EXPECT_EQ(panel.popPublishTargets->currentText(), QStringLiteral("Home"));
        EXPECT_EQ(panel.btnCalculate->isEnabled(), c.calculate);
        EXPECT_EQ(panel.btnPublish->isEnabled(), c.publish);
    }
}

// The user types the last missing duration: "Publish Now" comes on at once,
// rows without an activity (never published) hold nothing back, and the panel
// says which rows still wait and why Calculate left them empty.
TEST_F(EntryBrowserPublishTest, PublishNowFollowsEveryDurationAndSaysWhatIsMissing)
{
    SetTargets(QStringLiteral("0"), QStringLiteral("0"));
    E().SetEntryRoundTo(15);
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 101, QStringLiteral("a"), 0);
    AddEntry(QStringLiteral("2024-03-05 10:00:00"), 0, QStringLiteral("no activity"), 0);
    AddEntry(QStringLiteral("2024-03-06 08:00:00"), 102, QStringLiteral("no captures that day"), 0);
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));
    ASSERT_EQ(window.Rows.size(), 3);
    tbEntryBrowserPublish &panel = *window.Publish;
    // No destination yet: never "Publish Now".
    EXPECT_TRUE(panel.btnCalculate->isEnabled());
    EXPECT_FALSE(panel.btnPublish->isEnabled());
    EXPECT_EQ(panel.lblDurations->text(), QStringLiteral("2 entries need a duration before publishing: Tue 09:00, Wed 08:00"));

    Choose(panel, QStringLiteral("Home"));
    EXPECT_FALSE(panel.btnPublish->isEnabled());
    panel.btnCalculate_Action();
    EXPECT_EQ(Stored(QStringLiteral("2024-03-05 09:00:00")), QStringLiteral("101|a|1"));
    EXPECT_EQ(Stored(QStringLiteral("2024-03-06 08:00:00")), QStringLiteral("102|no captures that day|0"));
    EXPECT_FALSE(panel.btnPublish->isEnabled());
    EXPECT_EQ(panel.lblDurations->text(),
              QStringLiteral("Needs a duration before publishing: Wed 08:00 (no capture that day to end it)"));
    // Whole inside the panel, left of its controls, for a look; in a narrow
    // window the count, with the names in the tooltip.
    EXPECT_LE(panel.lblDurations->geometry().right(), panel.Label5->geometry().left());
    EXPECT_EQ(panel.lblDurations->toolTip(),
              QStringLiteral("Needs a duration before publishing: Wed 08:00 (no capture that day to end it)"));
    const int wide = panel.width();
    panel.resize(620, panel.height());
    EXPECT_EQ(panel.lblDurations->text(), QStringLiteral("1 entry needs a duration before publishing"));
    panel.resize(wide, panel.height());
    EXPECT_EQ(panel.lblDurations->text(), panel.lblDurations->toolTip());
    EXPECT_TRUE(window.grab().save(qEnvironmentVariable("TB_SCREENSHOT_DIR", TestEnvironment::HomeFolder())
                                   + QStringLiteral("/entry-browser-durations.png")));

    QLineEdit *wednesday = window.RowForKey(QStringLiteral("2024-03-06 08:00:00"))->txtDuration;
    wednesday->setText(QStringLiteral("0:30"));
    EXPECT_TRUE(panel.btnPublish->isEnabled());
    EXPECT_TRUE(panel.lblDurations->text().isEmpty());
    // The row without an activity is still empty: Calculate stays on for it.
    EXPECT_TRUE(panel.btnCalculate->isEnabled());
    wednesday->clear();
    EXPECT_FALSE(panel.btnPublish->isEnabled());
}

// A destination that would send the week, and its token, over plain http:
// the window says so before anything goes out, once per destination.
TEST_F(EntryBrowserPublishTest, APlainHttpDestinationAsksOnceBeforeAnythingGoesOut)
{
    E().SetPublishTargets(QStringLiteral(
        R"([{"name":"Clear","tag":"EntryRecorder","settings":{"exitCode":"0","showBox":"0",)"
        R"("baseURL":"http://127.0.0.1:9/api?token=abc"}}])"));
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 101, QStringLiteral("given"), 1);
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));
    tbEntryBrowserPublish &panel = *window.Publish;
    Choose(panel, QStringLiteral("Clear"));
    ASSERT_TRUE(panel.btnPublish->isEnabled());
    const auto warnings = [this] {
        int count = 0;
        for (const DialogRecord &record : Dialogs.Records())
            if (record.title == QStringLiteral("Publish Without Encryption?"))
                ++count;
        return count;
    };

    const qsizetype mark = LogMark();
    Dialogs.PushAnswer(2);
    panel.btnPublish_Action();
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(Dialogs.Last().buttons, (QStringList{"Publish Anyway", "Cancel"}));
    EXPECT_TRUE(Dialogs.Last().explanation.contains(QStringLiteral("http://127.0.0.1:9/api")));
    EXPECT_FALSE(Dialogs.Last().explanation.contains(QStringLiteral("abc")));
    EXPECT_EQ(panel.ActiveRun(), nullptr);
    EXPECT_TRUE(LogSince(mark).filter(QStringLiteral("[Script]")).isEmpty());

    Dialogs.PushAnswer(0);
    panel.btnPublish_Action();
    EXPECT_EQ(warnings(), 2);
    WaitFor(panel.ActiveRun());
    EXPECT_FALSE(LogSince(mark).filter(QStringLiteral("[Script] entry ")).isEmpty());

    // The window chose nothing again after the run; chosen anew, no question.
    tbEntryBrowserPublish &again = *tbEntryBrowser::Existing()->Publish;
    Choose(again, QStringLiteral("Clear"));
    again.btnPublish_Action();
    EXPECT_EQ(warnings(), 2);
    WaitFor(again.ActiveRun());
}

TEST_F(EntryBrowserPublishTest, DurationsAreWorkedOutFromTheWeekAsStoredNow)
{
    E().SetEntryRoundTo(15);
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 101, QStringLiteral("a"), 0);
    AddEntry(QStringLiteral("2024-03-05 09:15:01"), 101, QStringLiteral("b"), 0);
    AddEntry(QStringLiteral("2024-03-05 10:00:00"), 101, QStringLiteral("given"), 0.25);
    AddEntry(QStringLiteral("2024-03-05 11:00:00"), 101, QStringLiteral("blank typed"), 0);
    AddEntry(QStringLiteral("2024-03-06 08:00:00"), 101, QStringLiteral("no captures that day"), 0);
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));
    ASSERT_EQ(window.Rows.size(), 5);
    window.Rows[3]->txtDuration->setText(QStringLiteral(" "));
    // Moved in its row (09:15 -> 09:40, seconds kept) ...
    window.Rows[1]->txtStartTime->setText(QStringLiteral("09:40"));
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(window.Rows[1]->txtStartTime, &out);
    // ... and one more entry from the screenshot browser, which has no row.
    AddEntry(QStringLiteral("2024-03-05 09:05:00"), 101, QStringLiteral("x"), 0);

    Choose(*window.Publish, QStringLiteral("Manage Integrations..."));
    window.Publish->btnCalculate_Action();

    const struct {
        const char *key, *stored, *shown;
    } expected[] = {
        {"2024-03-05 09:00:00", "101|a|0.25", "0.25"},           // up to the new 09:05 entry
        {"2024-03-05 09:40:01", "101|b|0.5", "0.5"},              // from its new start to 10:00
        {"2024-03-05 10:00:00", "101|given|0.25", "0.25"},
        {"2024-03-05 11:00:00", "101|blank typed|0", " "},        // a typed blank is a duration given
        {"2024-03-06 08:00:00", "101|no captures that day|0", ""},
        {"2024-03-05 09:05:00", "101|x|0", nullptr},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(Stored(QString::fromLatin1(e.key)).toStdString(), e.stored);
        if (e.shown) {
            tbEntryBrowserRow *row = window.RowForKey(QString::fromLatin1(e.key));
            ASSERT_TRUE(row);
            EXPECT_EQ(row->txtDuration->text().toStdString(), e.shown);
        }
    }
    // A row left empty keeps "Publish Now" off.
    EXPECT_TRUE(window.Publish->btnCalculate->isEnabled());
    EXPECT_FALSE(window.Publish->btnPublish->isEnabled());
}

// Another program holds the file: the first duration's save is refused, and
// the rows after it are not tried one by one, each after SQLite's wait and with
// a box of its own. The refused row keeps its duration for a later save; the
// rows left keep theirs empty, to be worked out again.
TEST_F(EntryBrowserPublishTest, DurationsStopAtTheFirstSaveALockedDatabaseRefuses)
{
    E().SetEntryRoundTo(15);
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 101, QStringLiteral("a"), 0);
    AddEntry(QStringLiteral("2024-03-05 09:30:00"), 101, QStringLiteral("b"), 0);
    AddEntry(QStringLiteral("2024-03-05 10:00:00"), 101, QStringLiteral("c"), 0);
    AddEntry(QStringLiteral("2024-03-05 11:00:00"), 101, QStringLiteral("given"), 1);
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));
    ASSERT_EQ(window.Rows.size(), 4);
    Choose(*window.Publish, QStringLiteral("Manage Integrations..."));
    DatabaseLockedElsewhere lock(E().TimeDB);
    const int before = Dialogs.Count();
    window.Publish->btnCalculate_Action();
    ASSERT_EQ(Dialogs.Count(), before + 1);
    EXPECT_TRUE(Dialogs.Last().message.contains(QStringLiteral("locked by another program")));
    EXPECT_EQ(window.Rows[0]->txtDuration->text(), QStringLiteral("0.5"));
    EXPECT_EQ(window.Rows[1]->txtDuration->text(), QString());
    EXPECT_EQ(window.Rows[2]->txtDuration->text(), QString());
    lock.Release();
    window.Publish->btnCalculate_Action();
    EXPECT_EQ(Dialogs.Count(), before + 1);
    EXPECT_EQ(Stored(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("101|b|0.5"));
    EXPECT_EQ(Stored(QStringLiteral("2024-03-05 10:00:00")), QStringLiteral("101|c|1"));
    window.close();
    QApplication::processEvents();
    EXPECT_EQ(Stored(QStringLiteral("2024-03-05 09:00:00")), QStringLiteral("101|a|0.5"));
}

// An edit left in a field (its save queued) is refused by the lock when a
// button of the panel is pressed: one box, and neither button goes on as if
// the week were stored as shown. Publishing resumes once the file is free.
TEST_F(EntryBrowserPublishTest, AQueuedSaveALockedDatabaseRefusesStopsTheButtons)
{
    SetTargets(QStringLiteral("0"), QStringLiteral("0"));
    // The next entry of the day ends the first one: its duration can be worked out.
    AddEntry(QStringLiteral("2024-12-31 10:00:00"), 101, QStringLiteral("Standup"), 0.5);
    tbEntryBrowserPublish &panel = ShowWeek();
    tbEntryBrowser &window = *tbEntryBrowser::Existing();
    Choose(panel, QStringLiteral("Office"));
    const int before = Dialogs.Count();
    {
        DatabaseLockedElsewhere lock(E().TimeDB);
        for (const bool publish : {false, true}) {
            SCOPED_TRACE(publish ? "Publish Now" : "Calculate Durations");
            window.Rows[0]->txtDuration->setText(publish ? QStringLiteral("0.75") : QString());
            QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
            QApplication::sendEvent(window.Rows[0]->txtDuration, &out);
            const int shown = Dialogs.Count();
            const qsizetype mark = LogMark();
            if (publish)
                panel.btnPublish_Action();
            else
                panel.btnCalculate_Action();
            EXPECT_EQ(Dialogs.Count(), shown + 1);
            EXPECT_TRUE(Dialogs.Last().message.contains(QStringLiteral("locked by another program")));
            EXPECT_EQ(panel.ActiveRun(), nullptr);
            // Tried once: a held edit's write begins with its transaction,
            // which the lock refuses.
            EXPECT_EQ(LogSince(mark).filter(QStringLiteral("Error: 5 - ")).size(), 1)
                << LogSince(mark).join(QLatin1Char('\n')).toStdString();
        }
    }
    EXPECT_EQ(Dialogs.Count(), before + 2);
    EXPECT_EQ(Stored(QStringLiteral("2024-12-31 09:00:00")), QStringLiteral("101|Parser|1.25"));
    const qsizetype mark = LogMark();
    panel.btnPublish_Action();
    WaitFor(panel.ActiveRun());
    EXPECT_TRUE(LogSince(mark).contains(QStringLiteral("[Script] entry 2024-12-31 09:00:00 0.75 Parser")));
    EXPECT_FALSE(Dialogs.Last().message.contains(QStringLiteral("locked")));
}

TEST_F(EntryBrowserPublishTest, TheLastEntryOfADayEndsWithItsLatestCaptureByName)
{
    // A day folder copied back from a backup: every file is created now, in
    // whatever order the copy took, long after the day itself. The captures'
    // names say when they were taken; the day folder gives the date.
    const QString day = E().ScreenshotFolder() + QStringLiteral("/2024/3/5");
    ASSERT_TRUE(QDir().mkpath(day));
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (const char *name : {"17-2-30_disp-1_pos0x0.jpg", "17-2-30_disp-2_pos16x0.jpg", "9-0-0_disp-1_pos0x0.jpg",
                             "12-15-00_disp-1_pos0x0.jpg"})
        ASSERT_TRUE(picture.save(day + QLatin1Char('/') + QString::fromLatin1(name), "JPEG"));
    // Written after every capture, but no capture: it does not end the day.
    {
        QFile notes(day + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    }
    E().SetEntryRoundTo(15);
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 101, QStringLiteral("morning"), 0);
    AddEntry(QStringLiteral("2024-03-05 16:40:00"), 102, QStringLiteral("last of the day"), 0);
    AddEntry(QStringLiteral("2024-03-06 10:00:00"), 101, QStringLiteral("no captures that day"), 0);
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));
    ASSERT_EQ(window.Rows.size(), 3);
    window.Publish->btnCalculate_Action();
    // 09:00 to 16:40 is 7 h 40 min; 16:40 to the 17:02:30 capture is 22.5
    // minutes, two steps of 15 (with the files' times it would be years).
    EXPECT_EQ(window.Rows[0]->txtDuration->text(), QStringLiteral("7.75"));
    EXPECT_EQ(window.Rows[1]->txtDuration->text(), QStringLiteral("0.5"));
    EXPECT_EQ(window.Rows[2]->txtDuration->text(), QString());
    EXPECT_EQ(Stored(QStringLiteral("2024-03-05 16:40:00")), QStringLiteral("102|last of the day|0.5"));
    EXPECT_EQ(Stored(QStringLiteral("2024-03-06 10:00:00")), QStringLiteral("101|no captures that day|0"));

    // An entry that starts after the day's latest capture has no end.
    ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries")));
    AddEntry(QStringLiteral("2024-03-05 17:10:00"), 101, QStringLiteral("after the last capture"), 0);
    window.popWeek_Change();
    ASSERT_EQ(window.Rows.size(), 1);
    window.Publish->btnCalculate_Action();
    EXPECT_EQ(window.Rows[0]->txtDuration->text(), QString());
    EXPECT_EQ(Stored(QStringLiteral("2024-03-05 17:10:00")), QStringLiteral("101|after the last capture|0"));
}

// Cancel in the progress of a long calculation stops it before the next row:
// the durations saved until then stay in the file and in their rows, the
// rows after them keep their empty duration, and the panel says so.
TEST_F(EntryBrowserPublishTest, CancellingTheCalculationKeepsWhatWasSavedAndStopsBeforeTheNextRow)
{
    E().SetEntryRoundTo(15);
    const QStringList keys { QStringLiteral("2024-03-05 09:00:00"), QStringLiteral("2024-03-05 09:30:00"),
        QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("2024-03-05 10:30:00"),
        QStringLiteral("2024-03-05 11:00:00") };
    for (const QString &key : keys)
        AddEntry(key, 101, key.right(8), 0);
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));
    ASSERT_EQ(window.Rows.size(), 5);
    int steps = 0;
    tbEntryBrowserPublish::CalculateWatcher = [&steps](QProgressDialog &progress) {
        EXPECT_EQ(progress.maximum(), 5);
        EXPECT_EQ(progress.value(), steps);
        // Before the third row: two are saved.
        if (++steps == 3)
            progress.cancel();
    };
    const ScopeGuard unwatch([] { tbEntryBrowserPublish::CalculateWatcher = nullptr; });
    window.Publish->btnCalculate_Action();
    EXPECT_EQ(steps, 3);
    for (int i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].toStdString());
        const bool saved = i < 2;
        EXPECT_EQ(Stored(keys[i]), QStringLiteral("101|") + keys[i].right(8) + (saved ? "|0.5" : "|0"));
        EXPECT_EQ(window.Rows[i]->txtDuration->text(), saved ? QStringLiteral("0.5") : QString());
        EXPECT_FALSE(window.Rows[i]->HoldsUnsavedEdit());
    }
    EXPECT_TRUE(window.Publish->btnCalculate->isEnabled());
    // No progress is left behind, and the next press goes on where it stopped.
    EXPECT_TRUE(window.findChildren<QProgressDialog *>().isEmpty());
    tbEntryBrowserPublish::CalculateWatcher = nullptr;
    window.Publish->btnCalculate_Action();
    EXPECT_EQ(Stored(keys[3]), QStringLiteral("101|10:30:00|0.5"));
    EXPECT_EQ(window.Rows[3]->txtDuration->text(), QStringLiteral("0.5"));
}

}  // namespace
