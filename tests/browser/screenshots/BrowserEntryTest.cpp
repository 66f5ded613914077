#include "BrowserFixture.h"
#include "browser/QtPrinters.h"
#include "browser/entries/tbEntryBrowser.h"
#include "browser/entries/tbEntryBrowserRow.h"
#include "core/AfterQuit.h"
#include "core/DatabaseLockedElsewhere.h"
#include "core/LockHeldUntilFileHolds.h"
#include "core/SqliteFileReader.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/services/CoreServices.h"

#include "browser/shared/DurationText.h"
#include "browser/timeline/tbTimelineSlider.h"
#include "core/data/HeldEditsJournal.h"
#include "core/data/TimeEntries.h"
#include "platform/DialogRecorder.h"
#include "platform/SQLiteDatabase.h"
#include "platform/ScopeGuard.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <utility>

// Qt gives the focus on a click only to a press that came from the window
// system; this marks a test's event so (as the entry browser's tests do).
class QSpontaneKeyEvent {
public:
    static void setSpontaneous(QEvent *event) { event->setSpontaneous(); }
};

namespace {

class BrowserEntryTest : public BrowserFixture {
protected:
    // A day of three captures, the first two with an entry ("Standup",
    // "Review"), shown from its first.
    tbBrowser &OpenOnStandupAndReview()
    {
        WriteDay(2024, 3, 5, 9, 30, 3, 20);
        App().Engine->TimeEntries->SetEntry(
            QStringLiteral("2024-03-05 09:30:00"), 101, QStringLiteral("Standup"), 0.25);
        App().Engine->TimeEntries->SetEntry(
            QStringLiteral("2024-03-05 09:30:20"), 102, QStringLiteral("Review"), 0.5);
        return Open();
    }
    static bool FieldsOpen(const tbBrowser &b)
    {
        return b.txtEntry->isEnabled() && b.txtDuration->isEnabled() && b.popActivity->isEnabled();
    }
};

// A click as the window system delivers it: the press gives the focus.
void ClickAsTheWindowSystemDoes(QWidget *field, const QPoint &at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, field->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&press);
    qApp->notify(field, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, field->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&release);
    qApp->notify(field, &release);
}

TEST_F(BrowserEntryTest, TypedEntryIsSavedUnderTheCaptureAndShownAgain)
{
    WriteDay(2024, 3, 5, 9, 30, 3, 20);
    tbBrowser &b = Open();
    ASSERT_EQ(b.popActivity->count(), 4);
    EXPECT_EQ(b.popActivity->itemText(3), QStringLiteral("Manage Activities..."));
    b.popActivity->setCurrentIndex(1);
    b.popActivity_Change();
    b.txtEntry->setText(QStringLiteral("  Planning "));
    b.txtDuration->setText(QStringLiteral("01:30"));
    // The slider takes no focus: the step itself keeps what was typed.
    b.TimelineSlider->SetValue(b.TimelineSlider->Value());
    b.GoNext();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("102|  Planning |1.5"));
    EXPECT_TRUE(b.txtEntry->text().isEmpty());
    EXPECT_EQ(b.popActivity->currentIndex(), -1);
    b.GoPrev();
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("  Planning "));
    EXPECT_EQ(b.txtDuration->text(), QStringLiteral("01:30"));
    EXPECT_EQ(b.popActivity->currentIndex(), 1);
    EXPECT_EQ(EntryCount(), 1);
}

// The window opens on the capture the user has just lived, and says its time
// beside the timeline as the user steps.
TEST_F(BrowserEntryTest, OpensOnTheLatestCaptureWithItsTimeBesideTheSlider)
{
    WriteDay(2024, 3, 5, 9, 30, 3, 20);
    tbBrowser &b = OpenAsIs();
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 09:30:40"));
    EXPECT_EQ(b.ImageIndex, 3);
    EXPECT_EQ(b.TimelineSlider->Value(), b.Images->back().Minute());
    EXPECT_EQ(b.lblTime->text(), QStringLiteral("09:30:40"));
    EXPECT_EQ(b.lblTime->parentWidget(), b.TimelineSlider->parentWidget());
    b.GoPrev();
    EXPECT_EQ(b.lblTime->text(), QStringLiteral("09:30:20"));
    b.resize(1600, 900);
    QApplication::processEvents();
    EXPECT_TRUE(b.lblTime->isVisible());
    EXPECT_GE(b.lblTime->width(), b.lblTime->fontMetrics().horizontalAdvance(b.lblTime->text()));
    EXPECT_TRUE(b.grab().save(qEnvironmentVariable("TB_SCREENSHOT_DIR", TestEnvironment::HomeFolder())
                              + QStringLiteral("/browser-time-beside-slider.png")));
}

// Each step shows the entry of the capture it reaches, read from the time
// database, and leaves alone a field that already shows what it would get.
TEST_F(BrowserEntryTest, StepsShowEachCapturesEntryAndLeaveFieldsThatAlreadyShowItAlone)
{
    WriteDay(2024, 3, 5, 9, 30, 6, 20);
    App().Engine->TimeEntries->SetEntry(QStringLiteral("2024-03-05 09:30:40"), 102, QStringLiteral("Review"), 0.5);
    App().Engine->TimeEntries->SetEntry(QStringLiteral("2024-03-05 09:31:00"), 103, QStringLiteral("Review"), 0.25);
    tbBrowser &b = Open();
    int entryChanges = 0;
    QObject::connect(b.txtEntry, &QLineEdit::textChanged, b.txtEntry, [&] { ++entryChanges; });
    struct Shown {
        const char *time, *entry, *duration;
        int activityRow;
        int entryChanged;  // whether the step gave the Entry field a new text
    };
    const Shown forward[] = {{"2024-03-05 09:30:20", "", "", -1, 0},
                             {"2024-03-05 09:30:40", "Review", "00:30", 1, 1},
                             {"2024-03-05 09:31:00", "Review", "00:15", 2, 0},
                             {"2024-03-05 09:31:20", "", "", -1, 1},
                             {"2024-03-05 09:31:40", "", "", -1, 0}};
    for (const Shown &s : forward) {
        SCOPED_TRACE(s.time);
        const int before = entryChanges;
        ASSERT_TRUE(b.GoNext());
        EXPECT_EQ(CurrentTime(b), QString::fromLatin1(s.time));
        EXPECT_EQ(b.txtEntry->text(), QString::fromLatin1(s.entry));
        EXPECT_EQ(b.txtDuration->text(), QString::fromLatin1(s.duration));
        EXPECT_EQ(b.popActivity->currentIndex(), s.activityRow);
        EXPECT_EQ(entryChanges - before, s.entryChanged);
    }
    // Back across the entries, the fields follow.
    b.GoPrevVeryFast();
    b.GoNext();
    b.GoNext();
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Review"));
    EXPECT_EQ(b.txtDuration->text(), QStringLiteral("00:30"));
    EXPECT_EQ(b.popActivity->currentIndex(), 1);
    b.GoPrev();
    EXPECT_TRUE(b.txtEntry->text().isEmpty());
    EXPECT_TRUE(b.txtDuration->text().isEmpty());
    EXPECT_EQ(b.popActivity->currentIndex(), -1);

    // Typed and taken back on one capture: the next capture's empty field
    // starts afresh, so an undo cannot bring the typing into its entry.
    b.GoPrevVeryFast();
    b.txtEntry->insert(QStringLiteral("abc"));
    b.txtEntry->selectAll();
    b.txtEntry->del();
    ASSERT_TRUE(b.txtEntry->isUndoAvailable());
    b.GoNext();
    EXPECT_TRUE(b.txtEntry->text().isEmpty());
    EXPECT_FALSE(b.txtEntry->isUndoAvailable());
    b.txtEntry->undo();
    EXPECT_TRUE(b.txtEntry->text().isEmpty());
    EXPECT_EQ(EntryCount(), 2);

    // The time database opened anew: the entries still come from it.
    App().Engine->OpenTimeDatabase();
    ASSERT_TRUE(App().Engine->TimeDB->SQLExecute(QStringLiteral(
        "INSERT INTO entries (dateTime, duration, activityId, entry) VALUES ('2024-03-05 09:31:40', 0, 101, 'Again')")));
    b.GoNextVeryFast();
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 09:31:40"));
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Again"));
    EXPECT_EQ(b.popActivity->currentIndex(), 0);
}

