// Quitting with Reports windows open: the save question can stop the quit,
// the end of the session asks nothing and keeps a changed report, and a quit
// that comes while a dialog of the window is up never deletes the window
// under the dialog's loop.
#include "core/EngineTestHelper.h"
#include "core/app/SessionEndWatcher.h"
#include "platform/DialogRecorder.h"
#include "platform/JSONItem.h"
#include "platform/MainThread.h"
#include "platform/MessageDialog.h"
#include "reports/designer/controller/DesignerCC.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/model/PreferencesModule.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>

namespace {

class ReportsQuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestHelper::Start();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
    }
    void TearDown() override
    {
        App().ReleaseClosedWindows();
        QList<QPointer<tbReports>> windows;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<tbReports *>(widget))
                windows << window;
        for (const QPointer<tbReports> &window : windows)
            delete window.data();
        // A quit ends every loop from then on; a loop run to its end lets the
        // next ones run again.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        MainThread::SetQuitting(false);
        tbReports::SetOpeningDoc(false);
        PreferencesModule::Reset();
        EngineTestHelper::Stop();
    }

    static tbReports *OpenChanged()
    {
        auto *window = new tbReports();
        window->show();
        window->SetContentsChanged(true);
        return window;
    }

    static QStringList RecoveryCopies()
    {
        return QDir(tbReports::RecoveryFolder()).entryList({QStringLiteral("*.zadaru_report")}, QDir::Files);
    }
};

