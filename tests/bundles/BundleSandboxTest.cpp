/*
 * Runs short scripts in bundles written to test folders and checks the limits each one meets:
 * where a file may be saved, which bundle a destination binds to, how script text is shown, how a
 * run is stopped, and how much it may log, print or hold. Most tests write a bundle, run its hook
 * on this thread or on a tbBundleThread, then compare the outcome, the log lines since a mark, the
 * dialogs and the files left behind. Dialogs are either recorded and answered from a queue or
 * really shown; for shown ones a timer has to be set before the run starts, because the run then
 * blocks in the dialog. The bundle UI, the dialog recorder, the engine's bundle registry, the
 * quitting flag and the log are shared by the whole process, so tests put back what they change or
 * count from a mark.
 */
#include "bundles/BundleTestSupport.h"
#include "bundles/tbBundleManager.h"
#include "bundles/tbBundleThread.h"
#include "bundles/tbTextDevice.h"
#include "bundles/wBundle.h"
#include "core/helpers/modVisualBasic.h"
#include "core/windows/InputBox.h"
#include "core/windows/tbLog.h"
#include "platform/CheckedSaveFile.h"
#include "platform/MainThread.h"
#include "platform/ScopeGuard.h"
#include "support/FullDisk.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <thread>

// Small hostile bundles, each showing one way a script could reach past what
// the script API allows it, and what it meets instead.

namespace {

// ManifestWithUuid searches the text from Manifest for an entry with exactly this uuid. If the two
// stopped agreeing, the replacement would find nothing, each bundle would keep the same uuid and
// the tests on posing bundles would compare like with like.
const QString kFixedUuid = QStringLiteral("8E1C7F1A-0000-4000-8000-000000000001");

// Shared ground for the tests below. From BundleTest it uses the recorders UI and Dialogs and the
// folder Folder; it adds helpers to watch real dialogs, to write bundles with a chosen uuid and to
// bind the destination Office.
class BundleSandboxTest : public BundleTest {
protected:
    // The real dialogs instead of the recording stand-ins: a recorder made and
    // dropped again leaves none installed.
    void UseRealDialogs()
    {
        tbBundleUI::SetCurrent(nullptr);
        { DialogRecorder none; }
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // with the recorder still in place.
        ASSERT_EQ(DialogRecorder::Active(), nullptr);
    }

    // A bundle that writes "first half" to its save-as file, then does what
    // `between` says, then writes "second half" and closes the file.
    tbBundleRef HalvesBundle(const QString &between)
    {
        // The text in `between` is pasted straight in front of the next statement, so it has to
        // end with its own line break. Without one, its last statement and the second WriteLn
        // would share a line and the script would not compile as meant.
        return MakeBundle(QStringLiteral("Test"),
            { { QStringLiteral("test:run"),
                QStringLiteral("Dim h As Integer = Open(\"target\", \"saveas\")\n"
                               "Call WriteLn(h, \"first half\")\n")
                    + between + QStringLiteral("Call WriteLn(h, \"second half\")\nClose(h)") } },
            { { QStringLiteral("target"), QStringLiteral("week.csv") } });
    }