TEST_F(BrowserEntryTest, OnlyAChangedEntryIsWritten)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    tbBrowser &b = Open();
    b.txtEntry_LostFocus();
    b.txtDuration_LostFocus();
    EXPECT_EQ(EntryCount(), 0);
    b.txtEntry->setText(QStringLiteral("Mail"));
    {
        FlagGuard updating(b.UpdatingEntry);
        b.txtEntry_LostFocus();
    }
    EXPECT_EQ(EntryCount(), 0);
    b.txtEntry_LostFocus();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("0|Mail|0"));
    // Changed elsewhere meanwhile: an unchanged field does not write over it.
    App().Engine->TimeEntries->SetEntry(QStringLiteral("2024-03-05 09:30:00"), 0, QStringLiteral("Other"), 0);
    b.txtEntry_LostFocus();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("0|Other|0"));
}

// A field cuts its text at 32,767 characters by default, and a save writes
// the whole entry: a longer entry (typed in the week view, or by a bundle)
// must come back whole when only its duration is changed here.
TEST_F(BrowserEntryTest, AVeryLongEntryStaysWholeWhenItsDurationIsChanged)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    QString longEntry;
    for (int i = 0; longEntry.size() < 40000; ++i)
        longEntry += QStringLiteral("note %1 ").arg(i);
    App().Engine->TimeEntries->SetEntry(QStringLiteral("2024-03-05 09:30:00"), 0, longEntry, 0);
    tbBrowser &b = Open();
    EXPECT_EQ(b.txtEntry->text().size(), longEntry.size());
    b.txtDuration->setText(QStringLiteral("01:30"));
    b.txtDuration_LostFocus();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("0|%1|1.5").arg(longEntry));
}

// A save refused by another program's lock is one attempt and one box: the
// box takes the focus from the field the user went on to, and the window
// comes back when it closes; neither tries the same write again, and the
// entry stays as typed (not read over from the file) until a later step
// away writes it.
TEST_F(BrowserEntryTest, AnEntryALockedDatabaseRefusesIsTriedOnceAndKept)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    tbBrowser &b = Open();
    DialogRecorder dialogs;
    DatabaseLockedElsewhere lock(App().Engine->TimeDB);
    bool boxTookFocus = false;
    dialogs.WhenAsked([&](const DialogRecord &) {
        if (std::exchange(boxTookFocus, true))
            return;
        b.txtDuration_LostFocus();
        QApplication::processEvents();
    });
    b.txtEntry->setText(QStringLiteral("Planning"));
    b.txtEntry_LostFocus();
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_TRUE(dialogs.Last().message.contains(QStringLiteral("locked by another program")));
    b.Activate();
    EXPECT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Planning"));
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QString());
    lock.Release();
    // The user's next step is an event of its own.
    QApplication::processEvents();
    b.GoNext();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("0|Planning|0"));
    EXPECT_EQ(dialogs.Count(), 1);
}

// A duration another program stored with more than four decimals is the
// entry the held edit was made over, kept to four: the edit is written once
// the file is free, not taken for one made over an entry changed since.
TEST_F(BrowserEntryTest, AnEditHeldOverADurationOfManyDecimalsIsWrittenOnceTheFileIsFree)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    ASSERT_TRUE(App().Engine->TimeDB->SQLExecute(QStringLiteral(
        "INSERT INTO entries (dateTime, activityId, entry, duration) VALUES ('2024-03-05 09:30:00', 101, 'Call', 1.0 / 12)")));
    tbBrowser &b = Open();
    ASSERT_EQ(b.txtEntry->text(), QStringLiteral("Call"));
    DialogRecorder dialogs;
    {
        DatabaseLockedElsewhere lock(App().Engine->TimeDB);
        b.txtEntry->setText(QStringLiteral("Call with the client"));
        b.txtEntry_LostFocus();
        ASSERT_EQ(dialogs.Count(), 1);
    }
    QApplication::processEvents();
    b.GoNext();
    EXPECT_EQ(dialogs.Count(), 1) << dialogs.Last().message.toStdString();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")).section(QLatin1Char('|'), 0, 1),
        QStringLiteral("101|Call with the client"));
}

// The window system's activation, as a window manager gives it back after a
// box has closed; without one (a bare Xvfb, offscreen) nobody does.
void ActivateAsTheWindowSystemDoes(QWidget &window)
{
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
}

// Another program holding the file so that nothing can even be read (as
// "BEGIN EXCLUSIVE" holds it): no error for a bug report. Back in the window,
// the entry shown stays; a step on shows the capture with its fields empty
// and closed, so nothing is typed over an entry not seen, and one box says
// why. Once the file is free, coming back shows the entry as stored.
TEST_F(BrowserEntryTest, ACaptureWhoseEntryCannotBeReadShowsNoOtherEntryAndTakesNoTyping)
{
    tbBrowser &b = OpenOnStandupAndReview();
    ASSERT_EQ(b.txtEntry->text(), QStringLiteral("Standup"));
    DialogRecorder dialogs;
    const qsizetype before = App().Engine->AppLogCount();
    const auto fieldsOpen = [&b] { return FieldsOpen(b); };
    {
        DatabaseLockedElsewhere lock(App().Engine->TimeDB, DatabaseLockedElsewhere::ReadsToo);
        EXPECT_NO_THROW(b.Activate());
        EXPECT_EQ(dialogs.Count(), 0);
        EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Standup"));
        EXPECT_TRUE(fieldsOpen());
        // Stepped on from the entry field (the step buttons take no focus).
        ActivateAsTheWindowSystemDoes(b);
        b.txtEntry->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), b.txtEntry);
        for (int step = 1; step <= 2; ++step) {
            SCOPED_TRACE(step);
            EXPECT_NO_THROW(b.GoNext());
            EXPECT_EQ(QApplication::focusWidget(), b.txtFocus);
            EXPECT_NO_THROW(b.Activate());
            EXPECT_EQ(b.txtEntry->text(), QString());
            EXPECT_EQ(b.txtDuration->text(), QString());
            EXPECT_EQ(b.popActivity->currentIndex(), -1);
            EXPECT_FALSE(fieldsOpen());
            ASSERT_EQ(dialogs.Count(), 1);
            EXPECT_TRUE(dialogs.Last().message.contains(QStringLiteral("locked by another program")));
        }
        EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 09:30:40"));
        EXPECT_TRUE(LogSince(before).contains(QStringLiteral("Error: 5 - database is locked")));
    }
    b.GoPrev();
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Review"));
    EXPECT_TRUE(fieldsOpen());
    b.txtEntry->setText(QStringLiteral("Review, done"));
    b.GoPrev();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("101|Standup|0.25"));
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:20")), QStringLiteral("102|Review, done|0.5"));
    EXPECT_EQ(EntryCount(), 2);
    EXPECT_EQ(dialogs.Count(), 1);
}