TEST_F(ReportsQuitTest, CancelInTheSaveQuestionStopsTheQuitAndClosesNothing)
{
    QPointer<tbReports> unchanged = new tbReports();
    unchanged->show();
    QPointer<tbReports> changed = OpenChanged();
    DialogRecorder recorder;
    recorder.PushAnswer(1);  // "Quit"
    recorder.PushAnswer(2);  // Cancel in the save question
    EXPECT_FALSE(App().Quit(0));
    ASSERT_EQ(recorder.Count(), 2);
    EXPECT_EQ(recorder.Records()[1].message, QStringLiteral("Do you want to save changes to Untitled before closing?"));
    ASSERT_TRUE(unchanged && changed);
    EXPECT_TRUE(unchanged->isVisible());
    EXPECT_TRUE(changed->isVisible());
    EXPECT_TRUE(changed->ContentsChanged());
    EXPECT_FALSE(MainThread::Quitting());
    EXPECT_TRUE(EngineTestHelper::Messages(*App().Engine)
                    .contains(QStringLiteral("A window kept the application from quitting")));

    // The window that agreed first asks again at its own close.
    recorder.PushAnswer(2);
    changed->close();
    EXPECT_TRUE(changed->isVisible());

    // "Don't Save": the quit goes ahead; the windows close, and are deleted
    // only once no loop runs under them.
    recorder.PushAnswer(1);
    recorder.PushAnswer(1);
    EXPECT_TRUE(App().Quit(0));
    EXPECT_EQ(recorder.Count(), 5);
    ASSERT_TRUE(unchanged && changed);
    EXPECT_FALSE(unchanged->isVisible());
    EXPECT_FALSE(changed->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(changed);
    App().ReleaseClosedWindows();
    EXPECT_FALSE(unchanged);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(RecoveryCopies().isEmpty());
}

TEST_F(ReportsQuitTest, AScriptsUnknownStyleShowsNoBoxAtTheSessionsEndAndTheCopyKeepsTheScript)
{
    // Saving tells of the unknown style in a box; with nobody there to
    // answer it, such a box held the ending up for as long as it stayed.
    QPointer<tbReports> changed = OpenChanged();
    const QString script = QStringLiteral("SC_SetStyle(\"total\", \"NoSuchStyle\")");
    DEZ_PrintKit::PrintBandRef scripted;
    for (const auto &band : changed->ctlDesigner()->Bands())
        if (band && !scripted)
            scripted = band;
    ASSERT_TRUE(scripted);
    scripted->SetScript(script);
    DialogRecorder recorder;
    App().SessionEnding(QStringLiteral("SIGTERM"));
    EXPECT_TRUE(App().Quit(0));
    EXPECT_EQ(recorder.Count(), 0);
    App().ReleaseClosedWindows();
    EXPECT_FALSE(changed);
    const QStringList copies = RecoveryCopies();
    ASSERT_EQ(copies.size(), 1);
    QFile file(QDir(tbReports::RecoveryFolder()).filePath(copies.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const JSONItemRef definition = JSONItem::Parse(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(definition);
    const JSONItemRef bands = definition->Child(QStringLiteral("Bands"));
    ASSERT_TRUE(bands && bands->Count() > 0);
    EXPECT_EQ(bands->ChildAt(0)->Lookup(QStringLiteral("script"), QString()).StringValue(), script);
    App().Engine->SystemShuttingDown = false;
}

TEST_F(ReportsQuitTest, TheSessionsEndAsksNothingAndKeepsAChangedReportForTheNextWindow)
{
    QPointer<tbReports> changed = OpenChanged();
    QPointer<tbReports> unchanged = new tbReports();
    unchanged->show();
    DialogRecorder recorder;
    App().SessionEnding(QStringLiteral("SIGTERM"));
    EXPECT_TRUE(App().Quit(0));
    EXPECT_EQ(recorder.Count(), 0);
    ASSERT_TRUE(changed);
    EXPECT_FALSE(changed->isVisible());
    App().ReleaseClosedWindows();
    EXPECT_FALSE(changed);

    // One copy, of the changed window only, that reads as a report.
    const QStringList copies = RecoveryCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.first(), QStringLiteral("Untitled.zadaru_report"));
    EXPECT_TRUE(tbReports::RecoveryFolder().startsWith(App().Engine->DataFolder() + QLatin1Char('/')));
    QFile file(QDir(tbReports::RecoveryFolder()).filePath(copies.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const JSONItemRef definition = JSONItem::Parse(QString::fromUtf8(file.readAll()));
    file.close();
    ASSERT_TRUE(definition);
    EXPECT_TRUE(definition->HasKey(QStringLiteral("Bands")));
    EXPECT_TRUE(definition->HasKey(QStringLiteral("Connection")));

    // The next session: each new window offers the copy until it is opened
    // or deleted.
    App().Engine->SystemShuttingDown = false;
    MainThread::SetQuitting(false);
    struct Case {
        const char *what;
        int button;
        bool kept;
        bool opened;
    } const cases[] = {{"Not Now", 2, true, false}, {"Open", 0, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = recorder.Count();
        recorder.PushAnswer(c.button);
        QPointer<tbReports> next = new tbReports();
        next->show();
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return recorder.Count() > before; }));
        EXPECT_EQ(recorder.Last().buttons, (QStringList{"Open", "Delete", "Not Now"}));
        EXPECT_TRUE(recorder.Last().message.contains(QStringLiteral("\"Untitled\"")));
        EXPECT_EQ(RecoveryCopies().size(), c.kept ? 1 : 0);
        EXPECT_EQ(next->ContentsChanged(), c.opened);
        if (c.opened) {
            EXPECT_TRUE(next->ctlDesigner()->oDBWrapper);
        }
        next->SetContentsChanged(false);
        delete next.data();
    }
    // Nothing left to offer.
    const int before = recorder.Count();
    auto *last = new tbReports();
    last->show();
    TestEnvironment::ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(recorder.Count(), before);
}

// A kept copy that cannot be read is a failure, told as the other failures
// are: with the error icon, and the copy stays for another try.
TEST_F(ReportsQuitTest, ACopyThatCannotBeReadIsToldAsAnError)
{
    // Write-only for everyone, root included: opening it to read fails.
    const QString unreadable = QStringLiteral("/proc/sys/vm/drop_caches");
    QFile probe(unreadable);
    if (!QFileInfo(unreadable).isFile() || probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no file here that refuses to be read";
    ASSERT_TRUE(QDir().mkpath(tbReports::RecoveryFolder()));
    ASSERT_TRUE(QFile::link(
        unreadable, QDir(tbReports::RecoveryFolder()).filePath(QStringLiteral("Kept.zadaru_report"))));

    DialogRecorder recorder;
    recorder.PushAnswer(0);  // "Open"
    QPointer<tbReports> window = new tbReports();
    window->show();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return recorder.Count() >= 2; }));
    EXPECT_EQ(recorder.Last().message, QStringLiteral("The copy could not be read."));
    EXPECT_EQ(recorder.Last().icon, int(MessageDialog::IconType::Stop));
    EXPECT_FALSE(window->ContentsChanged());
    EXPECT_EQ(RecoveryCopies().size(), 1);
    delete window.data();
}

// The session ends while the save question of a changed report is up, with
// real boxes on screen and nobody to answer them.
struct SaveQuestionCase {
    const char *name;
    // How the question came up: the window's close box, or Quit (its own
    // question answered "Quit", as the user would).
    bool byQuit;
    // Delivers the end of the session.
    std::function<void(SessionEndWatcher &)> end;
};

void PrintTo(const SaveQuestionCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReportsSessionEndInSaveQuestionTest : public ReportsQuitTest,
                                            public ::testing::WithParamInterface<SaveQuestionCase> {};

TEST_P(ReportsSessionEndInSaveQuestionTest, TheQuestionGoesTheReportIsKeptOnceAndTheApplicationEnds)
{
    const SaveQuestionCase &c = GetParam();
    SessionEndWatcher watcher;
    ASSERT_TRUE(watcher.SignalsInstalled());
    QPointer<tbReports> window = OpenChanged();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return window->isVisible(); }));

    QStringList questions;
    QPointer<QMessageBox> saveQuestion;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || (!questions.isEmpty() && questions.last() == box->text()))
            return;
        questions << box->text();
        if (box->text() == QStringLiteral("Are you sure you want to quit?")) {
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QStringLiteral("Quit"))
                    button->click();
            return;
        }
        if (box->text().startsWith(QStringLiteral("Do you want to save changes"))) {
            watch.stop();
            saveQuestion = box;
            c.end(watcher);
        }
    });
    watch.start();
    if (c.byQuit)
        App().Quit(0);
    else
        window->close();
    watch.stop();

    const QString save = QStringLiteral("Do you want to save changes to Untitled before closing?");
    ASSERT_TRUE(questions.contains(save)) << questions.join(QLatin1Char('|')).toStdString();
    // Asked once, and taken down without an answer.
    EXPECT_EQ(questions.count(save), 1);
    EXPECT_FALSE(saveQuestion);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(App().Engine->SystemShuttingDown.load());
    // The application closed and its loop ends: a loop started now returns
    // at once instead of running the event posted to it.
    EXPECT_TRUE(MainThread::Quitting());
    {
        QObject context;
        QEventLoop probe;
        QTimer::singleShot(0, &context, [&probe] { probe.exit(1); });
        EXPECT_EQ(probe.exec(), -1);
    }
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    // One copy of the changed report, however many ways the close came.
    EXPECT_EQ(RecoveryCopies().join(QLatin1Char('|')).toStdString(), "Untitled.zadaru_report");
    App().ReleaseClosedWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