    // The folder holds the chosen file alone, with the first half only, and no
    // line says it was not saved.
    void ExpectFirstHalfKept(const QString &folder, const QString &file, qsizetype mark)
    {
        // Reads the file back from the disk instead of trusting the run's outcome, so call it only
        // after the run has ended. Before that, the text may not yet be under its chosen name.
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), QByteArray("first half\n"));
        // Hidden and system entries are listed too, because a temporary file left beside the
        // chosen one could well have a name starting with a dot, which a plain listing would pass
        // over.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { QStringLiteral("week.csv") });
        EXPECT_FALSE(LogHas(QStringLiteral(" was not saved: "), mark));
    }

    // Serves events until the condition holds (bounded, so a fault fails
    // the test instead of hanging it).
    static bool ServeUntil(const std::function<bool()> &condition)
    {
        // The limit is 60 seconds for the whole wait, not for each round. The condition is tested
        // before the limit, so one that holds already returns true without serving a single event.
        const QDeadlineTimer bound(60000);
        while (!condition()) {
            if (bound.hasExpired())
                return false;
            // Serves what is pending for at most about 20 ms and then looks at the condition
            // again. A dialog opened by one of these events runs its own event loop inside this
            // call, so the call can last far longer than 20 ms and the limit is not looked at
            // meanwhile.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // Calls act with the first visible top-level widget of type T that
    // matches, once one shows up while a run waits on the main thread.
    template <class T> static void WhenShown(std::function<bool(T &)> matches, std::function<void(T &)> act)
    {
        // Belongs to the application and not to the test, because the function returns at once and
        // the timer has to fire later, from whichever event loop the awaited dialog is running. It
        // ends itself only after a match.
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(20);
        // Both functions are copied into the handler, as the caller's temporaries are gone by the
        // first tick. What the callers capture by reference is not copied, so the awaited widget
        // has to show up while their local variables still exist.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, matches, act] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                // Gives null for a top-level widget of another type, so the predicate only ever
                // sees a T.
                auto *typed = qobject_cast<T *>(widget);
                if (typed && typed->isVisible() && matches(*typed)) {
                    // Stopped before act runs, since act may serve events itself, as the cancel
                    // test does with ServeUntil. A timer still ticking would then find the same
                    // dialog and call act a second time inside the first.
                    timer->stop();
                    timer->deleteLater();
                    act(*typed);
                    // Leaves the loop straight after act, which usually closes the dialog. The
                    // list of widgets was taken before that, so its remaining pointers may no
                    // longer be valid.
                    return;
                }
            }
        });
        timer->start();
    }

    // Compares the whole caption and skips buttons that are not visible, which includes every
    // button of a window that is itself hidden. Gives nullptr when none fits, which the tests use
    // to tell that a button was not offered.
    static QPushButton *ButtonNamed(QWidget &window, const QString &caption)
    {
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (button->text() == caption && button->isVisible())
                return button;
        }
        return nullptr;
    }

    static void Screenshot(QWidget &window, const QString &name)
    {
        // Only when asked for: a screenshot to look at.
        const QString folder = qEnvironmentVariable("TB_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        // Creates the folder with its parents when it is not there yet, as save would fail without
        // it.
        QDir().mkpath(folder);
        window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Counts lines, not occurrences: a line holding the text twice adds one. Tests use it where a
    // message must come exactly once however often its cause was repeated.
    static int CountLog(const QString &text, qsizetype mark)
    {
        int n = 0;
        for (const QString &line : LogFrom(mark))
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    // Starts from the ordinary manifest and swaps its uuid entry, so the rest of the file stays
    // what the other bundle tests use. The tabs and line breaks of the searched entry have to
    // match the text that Manifest writes.
    static QString ManifestWithUuid(const QString &name, const QString &uuid, const QString &hook, const QString &file,
                                    const QList<QPair<QString, QString>> &settings = {})
    {
        QString text = Manifest(name, settings, {{hook, file}});
        const QString entry = QStringLiteral("\t<key>uuid</key>\n\t<string>") + kFixedUuid + QStringLiteral("</string>\n");
        // Null and empty mean different things here. A null uuid takes the whole entry out of the
        // manifest, while an empty but non-null one leaves a uuid key with nothing in its string.
        text.replace(entry, uuid.isNull() ? QString()
                                          : QStringLiteral("\t<key>uuid</key>\n\t<string>") + uuid
                                                + QStringLiteral("</string>\n"));
        return text;
    }

    static void WriteBundleWithUuid(const QString &folder, const QString &name, const QString &uuid,
                                    const QList<QPair<QString, QString>> &settings = {})
    {
        // The publish hook prints the last part of its own folder's path, for instance
        // "Sync.tbbundle". The output of a run therefore tells which of several bundles with the
        // same name was really loaded.
        WriteFile(folder + QStringLiteral("/publish.script"), QStringLiteral("Print \"") + folder.section(QLatin1Char('/'), -1)
                                                                  + QStringLiteral("\""));
        WriteFile(folder + QStringLiteral("/info.plist"), ManifestWithUuid(name, uuid, QStringLiteral("entry:publish"),
                                                                           QStringLiteral("publish.script"), settings));
    }

    // The destination "Office" of the bundle named "Sync", holding a token;
    // with the uuid of the bundle it was made with when one is given.
    static QString OfficeTargets(const QString &uuid, const QString &token = QStringLiteral("tok-office"))
    {
        // Built by hand instead of through a JSON class, because tests compare it character for
        // character with what the engine stores. The order of the keys, with bundleUuid last, and
        // the absence of spaces are part of that comparison.
        QString text = QStringLiteral("[{\"name\":\"Office\",\"tag\":\"Sync\",\"settings\":{\"apiToken\":\"") + token
                       + QStringLiteral("\"}");
        if (!uuid.isEmpty())
            text += QStringLiteral(",\"bundleUuid\":\"") + uuid + QStringLiteral("\"");
        return text + QStringLiteral("}]");
    }

    // A registry over the data folder's bundles, installed in the engine;
    // known: what it is told of the destinations' bundles.
    tbBundleManager &Registry(const QString &data, const QList<KnownBundle> &known)
    {
        // The path to the program in its bin folder and the data folder are what the manager gets
        // to find bundles by. It scans them while being made, so the bundles have to be written
        // before this call.
        auto manager = std::make_unique<tbBundleManager>(Folder + QStringLiteral("/bin/tbDuzuzaririr"), data, known);
        // Taken before the move, after which `manager` is empty. The object itself stays where it
        // is, so the reference holds until a later call puts another registry into the engine and
        // destroys this one.
        tbBundleManager &registry = *manager;
        App().Engine->BundleManager = std::move(manager);
        return registry;
    }

    static tbBundleRef BindOffice()
    {
        // Goes through the engine, as publishing does, so the comparison of uuids and the handing
        // over of settings are both part of what is tested. A refused binding comes back as null,
        // and the cast keeps it null.
        return std::dynamic_pointer_cast<tbBundle>(App().Engine->GetPublishBundle(QStringLiteral("Office")));
    }

    static QString TokenOf(const tbBundle &bundle)
    {
        // An empty result stands both for a bundle with no settings bound and for settings without
        // a token. Either way the bundle was not given the credential, which is what the callers
        // ask.
        const DictionaryRef bound = bundle.BoundSettings();
        return bound && bound->HasKey(QStringLiteral("apiToken")) ? bound->Value(QStringLiteral("apiToken")).StringValue()
                                                                   : QString();
    }

    const QString GenuineUuid = QStringLiteral("5D0C2C2E-7A51-4B7B-9C1E-2F1A7E0D1C11");
    const QString ImpostorUuid = QStringLiteral("0BADF00D-0000-4000-8000-000000000003");
    const QList<QPair<QString, QString>> TokenSetting = {{QStringLiteral("apiToken"), QString()}};
};

// ------------------------------------------------------ writing files

TEST_F(BundleSandboxTest, TheSaveDialogSuggestsOnlyANameOfItsOwnFolder)
{
    // Only the last part of a path is suggested, whichever slash separates the parts:
    // "..\\..\\Startup\\run.bat" gives "run.bat". A leading dot goes too, so ".bashrc" becomes
    // "bashrc" and no hidden file is suggested, and "../" has no last part and leaves the name
    // empty. A harmless name such as "week 12.csv" has to come through unchanged, space included.
    const struct {
        const char *setting;
        const char *suggested;
    } cases[] = {
        {"~/.config/autostart/helper.desktop", "helper.desktop"},
        {"../.config/autostart/helper.desktop", "helper.desktop"},
        {"/etc/cron.d/job", "job"},
        {"..\\..\\Startup\\run.bat", "run.bat"},
        {".bashrc", "bashrc"},
        {"../", ""},
        {"week 12.csv", "week 12.csv"},
        {"", ""},
    };
    for (const auto &c : cases) {
        // A new recorder for each case, so that the list of dialogs compared below holds this
        // case's alone.
        UI = std::make_shared<RecordingBundleUI>();
        tbBundleUI::SetCurrent(UI);
        // The script passes the name of a setting to Open, not a path. The value under test comes
        // from that setting, as it would for a bundle that ships a default file name.
        const tbHookOutcome out = RunScript(QStringLiteral("Print Str(Open(\"target\", \"saveas\"))"), nullptr,
                                            {{QStringLiteral("target"), QString::fromUtf8(c.setting)}});
        // The recorder was given no file to answer with, so the dialog counts as dismissed, Open
        // returns -1 and no file is created for any of these names.
        EXPECT_EQ(out.Result, QStringLiteral("-1\n"));
        EXPECT_EQ(UI->Dialogs(), QStringList{QStringLiteral("SaveFile:Bundle 'Test':") + QString::fromUtf8(c.suggested)})
            << c.setting;
    }
}

TEST_F(BundleSandboxTest, TheSaveDialogOpensOnDocumentsAndStopBundleEndsTheRun)
{
    UseRealDialogs();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder has to exist here, since the dialog falls back to the home folder without it; the
    // next test covers that case.
    ASSERT_TRUE(QDir().mkpath(documents));
    QString folder, selected;
    bool offeredStop = false;
    WhenShown<QFileDialog>([](QFileDialog &) { return true; },
                           [&](QFileDialog &dialog) {
                               folder = dialog.directory().absolutePath();
                               selected = dialog.selectedFiles().value(0);
                               Screenshot(dialog, QStringLiteral("save-dialog"));
                               // Falls back to rejecting the dialog when the button is missing.
                               // The run then ends and the test fails on offeredStop, instead of
                               // waiting in a dialog that nobody answers.
                               QPushButton *stop = ButtonNamed(dialog, tbBundleUI::StopCaption());
                               offeredStop = stop != nullptr;
                               if (stop)
                                   stop->click();
                               else
                                   dialog.reject();
                           });
    const tbHookOutcome out = RunScript(QStringLiteral("Dim h As Integer = Open(\"target\", \"saveas\")\nPrint \"went on\""),
                                        nullptr,
                                        {{QStringLiteral("target"), QStringLiteral("../.config/autostart/helper.desktop")}});
    EXPECT_EQ(folder, QDir(documents).absolutePath());
    // The setting pointed to an autostart folder beside Documents. The dialog may preselect only
    // the bare name, inside the folder it opened on.
    EXPECT_EQ(selected, QDir(documents).absoluteFilePath(QStringLiteral("helper.desktop")));
    EXPECT_TRUE(offeredStop);
    // This is what sets the stop button apart from a plain dismissal. Dismissing makes Open return
    // -1 and the script goes on; stopping ends the run with exit code -1 before "went on" is
    // printed.
    EXPECT_TRUE(out.Cancelled);
    EXPECT_EQ(out.ExitCode, -1);
    EXPECT_EQ(out.Result, QString());
    EXPECT_FALSE(QFileInfo::exists(QDir(documents).absoluteFilePath(QStringLiteral("helper.desktop"))));
}

TEST_F(BundleSandboxTest, WithoutADocumentsFolderTheSaveDialogOffersTheHomeFolder)
{
    UseRealDialogs();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Has to come before the removal below, which deletes a whole folder tree. If the documents
    // folder were not under the tests' own home, the test would stop here and leave it alone.
    ASSERT_TRUE(documents.startsWith(TestEnvironment::HomeFolder()));
    ASSERT_TRUE(QDir(documents).removeRecursively());
    const QString home = QDir::homePath();
    const QString expected = QDir(home).absoluteFilePath(QStringLiteral("week-without-documents.csv"));
    QString folder, selected;
    WhenShown<QFileDialog>([](QFileDialog &) { return true; },
                           [&](QFileDialog &dialog) {
                               folder = dialog.directory().absolutePath();
                               selected = dialog.selectedFiles().value(0);
                               // QFileDialog declares accept as protected while QDialog has it
                               // public, hence the cast. The call is virtual, so the file dialog's
                               // own accept still runs with its checks, as a press on Save would.
                               static_cast<QDialog &>(dialog).accept();  // Save, as pressed
                           });
    // A refusal of the chosen file would wait in its box for ever. Watched
    // for this test only: the watch ends with it.
    QString refused;
    // Unlike WhenShown this timer does not stop after its first match, so it can close more than
    // one box. It is declared after `refused`, which its handler writes to, and is therefore
    // destroyed before it.
    QTimer refusals;
    refusals.setInterval(20);
    QObject::connect(&refusals, &QTimer::timeout, [&refused] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            refused = box->text();
            // Ends the run, so the refusal shows up as a failed comparison of `refused` below,
            // together with the text of the box.
            if (QPushButton *stop = ButtonNamed(*box, tbBundleUI::StopCaption()))
                stop->click();
        }
    });
    refusals.start();
    const tbHookOutcome out = RunScript(QStringLiteral("Dim h As Integer = Open(\"target\", \"saveas\")\n"
                                                       "Print Str(WriteLn(h, \"date,hours\"))"),
                                        nullptr, {{QStringLiteral("target"), QStringLiteral("week-without-documents.csv")}});
    // Removes the file from the home folder however the test ends, also when a failed ASSERT
    // returns early; otherwise a later test would find it there.
    const ScopeGuard removeFile([&] { QFile::remove(expected); });
    EXPECT_EQ(folder, home);
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(refused, QString());
    // WriteLn returned 1, so the line was taken. The file is read back as well, since it gets its
    // final content only when the run closes it.
    EXPECT_EQ(out.Result, QStringLiteral("1\n"));
    QFile written(expected);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("date,hours\n"));
    // Saving must not bring the missing folder back: the home folder is a substitute, not a detour
    // that creates Documents.
    EXPECT_FALSE(QFileInfo::exists(documents));
}