// A file that is no time database put in place of time.db while the window
// is open: the entry typed is refused and kept, and a capture stepped to
// shows its fields empty and closed, not the entry of the one before as if
// it were its own, so nothing is typed over an entry not seen. Once a good
// file is back, the next step writes the kept entry over the one it was
// made over, and the captures show their own entries again.
TEST_F(BrowserEntryTest, ACaptureSteppedToOverAFileThatIsNoTimeDatabaseShowsNoOtherEntry)
{
    tbBrowser &b = OpenOnStandupAndReview();
    ASSERT_EQ(b.txtEntry->text(), QStringLiteral("Standup"));
    DialogRecorder dialogs;
    const QString file = App().Engine->TimeDB->DatabaseFile();
    const QString good = file + QStringLiteral(".good");
    ASSERT_TRUE(QFile::rename(file, good));
    {
        QFile other(file);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("this is not a database, it is a shopping list\n");
    }
    const auto fieldsOpen = [&b] { return FieldsOpen(b); };
    b.txtEntry->setText(QStringLiteral("Standup, long"));
    b.txtEntry_LostFocus();
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_TRUE(dialogs.Last().message.contains(QStringLiteral("Your edit is kept")));
    b.GoNext();
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 09:30:20"));
    EXPECT_EQ(b.txtEntry->text(), QString());
    EXPECT_EQ(b.txtDuration->text(), QString());
    EXPECT_EQ(b.popActivity->currentIndex(), -1);
    EXPECT_FALSE(fieldsOpen());
    ASSERT_EQ(dialogs.Count(), 2);
    EXPECT_TRUE(dialogs.Last().message.contains(QStringLiteral("is not one this program can use")))
        << dialogs.Last().message.toStdString();

    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(good, file));
    b.GoPrev();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("101|Standup, long|0.25"));
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:20")), QStringLiteral("102|Review|0.5"));
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Standup, long"));
    EXPECT_TRUE(fieldsOpen());
    b.GoNext();
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Review"));
    EXPECT_EQ(EntryCount(), 2);
    EXPECT_EQ(dialogs.Count(), 2);
    // Gone while the recorder answers: a close that still held an edit
    // would ask about it.
    delete &b;
}

// Stepping on while another program holds the file: each step brings up one
// box (a step button's press, which first takes the focus from the field,
// too), and every refused entry is kept (shown again on its capture) until a
// step after the file is free writes them all.
TEST_F(BrowserEntryTest, EntriesALockedDatabaseRefusesAreKeptWhileStepping)
{
    WriteDay(2024, 3, 5, 9, 30, 3, 20);
    tbBrowser &b = Open();
    DialogRecorder dialogs;
    {
        DatabaseLockedElsewhere lock(App().Engine->TimeDB);
        b.txtEntry->setText(QStringLiteral("Planning"));
        b.txtDuration->setText(QStringLiteral("01:30"));
        // A press on a step button: the field loses the focus, then the step.
        b.txtEntry_LostFocus();
        b.GoNext();
        ASSERT_EQ(dialogs.Count(), 1);
        EXPECT_EQ(b.txtEntry->text(), QString());
        b.txtEntry->setText(QStringLiteral("Review"));
        b.GoNext();
        EXPECT_EQ(dialogs.Count(), 2);
        b.GoPrev();
        EXPECT_EQ(dialogs.Count(), 3);
        EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Review"));
        b.GoPrev();
        EXPECT_EQ(dialogs.Count(), 4);
        EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Planning"));
        EXPECT_EQ(b.txtDuration->text(), QStringLiteral("01:30"));
    }
    EXPECT_EQ(EntryCount(), 0);
    b.GoNext();
    EXPECT_EQ(dialogs.Count(), 4);
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("0|Planning|1.5"));
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:20")), QStringLiteral("0|Review|0"));
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Review"));
}

// The data folder renamed while the window is open: what is typed then goes
// into time.db at the folder's place, made anew, not into the file that
// went. Where it cannot be made (a file stands in the folder's place), the
// entry is refused in one box, kept in its field and in the held edits, and
// written by the next step once the way is clear.
TEST_F(BrowserEntryTest, EntriesTypedAfterTheDataFolderWasRenamedGoToTimeDbAtItsPlace)
{
    WriteDay(2024, 3, 5, 9, 30, 3, 20);
    tbBrowser &b = Open();
    DialogRecorder dialogs;
    b.txtEntry->setText(QStringLiteral("Planning"));
    b.GoNext();
    const QString folder = App().Engine->DataFolder();
    const QString file = folder + QStringLiteral("/time.db");
    const QString aside = folder + QStringLiteral(".aside");
    ASSERT_TRUE(QDir().rename(folder, aside));
    {
        QFile inTheWay(folder);
        ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    }
    b.txtEntry->setText(QStringLiteral("Review"));
    b.txtEntry_LostFocus();
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_TRUE(dialogs.Last().message.contains(QStringLiteral("the data folder cannot be made again")))
        << dialogs.Last().message.toStdString();
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Review"));
    ASSERT_EQ(App().Engine->HeldEdits->AllHeld().size(), 1);
    EXPECT_EQ(App().Engine->HeldEdits->AllHeld().first().Now.Entry, QStringLiteral("Review"));

    ASSERT_TRUE(QFile::remove(folder));
    QApplication::processEvents();
    b.GoNext();
    EXPECT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(SqliteFileReader::Rows(file, QStringLiteral("SELECT dateTime, entry FROM entries")),
        QStringList { QStringLiteral("2024-03-05 09:30:20|Review") });
    EXPECT_EQ(SqliteFileReader::Rows(aside + QStringLiteral("/time.db"), QStringLiteral("SELECT dateTime, entry FROM entries")),
        QStringList { QStringLiteral("2024-03-05 09:30:00|Planning") });
    EXPECT_TRUE(App().Engine->HeldEdits->AllHeld().isEmpty());
    // Closed while this test answers: an edit still held is let go.
    dialogs.PushAnswer(1);
    b.close();
}

// Edits of saved entries held while another program had time.db locked,
// and time.db deleted meanwhile: they are written into the time.db made anew
// in its place, which holds nothing they could go over, so none of them
// counts as changed since.
TEST_F(BrowserEntryTest, EditsHeldOverEntriesATimeDbMadeAnewDoesNotHoldAreWritten)
{
    WriteDay(2024, 3, 5, 9, 30, 3, 20);
    tbBrowser &b = Open();
    DialogRecorder dialogs;
    b.txtEntry->setText(QStringLiteral("Planning"));
    b.GoNext();
    b.txtEntry->setText(QStringLiteral("Review"));
    b.GoPrev();
    const QString file = App().Engine->DataFolder() + QStringLiteral("/time.db");
    {
        DatabaseLockedElsewhere lock(App().Engine->TimeDB);
        b.txtEntry->setText(QStringLiteral("Planning, more"));
        b.GoNext();
        b.txtEntry->setText(QStringLiteral("Review, more"));
        b.GoNext();
        ASSERT_EQ(App().Engine->HeldEdits->AllHeld().size(), 2);
        ASSERT_TRUE(QFile::remove(file));
    }
    const int refused = dialogs.Count();
    b.GoPrev();
    EXPECT_EQ(dialogs.Count(), refused) << dialogs.Last().message.toStdString();
    EXPECT_EQ(
        SqliteFileReader::Rows(file, QStringLiteral("SELECT dateTime, entry FROM entries ORDER BY dateTime")),
        (QStringList { QStringLiteral("2024-03-05 09:30:00|Planning, more"),
            QStringLiteral("2024-03-05 09:30:20|Review, more") }));
    EXPECT_TRUE(App().Engine->HeldEdits->AllHeld().isEmpty());
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Review, more"));
}