const SaveQuestionCase kSaveQuestionEnds[] = {
    {"CloseBoxThenSIGTERM", false, [](SessionEndWatcher &) { ::raise(SIGTERM); }},
    {"CloseBoxThenSIGHUP", false, [](SessionEndWatcher &) { ::raise(SIGHUP); }},
    {"CloseBoxThenSessionManager", false, [](SessionEndWatcher &w) { w.CommitDataRequested(); }},
    {"QuitThenSIGTERM", true, [](SessionEndWatcher &) { ::raise(SIGTERM); }},
    {"QuitThenSessionManager", true, [](SessionEndWatcher &w) { w.CommitDataRequested(); }},
    // logind announces the power-off; the session's SIGTERM follows.
    {"QuitThenLogindShutdown", true,
     [](SessionEndWatcher &w) {
         ASSERT_TRUE(QMetaObject::invokeMethod(&w, "PrepareForShutdown", Q_ARG(bool, true)));
         ::raise(SIGTERM);
     }},
};

INSTANTIATE_TEST_SUITE_P(EachEnd, ReportsSessionEndInSaveQuestionTest, ::testing::ValuesIn(kSaveQuestionEnds),
                         [](const ::testing::TestParamInfo<SaveQuestionCase> &info) {
                             return std::string(info.param.name);
                         });