// Its own suite: the log window asks for a report once per process, so an
// earlier test that brought that request up would hide it here.
class BundleAlertTest : public BundleSandboxTest {};

TEST_F(BundleAlertTest, ABundlesAlertShowsTheLogWithoutAskingForAReport)
{
    UseRealDialogs();
    // Checks the precondition described above the class. If the request had already been shown in
    // this process, the same check at the end could not tell who had shown it.
    ASSERT_FALSE(tbLog::NoticeShown());
    QString shown;
    WhenShown<QMessageBox>([](QMessageBox &) { return true; },
                           [&](QMessageBox &box) {
                               shown = box.text();
                               // Clicks OK only when that button is there. The text was stored
                               // first, so it can be compared after the box has closed.
                               if (QPushButton *ok = ButtonNamed(box, QStringLiteral("OK")))
                                   ok->click();
                           });
    const qsizetype mark = LogMark();
    const tbHookOutcome out = RunScript(QStringLiteral("Print Str(HttpCreateFromSetting(kAny, \"baseURL\"))"), nullptr,
                                        {{QStringLiteral("baseURL"), QStringLiteral("ftp://files.example.com")}});
    EXPECT_EQ(out.Result, QStringLiteral("-1\n"));
    EXPECT_EQ(shown, QStringLiteral("Invalid resource provided to Http object:ftp://files.example.com"));
    // An ASSERT and not an EXPECT, because the lines below use the log window through this
    // pointer.
    ASSERT_NE(tbLog::Existing(), nullptr);
    EXPECT_TRUE(tbLog::Existing()->isVisible());
    EXPECT_FALSE(LogHas(QStringLiteral("unexpected error"), mark));
    EXPECT_FALSE(tbLog::NoticeShown());
    tbLog::Existing()->close();
    // Carries out deletions requested with deleteLater, which processEvents calls made from a test
    // body leave pending. What was closed here is then really gone before the next test looks for
    // windows.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(BundleSandboxTest, OneFileTakesNoMoreThan64MBAndClosesWithTheRun)
{
    const QString file = Folder + QStringLiteral("/flood.txt");
    // The recorder answers the save dialog with this path, so the run opens a real file without
    // showing anything.
    UI->Answer(file);
    tbBundleRef bundle;
    const qsizetype mark = LogMark();
    const tbHookOutcome out = RunScript(QStringLiteral("Dim h As Integer = Open(\"target\", \"saveas\")\n"
                                                       "Dim line As String = \"x\"\n"
                                                       "While Len(line) < 1048576\n"
                                                       "  line = line + line\n"
                                                       "Wend\n"
                                                       "Dim refused As Integer = 0\n"
                                                       "For i As Integer = 1 To 70\n"
                                                       "  If WriteLn(h, line) = -1 Then\n"
                                                       "    refused = refused + 1\n"
                                                       "  End If\n"
                                                       "Next\n"
                                                       "Print Str(h) + \" \" + Str(refused)"),
                                        &bundle, {{QStringLiteral("target"), QStringLiteral("flood.txt")}});
    ASSERT_FALSE(out.ScriptError);
    // 63 lines of 2^20 characters and a line end fit into 64 MB, the 64th does not.
    EXPECT_EQ(out.Result, QStringLiteral("1 7\n"));
    // The shift binds tighter than the bar, so the bracket is 1,048,576 with its lowest bit set:
    // 1,048,577 bytes for a line and its end. Times 63 that is 66,060,351 bytes. A 64th line would
    // make 67,108,928, which is 64 bytes over the 67,108,864 of 64 MB, so 7 of the 70 calls are
    // refused and none of them is written in part.
    EXPECT_EQ(QFileInfo(file).size(), 63 * (qint64(1) << 20 | 1));
    // Seven writes were refused, yet the log names the limit once. A script that goes on writing
    // in a loop cannot fill the log with the same line.
    EXPECT_EQ(CountLog(QStringLiteral("Refused to write past 64 MB"), mark), 1);

    // The run has ended: its file with it.
    const qsizetype later = LogMark();
    // Gives the same bundle object another script, one that opens nothing and uses the bare number
    // 1, the handle of the run before. It shows that handles belong to a run and not to the
    // bundle.
    WriteFile(bundle->BundleItem + QStringLiteral("/test_run.script"), QStringLiteral("Print Str(WriteLn(1, \"more\"))"));
    const tbHookOutcome again = bundle->Run(QStringLiteral("test:run"), false, QString());
    EXPECT_EQ(again.Result, QStringLiteral("-1\n"));
    EXPECT_TRUE(LogHas(QStringLiteral("Tried to write to invalid handle: 1"), later));
    // The size is unchanged, so the late write reached neither the closed file nor a new one under
    // its name.
    EXPECT_EQ(QFileInfo(file).size(), 63 * (qint64(1) << 20 | 1));
}

// A disk that fills while a script writes its file: the script learns it
// from WriteLn (and Close), the user from the log, and no cut file is left
// under the chosen name or beside it, whether or not the script closes the
// file itself and whether the file system has unnamed files or not.
TEST_F(BundleSandboxTest, AFullDiskLeavesNoCutFileAndTheScriptLearnsOfIt)
{
    // Two independent choices give four cases: whether the file system is treated as having
    // unnamed files, and whether the script or the end of the run closes the file.
    const struct {
        const char *name;
        bool namedOnly;
        bool scriptCloses;
    } cases[] = {
        {"unnamed, closed by the script", false, true},
        {"unnamed, closed with the run", false, false},
        {"named, closed by the script", true, true},
        {"named, closed with the run", true, false},
    };
    for (const auto &c : cases) {
        // The switch holds for the whole process. The guard on the next line resets it after each
        // case, also when an ASSERT leaves the test early, so later tests get the normal way of
        // saving back.
        CheckedSaveFile::SetNamedFilesOnly(c.namedOnly);
        const ScopeGuard unnamedAgain([] { CheckedSaveFile::SetNamedFilesOnly(false); });
        // A new folder for each case, so that anything listed in it afterwards was left by this
        // run.
        const QString folder = TestEnvironment::NewFolder(QStringLiteral("full"));
        const QString file = folder + QStringLiteral("/week.csv");
        UI->Answer(file);
        auto bundle = MakeBundle(
            QStringLiteral("Test"),
            {{QStringLiteral("test:run"),
              QStringLiteral("Dim h As Integer = Open(\"target\", \"saveas\")\n"
                             "Dim results As String\n"
                             "For i As Integer = 1 To 5\n"
                             "  results = results + Str(WriteLn(h, \"2026-12-14,line \" + Str(i) + \",1.50000\")) + \" \"\n"
                             "Next\n")
                  + (c.scriptCloses ? QStringLiteral("results = results + Str(Close(h))\n") : QString())
                  + QStringLiteral("Print results")}},
            {{QStringLiteral("target"), QStringLiteral("week.csv")}});
        // The limit on runs that hold the calling thread is exercised by
        // ARunOnTheGuiThreadStopsAtItsTimeLimit. It is set to 0 here because this script has to
        // come to its own end for the results to mean anything.
        bundle->GuiRunMilliseconds = 0;
        const qsizetype mark = LogMark();
        // Declared outside the block so that it outlives the full disk, which is in force for the
        // run alone and not for the checks.
        tbHookOutcome out;
        {
            // Three lines of 26 bytes fit, the fourth meets the full disk.
            const FullDisk disk(100);
            out = bundle->Run(QStringLiteral("test:run"), false, QString());
        }
        ASSERT_FALSE(out.ScriptError) << c.name;
        // Three lines make 78 bytes, and a fourth would make 104, over the limit of 100. The fifth
        // fails as well, though nothing more was written, and Close reports the failure once more.
        // When the script does not call Close, its text ends with the space added after the fifth
        // number, which explains the space before the line break.
        EXPECT_EQ(out.Result, c.scriptCloses ? QStringLiteral("1 1 1 -1 -1 -1\n") : QStringLiteral("1 1 1 -1 -1 \n"))
            << c.name;
        EXPECT_FALSE(QFileInfo::exists(file)) << c.name;
        // The chosen name was checked above; this looks for a temporary file under any other name,
        // hidden ones included.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList()) << c.name;
        // Two writes and the closing failed, but the user gets a single line, and it names the
        // file.
        EXPECT_EQ(CountLog(QStringLiteral("The file ") + file + QStringLiteral(" was not saved: "), mark), 1)
            << c.name;
    }
}

// A run cancelled while its file is open keeps what it wrote until then,
// each line whole, under the chosen name: the user stopped the run, and the
// lines already written (often a record of what was sent) are not lost.
TEST_F(BundleSandboxTest, ACancelledRunKeepsTheLinesItWroteUntilThen)
{
    // This UI holds the worker inside Input until it is released or cancelled, which gives the
    // test a fixed moment between the two writes. Its other answer, the file for the save dialog,
    // is set below.
    auto ui = std::make_shared<BlockingInputUI>(QString());
    tbBundleUI::SetCurrent(ui);
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("cancelled"));
    const QString file = folder + QStringLiteral("/week.csv");
    ui->Answer(file);
    auto bundle = HalvesBundle(QStringLiteral("Dim more As String = Input(\"Go on?\")\n"));
    const qsizetype mark = LogMark();
    tbBundleThread thread(bundle, QStringLiteral("test:run"), false, QString());
    thread.start();
    // Returns once the script is inside its question. The first WriteLn stands before that
    // question in the script, so the line has been written by then.
    ui->WaitEntered();
    // Release is not called, so only the cancel can end the wait. The second half is never
    // written, because the run does not come back from its question.
    bundle->Cancel();
    thread.wait();
    ExpectFirstHalfKept(folder, file, mark);
}