// A save from another program in the moment between the look at what a
// held edit was made over and its write, both when the browser tries the
// edit on screen again and when it writes one held for another capture:
// that save is refused at once (it waits for the write), never overwritten
// unseen.
TEST_F(BrowserEntryTest, NoOtherSaveComesBetweenTheCheckOfAHeldEditAndItsWrite)
{
    for (const bool steppedAway : { false, true }) {
        SCOPED_TRACE(steppedAway ? "held for another capture" : "on screen");
        WriteDay(2024, 3, 5, 9, 30, 2, 20);
        tbBrowser &b = Open();
        DialogRecorder dialogs;
        const QString key = QStringLiteral("2024-03-05 09:30:00");
        b.txtEntry->setText(QStringLiteral("Planning"));
        b.GoNext();
        b.GoPrev();
        {
            DatabaseLockedElsewhere lock(App().Engine->TimeDB);
            b.txtEntry->setText(QStringLiteral("Planning, more"));
            b.txtEntry_LostFocus();
            if (steppedAway) {
                QApplication::processEvents();
                b.GoNext();
            }
            ASSERT_EQ(App().Engine->HeldEdits->AllHeld().size(), 1);
        }
        QApplication::processEvents();
        SQLiteDatabase other;
        other.SetDatabaseFile(App().Engine->TimeDB->DatabaseFile());
        other.SetBusyTimeout(0);
        ASSERT_TRUE(other.Connect());
        int otherCode = -1;
        modDuzuzaririr::HeldEditsJournal::SetBeforeHeldWrite([&] {
            other.SQLExecute(
                QStringLiteral("UPDATE entries SET entry = 'saved elsewhere' WHERE dateTime = ?"), { key });
            otherCode = other.ErrorCode();
        });
        const ScopeGuard unhook([] { modDuzuzaririr::HeldEditsJournal::SetBeforeHeldWrite({}); });
        if (steppedAway)
            b.GoPrev();
        else
            b.txtEntry_LostFocus();
        EXPECT_EQ(otherCode, 5);
        EXPECT_EQ(StoredEntry(key), QStringLiteral("0|Planning, more|0"));
        EXPECT_TRUE(App().Engine->HeldEdits->AllHeld().isEmpty());
        other.Close();
        delete tbBrowser::Existing();
        EngineTestHelper::Stop();
        EngineTestHelper::Start();
    }
}

// Typing when the X server goes: run only by the case below, as a process
// of its own on an X server of its own, which that case then ends.
TEST_F(BrowserEntryTest, DISABLED_TypingWhenTheXServerGoes)
{
    // Into the folder that case reads once this process, and its own
    // scratch home with it, has gone.
    EngineTestHelper::Stop();
    EngineTestHelper::Start(qEnvironmentVariable("TB_TYPING_DATA_FOLDER"));
    WriteDay(2024, 3, 5, 9, 30, 3, 20);
    tbBrowser &b = Open();
    b.show();
    b.txtEntry->setText(QStringLiteral("Planning"));
    b.GoNext();
    b.GoPrev();
    b.txtEntry->setFocus();
    b.txtEntry->setText(QStringLiteral("Planning, then review"));
    // And in the week view, over an entry saved from there.
    ASSERT_TRUE(App().Engine->TimeEntries->SetEntry(
        QStringLiteral("2024-03-06 11:00:00"), 0, QStringLiteral("Mail"), 0.5));
    tbEntryBrowser &week = tbEntryBrowser::Instance();
    week.show();
    for (int i = 0; i < week.popWeek->count(); ++i) {
        if (week.popWeek->itemText(i).contains(QStringLiteral("2024-03-0")))
            week.popWeek->setCurrentIndex(i);
    }
    ASSERT_EQ(week.Rows.size(), 2);
    week.Rows[1]->txtEntry->setText(QStringLiteral("Mail, then calls"));
    tbDuzuzaririr::KeepTypedAtAnExit();
    std::printf("typing into %s\n", qPrintable(App().Engine->DataFolder()));
    std::fflush(stdout);
    // The running program's timers (the capture's) wake its event loop,
    // where the plug-in finds the connection gone; here this one does.
    QTimer wake;
    wake.start(50);
    QApplication::exec();
    ADD_FAILURE() << "the event loop returned";
}

// The X server ends while an entry is being typed: Qt's X11 plug-in ends
// the process there and then, without closing a window, and what was typed
// is in time.db all the same.
TEST(BrowserLostDisplayTest, WhatIsTypedWhenTheXServerEndsIsKept)
{
    std::optional<XvfbServer> server(std::in_place, QStringList { QStringLiteral("1280x800x24") });
    ASSERT_TRUE(server->Started());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server->Display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("TMPDIR"), TestEnvironment::NewFolder(QStringLiteral("typing")));
    environment.insert(QStringLiteral("TB_TYPING_DATA_FOLDER"), TestEnvironment::NewFolder(QStringLiteral("data")));
    // Cut off on purpose, with everything still in use.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    QProcess typing;
    typing.setProcessEnvironment(environment);
    typing.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=BrowserEntryTest.DISABLED_TypingWhenTheXServerGoes") });
    QByteArray out;
    const QByteArray marker = "typing into ";
    while (!out.contains(marker) || !out.mid(out.indexOf(marker)).contains('\n')) {
        if (!typing.waitForReadyRead(60000))
            break;
        out += typing.readAllStandardOutput();
    }
    const qsizetype at = out.indexOf(marker);
    ASSERT_GE(at, 0) << out.toStdString() << typing.readAllStandardError().toStdString();
    const QString folder
        = QString::fromUtf8(out.mid(at + marker.size(), out.indexOf('\n', at) - at - marker.size()));
    server.reset();
    ASSERT_TRUE(typing.waitForFinished(60000));
    const QByteArray error = typing.readAllStandardError();
    EXPECT_TRUE(error.contains("The X11 connection broke")) << error.toStdString();
    EXPECT_EQ(SqliteFileReader::Rows(folder + QStringLiteral("/time.db"),
                  QStringLiteral("SELECT dateTime, entry FROM entries ORDER BY dateTime")),
        (QStringList { QStringLiteral("2024-03-05 09:30:00|Planning, then review"),
            QStringLiteral("2024-03-06 11:00:00|Mail, then calls") }))
        << error.toStdString();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/held-edits.json")));
}