// Every designer dialog that a Reports window runs in a loop of its own,
// with the end of the session coming while it is up.
struct DialogCase {
    const char *name;
    std::function<void(tbReports &)> open;
};

class ReportsQuitInDialogTest : public ReportsQuitTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(ReportsQuitInDialogTest, SIGTERMEndsTheDialogFirstAndDeletesTheWindowOnlyAfterItsLoop)
{
    SessionEndWatcher watcher;
    ASSERT_TRUE(watcher.SignalsInstalled());
    QPointer<tbReports> window = new tbReports();
    window->show();
    window->SetContentsChanged(true);
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return window->isVisible(); }));

    // Once the dialog is up, the session ends (as logout's SIGTERM does).
    QString dialogClass;
    QPointer<QWidget> dialog;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        watch.stop();
        dialog = modal;
        dialogClass = QString::fromLatin1(modal->metaObject()->className());
        ::raise(SIGTERM);
    });
    watch.start();
    GetParam().open(*window);
    watch.stop();

    ASSERT_FALSE(dialogClass.isEmpty()) << GetParam().name << ": no dialog came up";
    // Ended (a dialog on the stack is gone with its command's code).
    EXPECT_FALSE(dialog && dialog->isVisible()) << dialogClass.toStdString();
    // The window is closed, not deleted, while the command's code runs on.
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(App().Engine->SystemShuttingDown.load());
    EXPECT_EQ(RecoveryCopies().size(), 1);
    App().ReleaseClosedWindows();
    EXPECT_FALSE(window);
}

const DialogCase kDialogs[] = {
    {"PageSetup", [](tbReports &w) { w.DispatchMenu(QStringLiteral("FilePageSetup")); }},
    {"Margins", [](tbReports &w) { w.HandleChangeMargins(); }},
    {"Bands", [](tbReports &w) { w.DispatchMenu(QStringLiteral("ReportBands")); }},
    {"Relations", [](tbReports &w) { w.DispatchMenu(QStringLiteral("ReportRelations")); }},
    {"FilterData", [](tbReports &w) { w.DispatchMenu(QStringLiteral("ReportFilterData")); }},
    {"Constants", [](tbReports &w) { w.DispatchMenu(QStringLiteral("ReportConstants_Editor")); }},
    {"Styles", [](tbReports &w) { w.HandleStyles(); }},
    {"Preferences", [](tbReports &w) { w.DispatchMenu(QStringLiteral("ToolsPreferences")); }},
    {"Open", [](tbReports &w) { w.DispatchMenu(QStringLiteral("FileOpen")); }},
    {"SaveAs", [](tbReports &w) { w.DispatchMenu(QStringLiteral("FileSaveAs")); }},
    {"Connect", [](tbReports &w) { w.DispatchMenu(QStringLiteral("FileConnect")); }},
};

INSTANTIATE_TEST_SUITE_P(EachDialog, ReportsQuitInDialogTest, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase> &info) { return std::string(info.param.name); });

}  // namespace