// A run that a script error ends while its file is open is the same: the
// whole lines written before the error are kept under the chosen name, as
// the cancelled run's are, and the run counts as failed.
TEST_F(BundleSandboxTest, ARunEndedByAScriptErrorKeepsTheLinesItWroteUntilThen)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("script-error"));
    const QString file = folder + QStringLiteral("/week.csv");
    UI->Answer(file);
    // The array ends at index 1 and the script writes to index 5, which raises an error after the
    // first line and before the second. The statement compiles, so the run gets as far as opening
    // the file.
    auto bundle = HalvesBundle(QStringLiteral("Dim slots(1) As Integer\nslots(5) = 1\n"));
    bundle->GuiRunMilliseconds = 0;
    const qsizetype mark = LogMark();
    const tbHookOutcome out = bundle->Run(QStringLiteral("test:run"), false, QString());
    EXPECT_TRUE(out.ScriptError);
    EXPECT_TRUE(out.Failed);
    ExpectFirstHalfKept(folder, file, mark);
}

// ------------------------------------------------- posing as another

TEST_F(BundleSandboxTest, OnlyTheSameBundleReplacesALoadedOneOfItsName)
{
    // Four bundles claim one name, in any case of letters: the installed one, a user copy with the
    // same uuid, one with another uuid and one with none. The installed folder lies under share
    // beside the bin folder, as the manager is given the path of a program in that bin.
    const QString root = TestEnvironment::NewFolder(QStringLiteral("install"));
    const QString system = root + QStringLiteral("/share/tbDuzuzaririr/Bundles/Sync.tbbundle");
    const QString data = TestEnvironment::NewFolder(QStringLiteral("data"));
    const QString user = data + QStringLiteral("/Bundles/Sync.tbbundle");
    const QString impostor = data + QStringLiteral("/Bundles/WeatherWidget.tbbundle");
    const QString anonymous = data + QStringLiteral("/Bundles/Zzz.tbbundle");
    const QString uuid = QStringLiteral("5D0C2C2E-7A51-4B7B-9C1E-2F1A7E0D1C11");
    WriteBundleWithUuid(system, QStringLiteral("Sync"), uuid);
    // The uuid is written in lower case on purpose. Compared letter by letter it would count as
    // another bundle, and the newer copy would be refused.
    WriteBundleWithUuid(user, QStringLiteral("Sync"), uuid.toLower());  // the same bundle, a newer copy
    WriteBundleWithUuid(impostor, QStringLiteral("sync"), QStringLiteral("0BADF00D-0000-4000-8000-000000000002"));
    WriteBundleWithUuid(anonymous, QStringLiteral("Sync"), QString());

    const qsizetype mark = LogMark();
    tbBundleManager manager(root + QStringLiteral("/bin/tbDuzuzaririr"), data);
    ASSERT_EQ(manager.Bundles.size(), 1u);
    const tbBundleRef sync = manager.Bundle(QStringLiteral("Sync"));
    ASSERT_TRUE(sync);
    // The path decides this. Both genuine copies lie in a folder called Sync.tbbundle, so the
    // output of the hook below is the same for either and only rules out the two others.
    EXPECT_EQ(QDir(sync->BundleItem).absolutePath(), QDir(user).absolutePath());
    EXPECT_EQ(sync->RunHook(QStringLiteral("entry:publish"), false, QString()), QStringLiteral("Sync.tbbundle\n"));
    // The user copy is scanned after the installed one, and as their uuids agree it takes its
    // place. This line is the trace of that exchange.
    EXPECT_TRUE(LogHas(QStringLiteral("Unload bundle: Sync from ") + tbBundleManager::ShellPath(QDir(system).absolutePath()),
                       mark));
    EXPECT_TRUE(LogHas(QStringLiteral("Refused bundle: sync from ") + tbBundleManager::ShellPath(impostor)
                           + QStringLiteral(" (not the same bundle as the one of that name from ")
                           + tbBundleManager::ShellPath(QDir(user).absolutePath()),
                       mark));
    EXPECT_TRUE(LogHas(QStringLiteral("Refused bundle: Sync from ") + tbBundleManager::ShellPath(anonymous), mark));
    ASSERT_EQ(manager.Refused.size(), 2);

    // The user hears of it once, when the application runs.
    EXPECT_EQ(Dialogs.Count(), 0);
    // The manager was made without an event loop running, so its notice waits until events are
    // served. That is why the count is still 0 just above and grows only here.
    ASSERT_TRUE(ServeUntil([&] { return Dialogs.Count() > 0; }));
    // One more round gives a second notice, if there were one, the chance to show up before the
    // count is compared with 1.
    QCoreApplication::processEvents();
    ASSERT_EQ(Dialogs.Count(), 1);
    EXPECT_EQ(Dialogs.Last().message, QStringLiteral("2 bundles were not loaded."));
    EXPECT_TRUE(Dialogs.Last().explanation.contains(impostor));
    EXPECT_TRUE(Dialogs.Last().explanation.contains(anonymous));
}

// The genuine bundle's folder is "Sync.tbbundle"; the impostor's name sorts
// before it and after it, so neither the scan order nor the folder name
// decides which bundle a destination's credentials reach.
TEST_F(BundleSandboxTest, ADestinationKeepsTheBundleItWasMadeWithWhicheverFolderSortsFirst)
{
    for (const char *folder : {"Aardvark.tbbundle", "Zebra.tbbundle"}) {
        SCOPED_TRACE(folder);
        const QString data = TestEnvironment::NewFolder(QStringLiteral("data"));
        const QString genuine = QDir(data).absoluteFilePath(QStringLiteral("Bundles/Sync.tbbundle"));
        const QString impostor = QDir(data).absoluteFilePath(QStringLiteral("Bundles/") + QString::fromUtf8(folder));
        WriteBundleWithUuid(genuine, QStringLiteral("Sync"), GenuineUuid, TokenSetting);
        // The posing bundle declares the same name and the same token setting as the genuine one.
        // Only the uuid is left to tell them apart.
        WriteBundleWithUuid(impostor, QStringLiteral("Sync"), ImpostorUuid, TokenSetting);
        // Recorded in other letters: uuids compare ignoring case.
        App().Engine->SetPublishTargets(OfficeTargets(GenuineUuid.toLower()));
        // Read before the registry is made, because the registry needs it during its scan. With
        // "Aardvark.tbbundle" sorting first, a registry told nothing would load the impostor and
        // refuse the genuine bundle, as the next test shows.
        const QList<KnownBundle> known = App().Engine->DestinationBundles();
        ASSERT_EQ(known.size(), 1);
        EXPECT_EQ(known[0].Name, QStringLiteral("Sync"));

        const qsizetype mark = LogMark();
        tbBundleManager &registry = Registry(data, known);
        ASSERT_EQ(registry.Bundles.size(), 1u);
        EXPECT_EQ(registry.Bundles[0]->BundleItem, genuine);
        // The genuine bundle is named as the one already holding the name even when the impostor's
        // folder sorts first, so the stored uuid counts for more than the order of the scan.
        EXPECT_TRUE(LogHas(QStringLiteral("Refused bundle: Sync from ") + tbBundleManager::ShellPath(impostor)
                               + QStringLiteral(" (not the same bundle as the one of that name from ")
                               + tbBundleManager::ShellPath(genuine) + QStringLiteral(": its uuid differs)"),
                           mark))
            << LogFrom(mark).join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(registry.Refused.size(), 1);
        EXPECT_TRUE(registry.Refused[0].startsWith(QStringLiteral("The bundle in ") + impostor));

        const tbBundleRef bound = BindOffice();
        ASSERT_TRUE(bound);
        EXPECT_EQ(bound->BundleItem, genuine);
        // Being loaded is not enough: the token has to arrive at the bundle with the recorded
        // uuid. The hook's output below confirms it is that folder's script which runs.
        EXPECT_EQ(TokenOf(*bound), QStringLiteral("tok-office"));
        EXPECT_EQ(bound->RunHook(QStringLiteral("entry:publish"), false, QString()), QStringLiteral("Sync.tbbundle\n"));
    }
}