// The window would go (closed, or the application quits) while another
// program still holds the file: the user is asked, once. Keeping leaves the
// window and the entry as typed, written once the file is free; going on
// loses it as before.
TEST_F(BrowserEntryTest, AnEntryStillRefusedWhenTheWindowWouldGoIsLostOnlyWhenTheUserSaysSo)
{
    const struct {
        const char *name;
        bool quit;
        bool keep;
        const char *goOn;
    } cases[] = {
        {"close, keep", false, true, "Close Without Saving"},
        {"close, lose", false, false, "Close Without Saving"},
        {"quit, keep", true, true, "Quit Without Saving"},
        {"quit, lose", true, false, "Quit Without Saving"},
    };
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    const QString key = QStringLiteral("2024-03-05 09:30:00");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const AfterQuit afterQuit;
        App().Engine->TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries"));
        QPointer<tbBrowser> b = &Open();
        DialogRecorder dialogs;
        const auto step = [&] {
            if (c.quit) {
                dialogs.PushAnswer(1);  // "Quit" in the quit confirmation
                dialogs.PushAnswer(c.keep ? 0 : 1);
                return App().Quit(0);
            }
            dialogs.PushAnswer(c.keep ? 0 : 1);
            b->close();
            QApplication::processEvents();
            return !b || !b->isVisible();
        };
        DatabaseLockedElsewhere lock(App().Engine->TimeDB);
        b->txtEntry->setText(QStringLiteral("Planning"));
        b->txtEntry_LostFocus();
        ASSERT_EQ(dialogs.Count(), 1);
        const int asked = c.quit ? 3 : 2;
        const bool wentOn = step();
        ASSERT_EQ(dialogs.Count(), asked);
        EXPECT_TRUE(dialogs.Last().message.contains(QStringLiteral("locked by another program")));
        EXPECT_EQ(
            dialogs.Last().buttons, QStringList({QStringLiteral("Keep Window Open"), QString::fromUtf8(c.goOn)}));
        if (!c.keep) {
            EXPECT_TRUE(wentOn);
            lock.Release();
            EXPECT_EQ(StoredEntry(key), QString());
            continue;
        }
        EXPECT_FALSE(wentOn);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(b->txtEntry->text(), QStringLiteral("Planning"));
        EXPECT_EQ(StoredEntry(key), QString());
        // The file is free: the same step writes the entry and goes ahead,
        // with no question (the quit's own confirmation aside).
        lock.Release();
        EXPECT_TRUE(step());
        EXPECT_EQ(StoredEntry(key), QStringLiteral("0|Planning|0"));
        EXPECT_EQ(dialogs.Count(), asked + (c.quit ? 1 : 0));
    }
}

// While SQLite waits for another program's lock, the entry is in no file
// yet: it is in the journal of held edits before the wait, so a kill or a
// logout meanwhile loses nothing. Once the lock goes, the step writes it.
TEST_F(BrowserEntryTest, AnEntryWaitingForAnotherProgramsLockIsOnDiskWhileItWaits)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    DialogRecorder dialogs;
    tbBrowser &b = Open();
    App().Engine->TimeDB->SetBusyTimeout(20000);
    {
        LockHeldUntilFileHolds lock(
            App().Engine->TimeDB->DatabaseFile(), App().Engine->HeldEdits->Path(), "Planning while waiting");
        b.txtEntry->setText(QStringLiteral("Planning while waiting"));
        b.GoNext();
        lock.Join();
        EXPECT_TRUE(lock.Seen().contains("\"key\": \"2024-03-05 09:30:00\"")) << lock.Seen().toStdString();
    }
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("0|Planning while waiting|0"));
    EXPECT_EQ(dialogs.Count(), 0);
    EXPECT_FALSE(QFile::exists(App().Engine->HeldEdits->Path()));
}

// A file in place of time.db that is not a database: only a later start of
// the program can write what is typed, once a usable one is in place. The
// quit that leads there keeps the entry for that start instead of asking
// whether to lose it, and in the screenshot browser and the week view alike.
TEST_F(BrowserEntryTest, AnEntryOnlyTheNextStartCanWriteIsKeptForItByAQuitWithoutAsking)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    const QString folder = App().Engine->DataFolder();
    const QString db = folder + QStringLiteral("/time.db");
    const QString key = QStringLiteral("2024-03-05 09:30:00");
    EngineTestHelper::Stop();
    {
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("this is not a database\n");
    }
    DialogRecorder dialogs;
    EngineTestHelper::Start(folder);
    ASSERT_FALSE(App().Engine->TimeDatabaseUsable());
    {
        const AfterQuit afterQuit;
        tbBrowser &b = Open();
        b.txtEntry->setText(QStringLiteral("Planning"));
        b.txtEntry_LostFocus();
        EXPECT_TRUE(modDuzuzaririr::TimeEntries::LastRefusal().AtNextStart);
        const qsizetype before = dialogs.Count();
        dialogs.PushAnswer(1); // "Quit" in the quit confirmation
        EXPECT_TRUE(App().Quit(0));
        // The confirmation alone.
        EXPECT_EQ(dialogs.Count(), before + 1) << dialogs.Last().message.toStdString();
        EXPECT_TRUE(QFile::exists(App().Engine->HeldEdits->Path()));
    }
    EngineTestHelper::Stop();
    ASSERT_TRUE(QFile::remove(db));
    EngineTestHelper::Start(folder);
    EXPECT_EQ(StoredEntry(key), QStringLiteral("0|Planning|0"));
    EXPECT_FALSE(QFile::exists(App().Engine->HeldEdits->Path()));
}

// Killed while another program holds the file: the entries it refused (one
// left behind by a step, one still on screen) are held again by the next
// start, which says they are kept while the file is still held, and the
// window opened after the file is free writes them before it shows any.
TEST_F(BrowserEntryTest, EntriesRefusedWhenTheProcessIsKilledAreWrittenAfterTheNextStartOnceTheFileIsFree)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    const QString folder = App().Engine->DataFolder();
    // A start writes the activities set up to the table, as in a run.
    EngineTestHelper::Start(folder);
    DialogRecorder dialogs;
    std::optional<DatabaseLockedElsewhere> lock(App().Engine->TimeDB);
    {
        tbBrowser &b = Open();
        // A kill while a refusal's box waits for the user loses nothing.
        QList<qsizetype> onDiskUnderTheBox;
        dialogs.WhenAsked([&](const DialogRecord &) {
            onDiskUnderTheBox << (QFile::exists(App().Engine->HeldEdits->Path())
                    ? App().Engine->HeldEdits->AllHeld().size()
                    : 0);
        });
        b.txtEntry->setText(QStringLiteral("Planning"));
        b.txtEntry_LostFocus();
        b.GoNext();
        b.txtEntry->setText(QStringLiteral("Review"));
        b.txtEntry_LostFocus();
        ASSERT_EQ(dialogs.Count(), 2);
        dialogs.WhenAsked(nullptr);
        EXPECT_EQ(onDiskUnderTheBox, (QList<qsizetype> { 1, 2 }));
        // Nothing of the close or the quit runs: the objects simply go.
        delete &b;
    }
    lock.reset();
    SQLiteDatabase holder;
    holder.SetDatabaseFile(App().Engine->TimeDB->DatabaseFile());
    ASSERT_TRUE(holder.Connect());
    ASSERT_TRUE(holder.SQLExecute(QStringLiteral("BEGIN IMMEDIATE")));
    EngineTestHelper::Stop();

    Engine &engine = EngineTestHelper::StartWaitingForLocks(folder, 10);
    ASSERT_EQ(dialogs.Count(), 3);
    EXPECT_TRUE(dialogs.Last().message.startsWith(QStringLiteral(
        "Edits of time entries that could not be saved before the program last ended could not be "
        "saved now either: the time database is busy, locked by another program.")))
        << dialogs.Last().message.toStdString();
    EXPECT_TRUE(QFile::exists(engine.HeldEdits->Path()));
    ASSERT_TRUE(holder.SQLExecute(QStringLiteral("ROLLBACK")));
    holder.Close();
    EXPECT_EQ(EntryCount(), 0);
    // The window's first capture is shown after they are written.
    tbBrowser &b = Open();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("0|Planning|0"));
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:20")), QStringLiteral("0|Review|0"));
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Planning"));
    b.GoNext();
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Review"));
    EXPECT_FALSE(QFile::exists(engine.HeldEdits->Path()));
    EXPECT_EQ(dialogs.Count(), 3);
}