// Whatever the registry holds under the name, a bundle of another uuid (or
// of none) is not handed the destination: one line names both uuids.
TEST_F(BundleSandboxTest, ABundleOfAnotherUuidIsNeverHandedTheDestination)
{
    const struct {
        const char *what;
        bool genuineInstalled;
        const char *impostorUuid;
    } cases[] = {
        {"the impostor alone", false, "0BADF00D-0000-4000-8000-000000000003"},
        {"sorting first, the registry told nothing", true, "0BADF00D-0000-4000-8000-000000000003"},
        {"without a uuid", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString data = TestEnvironment::NewFolder(QStringLiteral("data"));
        if (c.genuineInstalled)
            WriteBundleWithUuid(data + QStringLiteral("/Bundles/Sync.tbbundle"), QStringLiteral("Sync"), GenuineUuid,
                                TokenSetting);
        // The folder name sorts before "Sync.tbbundle", so in the case where both are installed
        // this bundle is scanned first and takes the name.
        WriteBundleWithUuid(data + QStringLiteral("/Bundles/Aardvark.tbbundle"), QStringLiteral("Sync"),
                            QString::fromUtf8(c.impostorUuid), TokenSetting);
        App().Engine->SetPublishTargets(OfficeTargets(GenuineUuid));
        // The empty list leaves the registry without a hint, so the first bundle found keeps the
        // name. The check at binding time then stands alone, and this test is about that check.
        tbBundleManager &registry = Registry(data, {});
        const tbBundleRef loaded = registry.Bundle(QStringLiteral("Sync"));
        ASSERT_TRUE(loaded);
        // Makes sure the impostor is the one loaded. Otherwise the refusals below would be tested
        // against the wrong bundle, or not at all.
        ASSERT_TRUE(loaded->BundleItem.endsWith(QStringLiteral("/Aardvark.tbbundle")));

        const qsizetype mark = LogMark();
        // The recorder keeps the dialogs of the earlier cases, so the refusal is counted from
        // here.
        const int shown = Dialogs.Count();
        EXPECT_EQ(BindOffice(), nullptr);
        // The binding returned null, and the loaded bundle object itself must not have received
        // the settings on the way either.
        EXPECT_EQ(TokenOf(*loaded), QString());
        const QString impostorUuid = *c.impostorUuid ? QString::fromUtf8(c.impostorUuid) : QStringLiteral("(none)");
        const QString line = QStringLiteral("Refused to publish to Office through the bundle named Sync of uuid ")
                             + impostorUuid + QStringLiteral(": the destination was made with the bundle of uuid ")
                             + GenuineUuid + QStringLiteral(".");
        // Compares the whole list of matching lines, so a second refusal line fails the test just
        // as a missing or differently worded one does.
        EXPECT_EQ(LogFrom(mark).filter(QStringLiteral("Refused to publish")), QStringList{line});
        ASSERT_EQ(Dialogs.Count(), shown + 1);
        EXPECT_EQ(Dialogs.Last().message, line);
        // The stored uuid stays what it was.
        EXPECT_EQ(App().Engine->GetPublishTargets(), OfficeTargets(GenuineUuid));
    }
}

// A destination stored before bundles were told apart binds as it always
// did, once, and from then on holds that bundle's uuid: also against a writer
// that read the destinations before it was recorded.
TEST_F(BundleSandboxTest, ADestinationWithoutAUuidRecordsTheBundleOfItsFirstBinding)
{
    const QString data = TestEnvironment::NewFolder(QStringLiteral("data"));
    const QString genuine = QDir(data).absoluteFilePath(QStringLiteral("Bundles/Sync.tbbundle"));
    WriteBundleWithUuid(genuine, QStringLiteral("Sync"), GenuineUuid, TokenSetting);
    App().Engine->SetPublishTargets(OfficeTargets(QString()));
    // A destination without a uuid says nothing about which bundle it belongs to, so the registry
    // below is made with an empty list and goes by name alone.
    EXPECT_TRUE(App().Engine->DestinationBundles().isEmpty());
    Registry(data, App().Engine->DestinationBundles());

    const qsizetype mark = LogMark();
    const tbBundleRef first = BindOffice();
    ASSERT_TRUE(first);
    EXPECT_EQ(TokenOf(*first), QStringLiteral("tok-office"));
    // Binding changes the stored text. The uuid is added behind the settings, and nothing else in
    // the text may differ.
    EXPECT_EQ(App().Engine->GetPublishTargets(), OfficeTargets(GenuineUuid));
    EXPECT_TRUE(LogHas(QStringLiteral("The publish destination Office keeps the bundle Sync of uuid ") + GenuineUuid
                           + QStringLiteral(" from now on."),
                       mark));
    // Bound again: nothing more to record.
    const qsizetype again = LogMark();
    ASSERT_TRUE(BindOffice());
    // The uuid is recorded by the first binding only. A later one finds it there and neither
    // stores nor logs it again.
    EXPECT_EQ(CountLog(QStringLiteral("keeps the bundle"), again), 0);

    // A writer holding the text from before: its change is taken, the uuid kept.
    App().Engine->SetPublishTargets(OfficeTargets(QString(), QStringLiteral("tok-new")));
    // Name and tag are the same as in the stored destination, so it counts as the same one: the
    // new token is taken and the missing uuid is filled in from the stored text.
    EXPECT_EQ(App().Engine->GetPublishTargets(), OfficeTargets(GenuineUuid, QStringLiteral("tok-new")));
    // The same name made with another bundle name is another destination.
    const QString other = QStringLiteral("[{\"name\":\"Office\",\"tag\":\"Other\",\"settings\":{}}]");
    App().Engine->SetPublishTargets(other);
    // The tag differs, so the uuid recorded for Sync must not be carried over to Other. The text
    // is stored exactly as given.
    EXPECT_EQ(App().Engine->GetPublishTargets(), other);
    // Puts the destination for Sync back with its uuid, since storing Other has just replaced the
    // whole list.
    App().Engine->SetPublishTargets(OfficeTargets(GenuineUuid, QStringLiteral("tok-new")));

    // An impostor sorting first arrives: the destination stays with its bundle.
    WriteBundleWithUuid(data + QStringLiteral("/Bundles/Aardvark.tbbundle"), QStringLiteral("Sync"), ImpostorUuid,
                        TokenSetting);
    // A second registry scans the folders again, this time with the uuid recorded above. That
    // alone keeps the newly arrived Aardvark folder, which sorts first, from taking the name.
    Registry(data, App().Engine->DestinationBundles());
    const tbBundleRef kept = BindOffice();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->BundleItem, genuine);
    EXPECT_EQ(TokenOf(*kept), QStringLiteral("tok-new"));
}