// A logout, a shutdown or a plain kill while another program holds the file:
// the program asks nothing and shows nothing that would keep it from ending
// (nobody is there to answer); the entry still refused is kept on disk for
// the next start.
TEST_F(BrowserEntryTest, ASessionEndingWhileTheFileIsLockedShowsNoBoxAndKeepsTheEntry)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    tbBrowser &b = Open();
    DialogRecorder dialogs;
    DatabaseLockedElsewhere lock(App().Engine->TimeDB);
    b.txtEntry->setText(QStringLiteral("Planning"));
    b.txtEntry_LostFocus();
    ASSERT_EQ(dialogs.Count(), 1);
    {
        const AfterQuit afterQuit;
        App().SessionEnding(QStringLiteral("SIGTERM"));
        EXPECT_TRUE(App().Quit(0));
        // The application's loop returns, as it does in main, with the
        // window the quit closed still there.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    EXPECT_EQ(dialogs.Count(), 1) << dialogs.Last().message.toStdString();
    ASSERT_EQ(App().Engine->HeldEdits->AllHeld().size(), 1);
    EXPECT_EQ(App().Engine->HeldEdits->AllHeld().first().Now.Entry, QStringLiteral("Planning"));
    EXPECT_TRUE(QFile::exists(App().Engine->HeldEdits->Path()));
}

// Closing or quitting straight from the field typed in while another program
// holds the file: the question takes the focus from the field as it comes
// up. That is no new edit: the entry is tried once (each try waits out the
// lock) and the question is the only box.
TEST_F(BrowserEntryTest, TheQuestionTakingTheFocusFromTheFieldTriesNothingMore)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    const QString key = QStringLiteral("2024-03-05 09:30:00");
    for (const bool quit : { false, true }) {
        SCOPED_TRACE(quit ? "quit" : "close");
        const AfterQuit afterQuit;
        QPointer<tbBrowser> b = &Open();
        DialogRecorder dialogs;
        dialogs.WhenAsked([&](const DialogRecord &record) {
            if (b && record.buttons.contains(QStringLiteral("Keep Window Open"))) {
                b->txtEntry_LostFocus();
                b->txtDuration_LostFocus();
            }
        });
        DatabaseLockedElsewhere lock(App().Engine->TimeDB);
        b->txtEntry->setText(QStringLiteral("Planning"));
        b->txtDuration->setText(QStringLiteral("1:30"));
        const qsizetype before = App().Engine->AppLogCount();
        if (quit) {
            dialogs.PushAnswer(1); // "Quit" in the quit confirmation
            dialogs.PushAnswer(0);
            EXPECT_FALSE(App().Quit(0));
        } else {
            dialogs.PushAnswer(0);
            b->close();
            QApplication::processEvents();
        }
        const QList<DialogRecord> asked = dialogs.Records();
        ASSERT_EQ(asked.size(), quit ? 2 : 1);
        EXPECT_TRUE(asked.last().buttons.contains(QStringLiteral("Keep Window Open")));
        EXPECT_EQ(LogSince(before).filter(QStringLiteral("INSERT INTO entries")).size(), 1);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(b->txtEntry->text(), QStringLiteral("Planning"));
        lock.Release();
        b->txtEntry_LostFocus();
        EXPECT_EQ(StoredEntry(key), QStringLiteral("0|Planning|1.5"));
        App().Engine->TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries"));
        b->close();
        QApplication::processEvents();
    }
}

// A file that cannot be written is no other program's lock: the question
// at the close says what refused the entry, and it is the only box then.
TEST_F(BrowserEntryTest, TheQuestionAtTheCloseNamesAReadOnlyDatabase)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    QPointer<tbBrowser> b = &Open();
    DialogRecorder dialogs;
    ASSERT_TRUE(App().Engine->TimeDB->SQLExecute(QStringLiteral("PRAGMA query_only = ON")));
    // Writable again whatever happens here: the window still open at the
    // end is closed once no recorder answers for it.
    const ScopeGuard writable(
        [] { App().Engine->TimeDB->SQLExecute(QStringLiteral("PRAGMA query_only = OFF")); });
    b->txtEntry->setText(QStringLiteral("Planning"));
    b->txtEntry_LostFocus();
    const int before = dialogs.Count();
    dialogs.PushAnswer(0); // "Keep Window Open"
    b->close();
    QApplication::processEvents();
    ASSERT_EQ(dialogs.Count(), before + 1);
    EXPECT_TRUE(dialogs.Last().message.contains(QStringLiteral("the time database is read-only")))
        << dialogs.Last().message.toStdString();
    EXPECT_TRUE(dialogs.Last().explanation.contains(QStringLiteral("once it can be written again")))
        << dialogs.Last().explanation.toStdString();
    ASSERT_TRUE(b && b->isVisible());
    ASSERT_TRUE(App().Engine->TimeDB->SQLExecute(QStringLiteral("PRAGMA query_only = OFF")));
    b->close();
    QApplication::processEvents();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("0|Planning|0"));
}

// "Keep Window Open" hands the window back as it was: once it is active
// again, what the user types goes on into the field they were in, not into
// the unseen focus holder. The real box, answered with Escape (its Keep).
TEST_F(BrowserEntryTest, KeepingTheWindowOpenGivesTheFocusBackToTheFieldBeingEdited)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    QPointer<tbBrowser> b = &Open();
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
    });
    answer.start(10);
    DatabaseLockedElsewhere lock(App().Engine->TimeDB);
    for (QLineEdit *field : { b->txtEntry, b->txtDuration }) {
        SCOPED_TRACE(field->objectName().toStdString());
        ActivateAsTheWindowSystemDoes(*b);
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field);
        b->txtEntry->setText(QStringLiteral("Planning"));
        b->close();
        ASSERT_TRUE(b && b->isVisible());
        ActivateAsTheWindowSystemDoes(*b);
        EXPECT_EQ(QApplication::focusWidget(), field);
        // A later return from elsewhere is the focus holder's again.
        b->Activate();
        EXPECT_EQ(b->focusWidget(), b->txtFocus);
    }
    answer.stop();
    lock.Release();
    b->txtEntry_LostFocus();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("0|Planning|0"));
    b->close();
    QApplication::processEvents();
}