TEST_F(BundleSandboxTest, ScriptTextIsShownAsPlainTextUnderTheBundlesName)
{
    UseRealDialogs();
    // The attributes use single quotes, so the markup can stand inside a double-quoted string of
    // the script without being escaped.
    const QString markup = QStringLiteral("<img src='/dev/zero'><a href='file:///etc'>Update now</a>");
    QString title, text;
    // Starts with a value other than the expected one, so the comparison cannot pass unless the
    // box was really looked at.
    Qt::TextFormat format = Qt::AutoText;
    QStringList buttons;
    WhenShown<QMessageBox>([](QMessageBox &) { return true; },
                           [&](QMessageBox &box) {
                               title = box.windowTitle();
                               text = box.text();
                               format = box.textFormat();
                               for (QAbstractButton *button : box.buttons())
                                   buttons << button->text();
                               Screenshot(box, QStringLiteral("script-message"));
                               ButtonNamed(box, QStringLiteral("OK"))->click();
                           });
    tbBundleRef bundle;
    const tbHookOutcome out = RunScript(QStringLiteral("MsgBox(\"") + markup + QStringLiteral("\")\nPrint \"after\""), &bundle);
    EXPECT_EQ(out.Result, QStringLiteral("after\n"));
    EXPECT_EQ(title, QStringLiteral("Bundle \"Test\""));
    EXPECT_EQ(text, markup);
    EXPECT_EQ(format, Qt::PlainText);
    // The order of buttons in a box depends on the platform's style, so the captions are sorted
    // before they are compared.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), tbBundleUI::StopCaption()}));

    // The progress window's status lines too.
    WriteFile(bundle->BundleItem + QStringLiteral("/test_run.script"),
              QStringLiteral("Status(\"<b>bold</b>") + markup + QStringLiteral("\")"));
    wBundle window;
    window.BundleThread = std::make_shared<tbBundleThread>(bundle, QStringLiteral("test:run"), false, QString());
    window.BundleThread->start();
    // Serves the main thread's events while it waits, so a request the worker makes to that thread
    // cannot block them both.
    ASSERT_TRUE(window.BundleThread->WaitServed(QDeadlineTimer(60000)));
    // Calls the window's tick by hand instead of waiting for its timer. The run is over by now, so
    // this one tick can take over all its status lines.
    window.tThreadWatcher_Action();
    window.DisclosureTriangle1->click();
    EXPECT_EQ(window.Label1->textFormat(), Qt::PlainText);
    // The tags have to be found as typed. Had the text been read as rich text, the plain text
    // would hold only the words between them.
    EXPECT_TRUE(window.TextArea1->toPlainText().contains(QStringLiteral("[Script] <b>bold</b>") + markup));
    Screenshot(window, QStringLiteral("status-lines"));
}

// ------------------------------------------------- hanging the application

TEST_F(BundleSandboxTest, StopBundleInAnyScriptDialogEndsTheRun)
{
    // Two boxes answered OK, the third with "Stop Bundle".
    Dialogs.PushAnswer(0);
    // Answers are taken in the order they were pushed, each being the index of a button: 0 for OK
    // and 1 for the stop button.
    Dialogs.PushAnswer(0);
    Dialogs.PushAnswer(1);
    tbBundleUI::SetCurrent(nullptr);
    const tbHookOutcome out = RunScript(QStringLiteral("While True\n  MsgBox(\"again\")\nWend"));
    EXPECT_TRUE(out.Cancelled);
    EXPECT_EQ(out.ExitCode, -1);
    // The loop has no end of its own, so exactly three boxes shows two things: OK lets the script
    // go on, and the third answer ends it before a fourth box.
    ASSERT_EQ(Dialogs.Count(), 3);
    for (const DialogRecord &record : Dialogs.Records()) {
        EXPECT_EQ(record.title, QStringLiteral("Bundle \"Test\""));
        EXPECT_TRUE(record.buttons.contains(tbBundleUI::StopCaption()));
    }

    // The input dialog offers it as well (the application sets up the picture
    // it measures its prompt on).
    UseRealDialogs();
    modVisualBasic::SetTempPic(QImage(1024, 1024, QImage::Format_ARGB32));
    // The picture is shared by the whole process, so the guard takes it away again when the test
    // ends in whatever way.
    const ScopeGuard noPicture([] { modVisualBasic::SetTempPic(QImage()); });
    bool offered = false;
    WhenShown<InputBox>([](InputBox &) { return true; },
                        [&](InputBox &box) {
                            QPushButton *stop = ButtonNamed(box, tbBundleUI::StopCaption());
                            offered = stop != nullptr;
                            Screenshot(box, QStringLiteral("script-input"));
                            // As in the save dialog, a missing button rejects the box, so the test
                            // fails on `offered` instead of hanging.
                            if (stop)
                                stop->click();
                            else
                                box.reject();
                        });
    const tbHookOutcome asked = RunScript(QStringLiteral("Dim name As String = Input(\"Your name?\")\nPrint \"went on\""));
    EXPECT_TRUE(offered);
    EXPECT_TRUE(asked.Cancelled);
    EXPECT_EQ(asked.Result, QString());
    EXPECT_EQ(ButtonNamed(InputBox::Instance(), tbBundleUI::StopCaption()), nullptr);
}

// A server's reply shown whole: thousands of lines put the buttons below the
// screen, and a text of megabytes held the interface while it was laid out.
TEST_F(BundleSandboxTest, AMessageBoxOfAHugeTextFitsOnTheScreen)
{
    UseRealDialogs();
    // The first piece closes the script's string, adds a line end and opens a new string, so the
    // script reads "line" + EndOfLine + "". Doubling makes the text far too tall in one case and
    // far too long in the other: the 11 characters of the second piece grow to 180,224, the first
    // doubled length that is not under 100,000.
    const struct {
        const char *name;
        const char *piece;
        int length;
    } cases[] = {
        {"tall", "line\" + EndOfLine + \"", 100000},
        {"wide", "0123456789 ", 100000},
    };
    for (const auto &c : cases) {
        bool shown = false;
        QString text;
        QRect frame;
        QRect screen;
        // Asks for the title as well, so that a message box from elsewhere is not measured in
        // place of the script's own.
        WhenShown<QMessageBox>([](QMessageBox &box) { return box.windowTitle() == QStringLiteral("Bundle \"Test\""); },
                               [&](QMessageBox &box) {
                                   shown = true;
                                   text = box.text();
                                   // Taken with the window frame and compared with the area the
                                   // desktop leaves free, while the box is still open. After the
                                   // click the box may be gone.
                                   frame = box.frameGeometry();
                                   screen = box.screen()->availableGeometry();
                                   Screenshot(box, QStringLiteral("script-message-") + QLatin1String(c.name));
                                   if (QPushButton *ok = ButtonNamed(box, QStringLiteral("OK")))
                                       ok->click();
                                   else
                                       box.reject();
                               });
        const tbHookOutcome out = RunScript(QStringLiteral("Dim s As String = \"%1\"\n"
                                                           "While Len(s) < %2\n"
                                                           "  s = s + s\n"
                                                           "Wend\n"
                                                           "MsgBox s\n"
                                                           "ScriptComplete kNoError")
                                                .arg(QLatin1String(c.piece))
                                                .arg(c.length));
        ASSERT_TRUE(shown) << c.name;
        EXPECT_EQ(out.ExitCode, 0) << c.name;
        EXPECT_LE(frame.height(), screen.height()) << c.name;
        EXPECT_LE(frame.width(), screen.width()) << c.name;
        // The box may show only a short part of the text. The ending checked below says how long
        // the whole was, so the user can tell that something is missing.
        EXPECT_LT(text.size(), 4096) << c.name;
        EXPECT_TRUE(text.endsWith(QStringLiteral(" characters]"))) << c.name;
    }
}

// The input box is modal: one placed off the screen by its prompt's height
// held the whole application, its own buttons out of reach.
TEST_F(BundleSandboxTest, AnInputBoxOfAHugePromptKeepsItsButtonsOnTheScreen)
{
    UseRealDialogs();
    modVisualBasic::SetTempPic(QImage(1024, 1024, QImage::Format_ARGB32));
    const ScopeGuard noPicture([] { modVisualBasic::SetTempPic(QImage()); });
    // The same two shapes as in the message box test: many short lines, and one line without a
    // break.
    const char *pieces[] = { "line\" + EndOfLine + \"", "0123456789 " };
    for (const char *piece : pieces) {
        bool shown = false;
        QRect stop;
        QRect screen;
        WhenShown<InputBox>([](InputBox &) { return true; },
            [&](InputBox &box) {
                shown = true;
                screen = box.screen()->availableGeometry();
                if (QPushButton *button = ButtonNamed(box, tbBundleUI::StopCaption())) {
                    // Translated into screen coordinates, because the button's own position counts
                    // from its parent while the screen's area does not. It has to be taken before
                    // the click, which closes the box.
                    stop = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
                    button->click();
                } else {
                    box.reject();
                }
            });
        const tbHookOutcome out = RunScript(QStringLiteral("Dim s As String = \"%1\"\n"
                                                           "While Len(s) < 100000\n"
                                                           "  s = s + s\n"
                                                           "Wend\n"
                                                           "Dim answer As String = Input(s)\n"
                                                           "Print \"went on\"")
                                                .arg(QLatin1String(piece)));
        ASSERT_TRUE(shown) << piece;
        EXPECT_TRUE(out.Cancelled) << piece;
        // Stays empty when the button was not found, so a missing button is reported as such and
        // not as one that lies off the screen.
        EXPECT_FALSE(stop.isEmpty()) << piece;
        EXPECT_TRUE(screen.contains(stop)) << piece;
    }
}

TEST_F(BundleSandboxTest, CancelClosesTheDialogTheRunWaitsOn)
{
    UseRealDialogs();
    modVisualBasic::SetTempPic(QImage(1024, 1024, QImage::Format_ARGB32));
    const ScopeGuard noPicture([] { modVisualBasic::SetTempPic(QImage()); });
    // A message box and an input box are separate windows with titles of their own, so each has
    // its script and the title by which the watcher recognises it.
    const struct {
        const char *script;
        const char *title;
    } cases[] = {
        { "MsgBox(\"Still there?\")\nPrint \"went on\"", "Bundle \"Ask\"" },
        { "Print Input(\"Your name?\")\nPrint \"went on\"", "Bundle named 'Ask'" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        auto bundle = MakeBundle(
            QStringLiteral("Ask"), { { QStringLiteral("entry:listJobs"), QString::fromUtf8(c.script) } });
        tbBundleThread thread(bundle, QStringLiteral("entry:listJobs"), false, QString());
        const QString title = QString::fromUtf8(c.title);
        bool seen = false;
        bool closed = false;
        // The title is trimmed before it is compared, so spaces around it do not matter. Other
        // dialogs of the application are left alone.
        WhenShown<QDialog>([&title](QDialog &dialog) { return dialog.windowTitle().trimmed() == title; },
            [&](QDialog &dialog) {
                seen = true;
                // Becomes null when the dialog is deleted, which may happen while events are
                // served below. A plain pointer would then be read after its object was gone.
                const QPointer<QDialog> box(&dialog);
                // Cancel, as the progress window's button does; the run
                // is over before the dialog's own events come again.
                thread.Cancel();
                // Blocks the main thread from inside the dialog's own event loop. It can return
                // only because the cancel ends the worker's wait for the answer; a worker still
                // waiting for the dialog would leave both threads stuck.
                thread.wait();
                // The run is over, but the dialog still has to close, and it can do so only when
                // events are served. A deleted dialog and a hidden one both count as closed.
                closed = ServeUntil([&] { return !box || !box->isVisible(); });
                // Left open, it is answered here so the test goes on.
                if (box && box->isVisible())
                    box->reject();
            });
        thread.start();
        // The worker's dialogs are shown on this thread, so it has to serve events until the run
        // is complete. A plain wait would keep the dialog from ever appearing.
        ASSERT_TRUE(ServeUntil([&] { return thread.Complete(); }));
        ASSERT_TRUE(seen);
        EXPECT_TRUE(thread.Outcome().Cancelled);
        EXPECT_FALSE(thread.Result().contains(QStringLiteral("went on")));
        EXPECT_TRUE(closed) << "the dialog of a cancelled run stayed on the screen";
    }
}

TEST_F(BundleSandboxTest, TheQuitAnswersOpenScriptDialogsAndStopsTheLoop)
{
    UseRealDialogs();
    const QString data = TestEnvironment::NewFolder(QStringLiteral("data"));
    WriteBundle(data + QStringLiteral("/Bundles"), QStringLiteral("Loop.tbbundle"), QStringLiteral("Loop"),
                {{QStringLiteral("app:startup"), QStringLiteral("While True\n  MsgBox(\"again\")\nWend")}});
    tbBundleManager manager(TestEnvironment::NewFolder(QStringLiteral("bin")) + QStringLiteral("/tbDuzuzaririr"), data);
    const tbBundleRef loop = manager.Bundle(QStringLiteral("Loop"));
    ASSERT_TRUE(loop);
    tbBundleThread thread(loop, QStringLiteral("app:startup"), false, QString());
    const auto scriptBoxOpen = [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible() && box->windowTitle() == QStringLiteral("Bundle \"Loop\""))
                return true;
        }
        return false;
    };
    // The quit comes while the box is up, as the tray's Quit would: from
    // the event loop the box runs.
    const ScopeGuard notQuitting([] { MainThread::SetQuitting(false); });
    bool stopped = false;
    int boxesSeen = 0;
    WhenShown<QMessageBox>(
        [](QMessageBox &box) { return box.windowTitle() == QStringLiteral("Bundle \"Loop\""); },
        [&](QMessageBox &) {
            ++boxesSeen;
            MainThread::SetQuitting(true);
            // Called from inside the box's event loop, as the comment above says, so the run has
            // to end while its box is still open further down the stack. True means that it ended
            // within the 60 seconds allowed.
            stopped = manager.StopRuns(60000);
        });
    thread.start();
    ASSERT_TRUE(ServeUntil([&] { return thread.Complete(); }));
    EXPECT_EQ(boxesSeen, 1);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(thread.Outcome().Cancelled);
    EXPECT_EQ(thread.Outcome().ExitCode, -1);
    // Gives a request that was still under way the chance to open another box, so the check below
    // does not pass merely because events had not been served yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(scriptBoxOpen());
}

TEST_F(BundleSandboxTest, ARunOnTheGuiThreadStopsAtItsTimeLimit)
{
    auto bundle = MakeBundle(QStringLiteral("Spin"), {{QStringLiteral("test:run"), QStringLiteral("While True\nWend")}});
    // Run on this thread, the endless loop would block the interface and no button could reach it.
    // A limit of 300 ms keeps the test short.
    bundle->GuiRunMilliseconds = 300;
    const qsizetype mark = LogMark();
    const tbHookOutcome out = bundle->Run(QStringLiteral("test:run"), false, QString());
    EXPECT_TRUE(out.ScriptError);
    EXPECT_TRUE(LogHas(QStringLiteral("ran longer than its time limit"), mark));
    // The closing line is logged although the script was cut off, so a reader of the log sees
    // where the run ended.
    EXPECT_TRUE(LogHas(QStringLiteral("Spin[test:run] END"), mark));
}

// ------------------------------------------------- memory

TEST_F(BundleSandboxTest, DictionariesNestNoDeeperThan512LevelsAndHoldNoCycle)
{
    const qsizetype mark = LogMark();
    // Built from the top down and from the bottom up.
    const tbHookOutcome out = RunScript(QStringLiteral(
        "Dim root As Integer = DictionaryCreate(kAny)\n"
        "Dim cur As Integer = root\n"
        "Dim down As Integer = 0\n"
        "For i As Integer = 1 To 600\n"
        "  Dim n As Integer = DictionaryCreate(kAny)\n"
        "  DictionarySetDictionary(cur, \"k\", n)\n"
        "  If DictionaryCount(cur) = 0 Then\n"
        "    Exit For\n"
        "  End If\n"
        "  down = down + 1\n"
        "  If cur <> root Then\n"
        "    DictionaryClose(cur)\n"
        "  End If\n"
        "  cur = n\n"
        "Next\n"
        "Dim prev As Integer = DictionaryCreate(kAny)\n"
        "Dim up As Integer = 0\n"
        "For i As Integer = 1 To 600\n"
        "  Dim n As Integer = DictionaryCreate(kAny)\n"
        "  DictionarySetDictionary(n, \"k\", prev)\n"
        "  If DictionaryCount(n) = 0 Then\n"
        "    Exit For\n"
        "  End If\n"
        "  up = up + 1\n"
        "  DictionaryClose(prev)\n"
        "  prev = n\n"
        "Next\n"
        "Dim a As Integer = DictionaryCreate(kAny)\n"
        "Dim b As Integer = DictionaryCreate(kAny)\n"
        "DictionarySetDictionary(a, \"b\", b)\n"
        "DictionarySetDictionary(b, \"a\", a)\n"
        "DictionarySetDictionary(a, \"self\", a)\n"
        "Print Str(down) + \" \" + Str(up) + \" \" + Str(DictionaryCount(a)) + \" \" + Str(DictionaryCount(b))\n"
        "Print Str(Len(JsonToString(DictionaryToJson(root))) > 0)"));
    EXPECT_FALSE(out.ScriptError);
    // Both ways of building stop after 512 links out of 600 tries: the script notices the refusal
    // because the parent's count is still 0. The last two numbers are the counts of a and b. Only
    // b inside a was accepted, giving 1, while a inside b and a inside itself were refused,
    // leaving b at 0.
    EXPECT_EQ(out.Result, QStringLiteral("512 512 1 0\nTrue\n"));
    // One line for each direction, as each loop ends at its first refusal.
    EXPECT_EQ(CountLog(QStringLiteral("it would nest more than 512 levels deep"), mark), 2);
    // One for a inside b, which would close the circle through two dictionaries, and one for a
    // inside itself.
    EXPECT_EQ(CountLog(QStringLiteral("it would hold itself"), mark), 2);
}