// A store of one year holds a single folder: coming back to the window after
// the week view changed the entry shown must still show that entry, so what
// the user goes on typing builds on it instead of writing over it.
TEST_F(BrowserEntryTest, ComingBackShowsTheEntryTheWeekViewChangedInAStoreOfOneYear)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    App().Engine->TimeEntries->SetEntry(
        QStringLiteral("2024-03-05 09:30:20"), 101, QStringLiteral("Standup"), 0.5);
    tbBrowser &b = OpenAsIs();
    ASSERT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 09:30:20"));
    ASSERT_EQ(b.txtEntry->text(), QStringLiteral("Standup"));
    App().Engine->TimeEntries->SetEntry(
        QStringLiteral("2024-03-05 09:30:20"), 102, QStringLiteral("Standup daily"), 0.75);
    const qsizetype before = App().Engine->AppLogCount();
    b.Activate();
    EXPECT_EQ(LogSince(before), QStringList());
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("Standup daily"));
    EXPECT_EQ(b.txtDuration->text(), QStringLiteral("00:45"));
    EXPECT_EQ(b.popActivity->currentIndex(), 1);
    b.txtEntry->setText(b.txtEntry->text() + QStringLiteral(" with the team"));
    b.GoPrev();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:20")),
        QStringLiteral("102|Standup daily with the team|0.75"));
}

// Coming back to the window by a click into the entry or the duration: the
// activation that follows the click leaves the focus in the field clicked,
// so what the user types goes there and is kept, not into the hidden field.
TEST_F(BrowserEntryTest, AClickThatBringsTheWindowBackKeepsTheFieldClickedForTyping)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    tbBrowser &b = OpenAsIs();
    ASSERT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 09:30:20"));
    struct Case {
        QLineEdit *field;
        const char *typed;
        QString stored;
    };
    const Case cases[] = {
        { b.txtEntry, "Review", QStringLiteral("0|Review|0") },
        { b.txtDuration, "45m", QStringLiteral("0|Review|0.75") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Elsewhere first: another window had the focus.
        b.Activate();
        ASSERT_EQ(b.focusWidget(), b.txtFocus);
        ClickAsTheWindowSystemDoes(c.field, QPoint(5, c.field->height() / 2));
        // The window system activates the window after the press.
        b.Activate();
        EXPECT_EQ(b.focusWidget(), c.field);
        c.field->selectAll();
        QKeyEvent cut(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(b.focusWidget(), &cut);
        for (const char *k = c.typed; *k; ++k) {
            const QString text = QString(QLatin1Char(*k));
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, text);
            QApplication::sendEvent(b.focusWidget(), &key);
        }
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.typed));
        b.txtNavKeys->setFocus();
        b.txtEntry_LostFocus();
        b.txtDuration_LostFocus();
        EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:20")), c.stored);
    }
}

TEST_F(BrowserEntryTest, DurationIsHoursAndMinutesBothWays)
{
    struct Case {
        const char *typed;
        double stored;
        const char *shown;
    } cases[] = {{"01:30", 1.5, "01:30"}, {"00:45", 0.75, "00:45"}, {"02:00", 2, "02:00"},
                 {"10:05", 10.0833, "10:05"}, {"0:1", 0.0167, "00:01"}, {":", 0, ""}};
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    tbBrowser &b = Open();
    for (const Case &c : cases) {
        b.txtEntry->setText(QStringLiteral("x ") + QString::fromLatin1(c.typed));
        b.txtDuration->setText(QString::fromLatin1(c.typed));
        b.txtDuration_LostFocus();
        EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")),
                  QStringLiteral("0|x %1|%2").arg(QString::fromLatin1(c.typed)).arg(c.stored))
            << c.typed;
        b.GoNext();
        b.GoPrev();
        EXPECT_EQ(b.txtDuration->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    // Blank, the field shows its cue; no mask, and no sign can be typed.
    EXPECT_TRUE(b.txtDuration->inputMask().isEmpty());
    EXPECT_EQ(b.txtDuration->placeholderText(), QStringLiteral("Blank for auto"));
    // The cue is whole inside the field's frame.
    EXPECT_GE(b.txtDuration->width(), b.txtDuration->fontMetrics().horizontalAdvance(QStringLiteral("Blank for auto")) + 12);
    QApplication::setActiveWindow(&b);
    b.txtDuration->setFocus();
    ASSERT_TRUE(b.txtDuration->hasFocus());
    EXPECT_TRUE(b.txtDuration->inputMask().isEmpty());
    b.txtDuration->insert(QStringLiteral("-1"));
    EXPECT_FALSE(b.txtDuration->text().contains(QLatin1Char('-')));
    EXPECT_EQ(DurationText::FromHours(0), QString());
    EXPECT_EQ(DurationText::FromHours(-2), QString());
}

// Keys typed into the duration field as a user types them, after a click
// wherever the mouse happens to fall, on a real window.
TEST_F(BrowserEntryTest, DurationKeysTypedAfterAClickGiveWhatTheUserMeant)
{
    const struct {
        const char *keys;
        Qt::Alignment clickAt;  // where in the field the mouse clicks
        const char *before;     // the stored duration's text ("" for none)
        const char *stored;     // what the entry holds afterwards
        const char *shown;
        bool refused;           // the box says the text cannot be taken
    } cases[] = {
        {"1:30", Qt::AlignHCenter, "", "1.5", "01:30", false},
        {"01:30", Qt::AlignLeft, "", "1.5", "01:30", false},
        {"0130", Qt::AlignLeft, "", "1.5", "01:30", false},
        {"130", Qt::AlignRight, "", "1.5", "01:30", false},
        {"1:30", Qt::AlignHCenter, "00:45", "1.5", "01:30", false},   // replaces, never types over
        {"0:05", Qt::AlignLeft, "00:45", "0.0833", "00:05", false},
        {"2", Qt::AlignRight, "00:45", "2", "02:00", false},
        {"1:75", Qt::AlignHCenter, "00:45", "0.75", "00:45", true},   // no such minute
        {"190", Qt::AlignLeft, "00:45", "0.75", "00:45", true},
        {"1h30", Qt::AlignLeft, "00:45", "1.5", "01:30", false},      // the letter is refused as typed
        {"-1", Qt::AlignLeft, "", "1", "01:00", false},                // so is the sign
    };
    DialogRecorder Dialogs;
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    tbBrowser &b = Open();
    b.show();
    QApplication::setActiveWindow(&b);
    QApplication::processEvents();
    const QString key = QStringLiteral("2024-03-05 09:30:00");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " over " + c.before);
        ASSERT_TRUE(App().Engine->TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries")));
        const double before = DurationText::Parse(QString::fromLatin1(c.before)).value_or(0);
        if (before > 0)
            App().Engine->TimeEntries->SetEntry(key, 0, QStringLiteral("e"), before);
        b.GoNext();
        b.GoPrev();
        ASSERT_EQ(CurrentTime(b), key);
        ASSERT_EQ(b.txtDuration->text(), QString::fromLatin1(c.before));
        b.txtNavKeys->setFocus();
        QApplication::processEvents();

        const int x = c.clickAt == Qt::AlignLeft    ? 3
                      : c.clickAt == Qt::AlignRight ? b.txtDuration->width() - 3
                                                    : b.txtDuration->width() / 2;
        ClickAsTheWindowSystemDoes(b.txtDuration, QPoint(x, b.txtDuration->height() / 2));
        QApplication::processEvents();
        ASSERT_TRUE(b.txtDuration->hasFocus());
        for (const char *k = c.keys; *k; ++k) {
            const QChar ch = QLatin1Char(*k);
            const int code = ch == QLatin1Char(':')   ? int(Qt::Key_Colon)
                             : ch == QLatin1Char('-') ? int(Qt::Key_Minus)
                             : ch.isDigit()           ? int(Qt::Key_0) + ch.digitValue()
                                                      : int(Qt::Key_A) + (ch.toUpper().unicode() - 'A');
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(b.txtDuration, &press);
        }
        const int boxes = Dialogs.Count();
        b.txtNavKeys->setFocus();  // the field is left
        QApplication::processEvents();
        EXPECT_EQ(StoredEntry(key).section(QLatin1Char('|'), 2), QString::fromLatin1(c.stored));
        EXPECT_EQ(b.txtDuration->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(Dialogs.Count() - boxes, c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(Dialogs.Last().message, QStringLiteral("Duration format incorrect, please check the duration value"));
        }
    }
}

TEST_F(BrowserEntryTest, NothingIsSavedWhileNoCaptureIsShown)
{
    QDir().mkpath(Store() + QStringLiteral("/2024/3/5"));
    QDir().mkpath(Store() + QStringLiteral("/2024/3/6"));
    tbBrowser &b = Open();
    EXPECT_FALSE(b.ImageDateTime.has_value());
    b.txtEntry->setText(QStringLiteral("typed too early"));
    b.txtEntry_LostFocus();
    b.DoSaveEntry();
    EXPECT_EQ(EntryCount(), 0);
    EXPECT_EQ(b.lblFilename->text(), QStringLiteral("No images"));
}

TEST_F(BrowserEntryTest, ManageActivitiesPutsTheOldRowBackWithoutSaving)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    tbBrowser &b = Open();
    // The Preferences window is asked for on its "Activities" tab.
    QList<int> asked;
    auto &accessor = CoreServices::Instance().Windows.ShowPreferences;
    const auto previous = accessor;
    const ScopeGuard restore([&accessor, previous] { accessor = previous; });
    accessor = [&asked](int tab) { asked.append(tab); };
    struct Case {
        int chosenBefore;  // -1: none chosen
        int restored;
    } cases[] = {{-1, -1}, {2, 2}};
    for (const Case &c : cases) {
        if (c.chosenBefore >= 0) {
            b.popActivity->setCurrentIndex(c.chosenBefore);
            b.popActivity_Change();
        }
        const qint64 rows = EntryCount();
        const qsizetype before = App().Engine->AppLogCount();
        b.popActivity->setCurrentIndex(3);
        b.popActivity_Change();
        EXPECT_EQ(b.popActivity->currentIndex(), c.restored);
        EXPECT_EQ(EntryCount(), rows);
        EXPECT_TRUE(LogSince(before).filter(QStringLiteral("INSERT INTO entries")).isEmpty());
    }
    EXPECT_EQ(asked, (QList<int>{2, 2}));
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("103||0"));
}