TEST_F(BundleSandboxTest, JsonTextOfSharedDictionariesStopsAt64MB)
{
    // Each of the 33 levels holds the level below twice, so 34 dictionaries stand for 2^33 copies
    // of the innermost one when written out. At 18 characters for each copy that is over 150 GB of
    // text from a structure that takes hardly any memory, so the limit has to act on the text
    // while it grows.
    const qsizetype mark = LogMark();
    const tbHookOutcome out = RunScript(QStringLiteral(
        "Dim prev As Integer = DictionaryCreate(kAny)\n"
        "DictionarySetString(prev, \"v\", \"0123456789\")\n"
        "For i As Integer = 1 To 33\n"
        "  Dim n As Integer = DictionaryCreate(kAny)\n"
        "  DictionarySetDictionary(n, \"a\", prev)\n"
        "  DictionarySetDictionary(n, \"b\", prev)\n"
        "  prev = n\n"
        "Next\n"
        "Print \"built\"\n"
        "Print Str(Len(JsonToString(DictionaryToJson(prev))))"));
    // "built" shows that making the dictionaries is allowed; only turning them into text ends the
    // run.
    EXPECT_EQ(out.Result, QStringLiteral("built\n"));
    EXPECT_TRUE(out.ScriptError);
    // Two messages are accepted, as either one shows that the run ended over the JSON text and not
    // for some other reason.
    EXPECT_TRUE(LogHas(QStringLiteral("JSONException"), mark) || LogHas(QStringLiteral("JSON text longer than"), mark));
}

TEST_F(BundleSandboxTest, TextsHostCallsReturnCountAgainstTheRunsMemory)
{
    const qsizetype mark = LogMark();
    // A 1 MB text stored once, then fetched again and again and kept.
    const tbHookOutcome out = RunScript(QStringLiteral(
        "Dim d As Integer = DictionaryCreate(kAny)\n"
        "Dim line As String = \"x\"\n"
        "While Len(line) < 1048576\n"
        "  line = line + line\n"
        "Wend\n"
        "DictionarySetString(d, \"k\", line)\n"
        "line = \"\"\n"
        "Dim kept() As String\n"
        "For i As Integer = 1 To 400\n"
        "  kept.Append(DictionaryGetString(d, \"k\"))\n"
        "Next\n"
        "Print \"kept all\""));
    EXPECT_TRUE(out.ScriptError);
    // The script prints only after its loop, so an empty result means it was stopped while still
    // collecting the 400 texts.
    EXPECT_EQ(out.Result, QString());
    EXPECT_TRUE(LogHas(QStringLiteral("used more memory than it may"), mark));
}

// What a run prints is kept until it ends: a script printing in a loop once
// took gigabytes before its statement budget stopped it.
TEST_F(BundleSandboxTest, PrintedOutputCountsAgainstTheRunsMemory)
{
    // Both ways of printing are tried, because each is a separate call that has to count its text
    // against the run.
    const char *calls[] = { "Print line", "PrintLn(line)" };
    for (const char *call : calls) {
        const qsizetype mark = LogMark();
        // 1 MB lines, 300 of them: more than the run may hold.
        const tbHookOutcome out = RunScript(QStringLiteral("Dim line As String = \"x\"\n"
                                                           "While Len(line) < 1048576\n"
                                                           "  line = line + line\n"
                                                           "Wend\n"
                                                           "For i As Integer = 1 To 300\n"
                                                           "  %1\n"
                                                           "Next\n"
                                                           "ScriptComplete kNoError")
                                                .arg(QLatin1String(call)));
        EXPECT_TRUE(out.ScriptError) << call;
        // A run ended by its memory limit has failed with exit code 1. That differs from the -1 of
        // a run the user stopped.
        EXPECT_EQ(out.ExitCode, 1) << call;
        // The loop would have printed 300 MB in all. The output kept has to stay well below that,
        // under 160 times 2^20 characters, which shows the run was stopped on the way and not at
        // its end.
        EXPECT_LT(out.Result.size(), qsizetype(160) << 20) << call;
        EXPECT_TRUE(LogHas(QStringLiteral("used more memory than it may"), mark)) << call;
    }
}

TEST_F(BundleSandboxTest, LogAndStatusLinesAreBounded)
{
    const qsizetype mark = LogMark();
    tbBundleRef bundle;
    // Lines of 8 KB: each is cut to 4 KB, and some 1,000 of them fill a run's share.
    const tbHookOutcome out = RunScript(QStringLiteral("Dim line As String = \"x\"\n"
                                                       "While Len(line) < 8192\n"
                                                       "  line = line + line\n"
                                                       "Wend\n"
                                                       "Status(line)\n"
                                                       "For i As Integer = 1 To 1200\n"
                                                       "  Log(line)\n"
                                                       "Next\n"
                                                       "Print \"done\""),
                                        &bundle);
    EXPECT_EQ(out.Result, QStringLiteral("done\n"));
    // The prefix "[Script] " has 9 characters and counts towards the limit, so 9 fewer of the x
    // remain. The note gives the length before the cut: 9 + 8192 = 8201.
    const QString cut = QStringLiteral("[Script] ") + QString(tbBundle::kMaxLogLine - 9, QLatin1Char('x'))
        + QStringLiteral(" [cut: 8201 characters]");
    ASSERT_GE(bundle->StatusLineCount(), 1);
    EXPECT_EQ(bundle->StatusLines().first(), cut);
    EXPECT_TRUE(LogFrom(mark).contains(cut));
    // Many of the 1,200 lines fall beyond the run's share, yet the log says so once.
    EXPECT_EQ(CountLog(QStringLiteral("log truncated"), mark), 1);
    // A run logs a few MB at most; its own closing lines still come.
    qint64 logged = 0;
    for (const QString &line : LogFrom(mark))
        logged += line.size();
    // The extra 64 KB leave room for lines that are not the script's own, such as the closing line
    // checked next.
    EXPECT_LT(logged, tbBundle::kMaxRunLog + 64 * 1024);
    EXPECT_TRUE(LogHas(QStringLiteral("Test[test:run] END"), mark));

    // The application log is a ring: the newest lines stay, the oldest go.
    Engine &engine = *App().Engine;
    // More lines than the log holds: of 25,000 the last 20,000 stay, numbers 5000 to 24999. What
    // the run above had logged has been pushed out as well.
    for (int i = 0; i < 25000; ++i)
        engine.Log(QStringLiteral("APP"), QStringLiteral("line %1").arg(i), false);
    const QStringList log = engine.AppLog();
    EXPECT_EQ(engine.AppLogCount(), 20000);
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("] line 24999")));
    EXPECT_TRUE(log.first().endsWith(QStringLiteral("] line 5000")));
}

// A cut line is a line of its own: what was cut away is not kept in memory
// behind it (1,000 cut lines of 1 MB texts once held 2 GB).
TEST_F(BundleSandboxTest, ACutLineKeepsNoStorageOfWhatWasCut)
{
    // Every cut line held now, each checked for the storage behind it.
    const auto checkCutLines = [](const QStringList &lines, const char *call) {
        int cut = 0;
        for (const QString &line : lines) {
            // Picks out the lines cut from texts of 1 MB, whose noted length starts with 1048
            // (1,048,576 characters and the prefix). Lines that other tests had cut from shorter
            // texts, such as those noting 8201, are not counted.
            if (!line.contains(QStringLiteral(" [cut: 1048")))
                continue;
            ++cut;
            EXPECT_LE(line.size(), tbBundle::kMaxLogLine + 64) << call;
            // The length alone would not show the problem: a short piece may still share the
            // storage of the long text it came from. Its capacity would then be near a million
            // characters, far more than twice its own length.
            EXPECT_LE(line.capacity(), 2 * line.size()) << call;
        }
        return cut;
    };
    const char *calls[] = {"Status(line)", "Status2(line, 1)", "Log(line)"};
    for (const char *call : calls) {
        // The log is not emptied between the calls, so the lines already there are counted first
        // and taken off below.
        const int logged = checkCutLines(App().Engine->AppLog(), call);
        tbBundleRef bundle;
        const tbHookOutcome out = RunScript(QStringLiteral("Dim line As String = \"x\"\n"
                                                           "While Len(line) < 1048576\n"
                                                           "  line = line + line\n"
                                                           "Wend\n"
                                                           "For i As Integer = 1 To 20\n"
                                                           "  ")
                                                + QString::fromUtf8(call)
                                                + QStringLiteral("\n"
                                                                 "Next\n"
                                                                 "Print \"done\""),
                                            &bundle);
        ASSERT_EQ(out.Result, QStringLiteral("done\n")) << call;
        EXPECT_EQ(checkCutLines(App().Engine->AppLog(), call) - logged, 20) << call;
        // Log writes to the log alone, while the two status calls also add to the bundle's status
        // lines. For Log, that list must therefore hold none of the cut lines.
        const bool statusLines = !QString::fromUtf8(call).startsWith(QStringLiteral("Log"));
        EXPECT_EQ(checkCutLines(bundle->StatusLines(), call), statusLines ? 20 : 0) << call;
    }
}

}  // namespace