TEST_F(BrowserEntryTest, ChangingTheYearShowsACaptureOfTheNewSelection)
{
    WriteCapture(2023, 5, 1, 8, 0, 0);
    WriteCapture(2024, 3, 5, 9, 0, 0);
    tbBrowser &b = Open();
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 09:00:00"));
    b.popYear->setCurrentIndex(1);
    b.popYear_Change();
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2023-05-01 08:00:00"));
    b.txtEntry->setText(QStringLiteral("old year"));
    b.txtEntry_LostFocus();
    EXPECT_EQ(StoredEntry(QStringLiteral("2023-05-01 08:00:00")), QStringLiteral("0|old year|0"));
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:00:00")), QString());
}

TEST_F(BrowserEntryTest, JumpToFindsTheCaptureToTheSecond)
{
    WriteDay(2024, 3, 5, 14, 4, 6, 30);  // 14:04:00 .. 14:06:30
    WriteCapture(2023, 1, 2, 8, 0, 0);
    App().Engine->TimeEntries->SetEntry(QStringLiteral("2024-03-05 14:05:30"), 0, QStringLiteral("Planning"), 0);
    App().Engine->TimeEntries->SetEntry(QStringLiteral("2024-03-05 14:05:00"), 0, QStringLiteral("Standup"), 0);
    tbBrowser &b = Open();
    b.popYear->setCurrentIndex(1);
    b.popYear_Change();
    struct Case {
        Date at;
        const char *entry;
        bool found;
        const char *shown;
        const char *lastLine;
    } cases[] = {
        {Date(2024, 3, 5, 14, 5, 30), "planning", true, "2024-03-05 14:05:30", "Found entry"},
        {Date(2024, 3, 5, 14, 5, 0), "", true, "2024-03-05 14:05:00", "Found entry"},
        // No capture at that second: the last one of the minute, then the next minute.
        {Date(2024, 3, 5, 14, 4, 45), "Standup", true, "2024-03-05 14:05:00", "Found entry"},
        {Date(2024, 3, 5, 14, 5, 0), "Lunch", false, "2024-03-05 14:06:00", "Entry not found"},
        {Date(2022, 3, 5, 14, 5, 0), "", false, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const qsizetype before = App().Engine->AppLogCount();
        EXPECT_EQ(b.DoJumpTo(c.at, QString::fromLatin1(c.entry)), c.found) << c.entry;
        const QStringList lines = LogSince(before);
        EXPECT_TRUE(lines.contains(QStringLiteral("DoJumpTo(%1; %2)").arg(c.at.SQLDateTime(), QString::fromLatin1(c.entry))));
        if (c.shown) {
            EXPECT_EQ(CurrentTime(b), QString::fromLatin1(c.shown)) << c.entry;
            EXPECT_EQ(lines.last(), QString::fromLatin1(c.lastLine)) << c.entry;
        }
    }
}

}  // namespace

namespace {

using BrowserFocusTest = BrowserFixture;

TEST_F(BrowserFocusTest, EscapeSavesAndHandsTheKeysToTheUnseenField)
{
    WriteDay(2024, 3, 5, 9, 30, 3, 20);
    tbBrowser &b = Open();
    QApplication::setActiveWindow(&b);
    b.txtEntry->setFocus();
    ASSERT_TRUE(b.txtEntry->hasFocus());
    b.txtEntry->setText(QStringLiteral("Review"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(b.txtEntry, &escape);
    // The unseen field has no size, yet it holds the focus.
    EXPECT_TRUE(b.txtNavKeys->hasFocus());
    EXPECT_EQ(b.txtNavKeys->size(), QSize(0, 0));
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("0|Review|0"));
    // Arrow keys typed into it step through the day.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(b.txtNavKeys, &right);
    EXPECT_EQ(b.ImageIndex, 2);
    // A click in the capture view gives it the keys again.
    b.txtEntry->setFocus();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(b.ImageView, &press);
    EXPECT_TRUE(b.txtNavKeys->hasFocus());
}

}  // namespace

namespace {

using BrowserActivitiesTest = BrowserFixture;

TEST_F(BrowserActivitiesTest, ARefillAfterTheActivitiesChangedSavesNothing)
{
    WriteDay(2024, 3, 5, 9, 30, 2, 20);
    tbBrowser &b = Open();
    b.popActivity->setCurrentIndex(1);
    b.popActivity_Change();
    ASSERT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("102||0"));
    // The first activity goes: the refill still shows "Meetings", now first.
    App().Engine->SetActivities(QStringLiteral(R"([{"id":102,"name":"Meetings"},{"id":103,"name":"Mail"}])"));
    EXPECT_EQ(b.popActivity->currentText(), QStringLiteral("Meetings"));
    EXPECT_EQ(b.popActivity->currentIndex(), 0);
    b.GoNext();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:30:00")), QStringLiteral("102||0"));
    EXPECT_EQ(EntryCount(), 1);
}

}  // namespace
