#include "EntryBrowserFixture.h"
#include "core/AfterQuit.h"
#include "core/DatabaseLockedElsewhere.h"
#include "core/LockHeldUntilFileHolds.h"
#include "core/services/CoreServices.h"
#include "platform/ScopeGuard.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>

#include <optional>
#include <utility>

namespace {

class EntryBrowserRowTest : public EntryBrowserFixture {
protected:
    // The week of 2021-10-11 (Monday weeks) with one entry under test and a
    // neighbour it may be moved onto.
    tbEntryBrowserRow &ShowRow()
    {
        AddEntry(QStringLiteral("2021-10-15 09:30:27"), 101, QStringLiteral("Write"), 1.5);
        AddEntry(QStringLiteral("2021-10-15 10:00:27"), 102, QStringLiteral("Neighbour"), 0.5);
        E().WeekStart = 2;
        tbEntryBrowser &window = OpenWeek(QStringLiteral("2021-10-11 - 2021-10-17"));
        EXPECT_EQ(window.Rows.size(), 2);
        return *window.Rows.first();
    }

    // A file that is no database takes time.db's place while the program
    // runs, as a user's copy over it would.
    static void PutNoDatabaseInPlace()
    {
        const QString db = E().TimeDB->DatabaseFile();
        const QString other = E().DataFolder() + QStringLiteral("/other");
        {
            QFile file(other);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("this is not a database\n");
        }
        ASSERT_TRUE(QFile::remove(db));
        ASSERT_TRUE(QFile::rename(other, db));
    }

    // The field loses the focus; the save it queued then runs.
    static void LeaveField(QLineEdit *field)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &out);
        QApplication::processEvents();
    }
};

TEST_F(EntryBrowserRowTest, EditsAreSavedOrRefusedOnLeavingAField)
{
    const QString kDate = QStringLiteral("Date format incorrect, please check date and time values");
    const struct {
        const char *what;
        const char *date, *start, *entry, *duration;
        QStringList keys;       // every key of the table afterwards
        const char *stored;     // what the entry's key holds afterwards
        const char *key;        // the row's key afterwards
        const char *message;    // the message box, if any
    } cases[] = {
        {"text only: same key, seconds kept", "2021-10-15", "09:30", "Rewrite", "1.5",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Rewrite|1.5", "2021-10-15 09:30:27", nullptr},
        {"later start: moved with its seconds", "2021-10-15", "09:45", "Write", "1.5",
         {"2021-10-15 09:45:27", "2021-10-15 10:00:27"}, "101|Write|1.5", "2021-10-15 09:45:27", nullptr},
        {"another day, outside the week", "2021-10-20", "09:30", "Write", "1.5",
         {"2021-10-15 10:00:27", "2021-10-20 09:30:27"}, "101|Write|1.5", "2021-10-20 09:30:27", nullptr},
        {"onto the neighbour: refused", "2021-10-15", "10:00", "Write", "1.5",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Write|1.5", "2021-10-15 09:30:27",
         "Another entry already starts at 2021-10-15 10:00:27. The entry was not moved; please choose another date or start time."},
        {"empty date", "", "09:30", "Changed", "1.5", {"2021-10-15 09:30:27", "2021-10-15 10:00:27"},
         "101|Write|1.5", "2021-10-15 09:30:27", "Date format incorrect, please check date and time values"},
        {"minute out of range", "2021-10-15", "09:75", "Changed", "1.5",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Write|1.5", "2021-10-15 09:30:27",
         "Date format incorrect, please check date and time values"},
        {"a suffix in the last places", "2021-10-15", "09:30 PM", "Changed", "1.5",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Write|1.5", "2021-10-15 09:30:27",
         "Date format incorrect, please check date and time values"},
        {"duration with a unit", "2021-10-15", "09:30", "Changed", "2h",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Changed|2", "2021-10-15 09:30:27", nullptr},
        {"duration with a decimal comma", "2021-10-15", "09:30", "Changed", "1,75",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Changed|1.75", "2021-10-15 09:30:27", nullptr},
        {"negative duration: refused", "2021-10-15", "09:30", "Changed", "-2",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Write|1.5", "2021-10-15 09:30:27",
         "A duration cannot be negative; the duration was not changed."},
        {"three digits are hours and minutes", "2021-10-15", "09:30", "Changed", "130",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Changed|1.5", "2021-10-15 09:30:27", nullptr},
        {"more than a day: refused", "2021-10-15", "09:30", "Changed", "25",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Write|1.5", "2021-10-15 09:30:27",
         "A duration cannot be longer than 24 hours; the duration was not changed."},
        {"duration as hours and minutes", "2021-10-15", "09:30", "Write", "2:15",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Write|2.25", "2021-10-15 09:30:27", nullptr},
        {"duration as minutes only", "2021-10-15", "09:30", "Write", "0:05",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Write|0.0833", "2021-10-15 09:30:27", nullptr},
        {"duration with 75 minutes: refused", "2021-10-15", "09:30", "Changed", "1:75",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Write|1.5", "2021-10-15 09:30:27",
         "Duration format incorrect, please check the duration value"},
        {"decimal duration with trailing zero", "2021-10-15", "09:30", "Write", "1.50",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Write|1.5", "2021-10-15 09:30:27", nullptr},
        {"empty duration", "2021-10-15", "09:30", "Write", "", {"2021-10-15 09:30:27", "2021-10-15 10:00:27"},
         "101|Write|0", "2021-10-15 09:30:27", nullptr},
        {"duration too large to keep", "2021-10-15", "09:30", "Write", "1e300",
         {"2021-10-15 09:30:27", "2021-10-15 10:00:27"}, "101|Write|1.5", "2021-10-15 09:30:27",
         "Duration format incorrect, please check the duration value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tbEntryBrowserRow &row = ShowRow();
        const int before = Dialogs.Count();
        row.txtDate->setText(QString::fromLatin1(c.date));
        row.txtStartTime->setText(QString::fromLatin1(c.start));
        row.txtEntry->setText(QString::fromLatin1(c.entry));
        row.txtDuration->setText(QString::fromLatin1(c.duration));
        LeaveField(row.txtDate);
        EXPECT_EQ(Keys(), c.keys);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(Stored(key).toStdString(), c.stored);
        EXPECT_EQ(row.EntryDateTime.SQLDateTime(), key);
        if (c.message) {
            ASSERT_EQ(Dialogs.Count(), before + 1);
            EXPECT_EQ(Dialogs.Last().message.toStdString(), c.message);
        } else {
            EXPECT_EQ(Dialogs.Count(), before);
        }
        // The fields show what is stored: a refused date, time or duration
        // goes back to the stored value, and a saved duration shows as kept.
        EXPECT_EQ(row.txtDate->text(), key.left(10));
        EXPECT_EQ(row.txtStartTime->text().trimmed(), key.mid(11, 5));
        const QString storedHours = Stored(key).section(QLatin1Char('|'), 2);
        EXPECT_EQ(row.txtDuration->text(), storedHours == QStringLiteral("0") ? QString() : storedHours);
        // The box takes the focus from the field; that second loss of focus
        // finds nothing left to save and shows no second box.
        const int shown = Dialogs.Count();
        LeaveField(row.txtStartTime);
        LeaveField(row.txtDuration);
        EXPECT_EQ(Dialogs.Count(), shown);
        delete tbEntryBrowser::Existing();
        ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries")));
    }
}

TEST_F(EntryBrowserRowTest, AMovedRowSavesUnderItsNewKeyAfterwards)
{
    tbEntryBrowserRow &row = ShowRow();
    row.txtStartTime->setText(QStringLiteral("09:45"));
    LeaveField(row.txtStartTime);
    row.txtEntry->setText(QStringLiteral("Later text"));
    LeaveField(row.txtEntry);
    EXPECT_EQ(Keys(), (QStringList{"2021-10-15 09:45:27", "2021-10-15 10:00:27"}));
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:45:27")), QStringLiteral("101|Later text|1.5"));
}

TEST_F(EntryBrowserRowTest, AFailedMoveIsUndoneWhole)
{
    tbEntryBrowserRow &row = ShowRow();
    // The old key cannot be removed: the new one must not stay either.
    ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral(
        "CREATE TRIGGER keep BEFORE DELETE ON entries BEGIN SELECT RAISE(ABORT, 'entries are kept'); END")));
    row.txtStartTime->setText(QStringLiteral("09:45"));
    LeaveField(row.txtStartTime);
    EXPECT_EQ(Keys(), (QStringList{"2021-10-15 09:30:27", "2021-10-15 10:00:27"}));
    EXPECT_EQ(row.EntryDateTime.SQLDateTime(), QStringLiteral("2021-10-15 09:30:27"));
    ASSERT_GE(Dialogs.Count(), 1);
    EXPECT_TRUE(Dialogs.Last().message.contains(QStringLiteral("entries are kept")));
    // No transaction is left open: a later save commits.
    ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("DROP TRIGGER keep")));
    LeaveField(row.txtStartTime);
    EXPECT_EQ(Keys(), (QStringList{"2021-10-15 09:45:27", "2021-10-15 10:00:27"}));
}

TEST_F(EntryBrowserRowTest, AFocusLossWritesOnlyWhatChanged)
{
    tbEntryBrowserRow &row = ShowRow();
    // The screenshot browser changes the entry meanwhile.
    ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("UPDATE entries SET entry = 'Newer' WHERE dateTime = ?"),
                                       {QStringLiteral("2021-10-15 09:30:27")}));
    const qsizetype mark = LogMark();
    for (QLineEdit *field : {row.txtEntry, row.txtDate, row.txtStartTime, row.txtDuration})
        LeaveField(field);
    // The same amount written differently is no change either.
    row.txtDuration->setText(QStringLiteral("1.50"));
    LeaveField(row.txtDuration);
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Newer|1.5"));
    EXPECT_TRUE(LogSince(mark).filter(QStringLiteral("INSERT INTO entries")).isEmpty());
}

TEST_F(EntryBrowserRowTest, AFocusLossQueuesItsSaveAndARebuildStillWritesIt)
{
    tbEntryBrowserRow &row = ShowRow();
    tbEntryBrowser &window = *tbEntryBrowser::Existing();
    row.txtEntry->setText(QStringLiteral("Typed"));
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(row.txtEntry, &out);
    // Not inside the handler ...
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Write|1.5"));
    EXPECT_TRUE(row.SavePending());
    // ... but before the rows are rebuilt.
    window.popWeek_Change();
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Typed|1.5"));
    ASSERT_EQ(window.Rows.size(), 2);
    EXPECT_EQ(window.Rows[0]->txtEntry->text(), QStringLiteral("Typed"));
    QApplication::processEvents();
    EXPECT_EQ(Dialogs.Count(), 0);
}

TEST_F(EntryBrowserRowTest, FillingAndClosingRowsSaveNothing)
{
    const qsizetype mark = LogMark();
    tbEntryBrowserRow &row = ShowRow();
    row.txtEntry->setText(QStringLiteral("Never saved"));
    row.UpdatingEntry = true;  // as the week view does before closing a row
    LeaveField(row.txtEntry);
    delete tbEntryBrowser::Existing();
    QApplication::processEvents();
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Write|1.5"));
    EXPECT_TRUE(LogSince(mark).filter(QStringLiteral("INSERT INTO entries")).isEmpty());
}

TEST_F(EntryBrowserRowTest, ClosingTheWindowKeepsTheEditInHand)
{
    // How the edit stands when the user closes the window.
    enum class Edit { FocusedField, QueuedSave, FocusedUnchanged, OtherRowFocused };
    const struct {
        const char *name;
        Edit edit;
        QString stored;
    } cases[] = {
        {"typed into the field with the focus", Edit::FocusedField, QStringLiteral("101|Closing|1.5")},
        {"left, its save still queued", Edit::QueuedSave, QStringLiteral("101|Closing|1.5")},
        {"focused, nothing typed", Edit::FocusedUnchanged, QStringLiteral("101|Write|1.5")},
        // Only a focus loss writes: a field changed by code, not left, is no edit.
        {"another row has the focus", Edit::OtherRowFocused, QStringLiteral("101|Write|1.5")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries"));
        tbEntryBrowserRow &row = ShowRow();
        tbEntryBrowser &window = *tbEntryBrowser::Existing();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QLineEdit *focused = c.edit == Edit::OtherRowFocused ? window.Rows[1]->txtEntry : row.txtEntry;
        focused->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(focused->hasFocus());
        const qsizetype mark = LogMark();
        if (c.edit != Edit::FocusedUnchanged)
            row.txtEntry->setText(QStringLiteral("Closing"));
        if (c.edit == Edit::QueuedSave) {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(row.txtEntry, &out);
            ASSERT_TRUE(row.SavePending());
        }
        window.close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(tbEntryBrowser::Existing());
        EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), c.stored);
        EXPECT_EQ(Stored(QStringLiteral("2021-10-15 10:00:27")), QStringLiteral("102|Neighbour|0.5"));
        if (c.stored.contains(QStringLiteral("Write"))) {
            EXPECT_TRUE(LogSince(mark).filter(QStringLiteral("INSERT INTO entries")).isEmpty());
        }
        EXPECT_EQ(Dialogs.Count(), 0);
    }
}

TEST_F(EntryBrowserRowTest, AnEditWhoseSaveFailedIsWrittenBeforeTheRowsGo)
{
    // The edit fails while another program holds the file; the user sees the
    // message, the program lets go, and the user goes elsewhere first.
    enum class Then { CloseTheWindow, ChooseTheWeekAgain };
    for (const Then then : {Then::CloseTheWindow, Then::ChooseTheWeekAgain}) {
        SCOPED_TRACE(then == Then::CloseTheWindow ? "closing the window" : "choosing the week again");
        E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries"));
        tbEntryBrowserRow &row = ShowRow();
        tbEntryBrowser &window = *tbEntryBrowser::Existing();
        const qsizetype dialogs = Dialogs.Count();
        {
            SQLiteDatabase other;
            other.SetDatabaseFile(E().TimeDB->DatabaseFile());
            ASSERT_TRUE(other.Connect());
            ASSERT_TRUE(other.SQLExecute(QStringLiteral("BEGIN IMMEDIATE")));
            E().TimeDB->SetBusyTimeout(0);
            const ScopeGuard wait([] { E().TimeDB->SetBusyTimeout(5000); });
            row.txtEntry->setText(QStringLiteral("Typed while locked"));
            LeaveField(row.txtEntry);
            ASSERT_EQ(Dialogs.Count(), dialogs + 1);
            EXPECT_TRUE(Dialogs.Last().message.contains(QStringLiteral("locked")));
            EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Write|1.5"));
            ASSERT_TRUE(other.SQLExecute(QStringLiteral("ROLLBACK")));
        }
        // Another row takes the focus: nothing gives the failed row a focus
        // loss again.
        window.Rows[1]->txtEntry->setFocus();
        QApplication::processEvents();
        if (then == Then::CloseTheWindow) {
            window.close();
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            window.popWeek_Change();
        }
        const QString kept = QStringLiteral("101|Typed while locked|1.5");
        EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), kept);
        EXPECT_EQ(Stored(QStringLiteral("2021-10-15 10:00:27")), QStringLiteral("102|Neighbour|0.5"));
        EXPECT_EQ(Dialogs.Count(), dialogs + 1);
        if (tbEntryBrowser *open = tbEntryBrowser::Existing()) {
            open->close();
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(EntryBrowserRowTest, AnEditElsewhereInTheRowKeepsAVeryLongEntryWhole)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QString(99, QLatin1Char('x')) + QString::number(i % 10);
    AddEntry(QStringLiteral("2021-10-13 08:00:00"), 101, text, 0);
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2021-10-11 - 2021-10-17"));
    ASSERT_EQ(window.Rows.size(), 1);
    tbEntryBrowserRow &row = *window.Rows.first();
    // Lengths first: a failure need not print 40,000 characters.
    ASSERT_EQ(row.txtEntry->text().size(), text.size());
    row.txtDuration->setText(QStringLiteral("2"));
    LeaveField(row.txtDuration);
    const QString stored = Stored(QStringLiteral("2021-10-13 08:00:00"));
    const QString expected = QStringLiteral("101|") + text + QStringLiteral("|2");
    ASSERT_EQ(stored.size(), expected.size());
    EXPECT_TRUE(stored == expected);
}

// A save refused by another program's lock is one attempt and one box: the
// box takes the focus from the field the user went on to, and the window
// comes back when it closes; neither tries the same write again (with SQLite's
// wait each try would hold the window once more), and the edit stays.
TEST_F(EntryBrowserRowTest, AnEditALockedDatabaseRefusesIsTriedOnceAndKept)
{
    tbEntryBrowserRow &row = ShowRow();
    tbEntryBrowser &window = *tbEntryBrowser::Existing();
    window.activateWindow();
    row.txtDate->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), row.txtDate);
    DatabaseLockedElsewhere lock(E().TimeDB);
    bool boxTookFocus = false;
    Dialogs.WhenAsked([&](const DialogRecord &) {
        if (std::exchange(boxTookFocus, true))
            return;
        // The box is up: the field loses the focus to it, and the box's own
        // event loop runs what that queued.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(row.txtDate, &out);
        QApplication::processEvents();
    });
    const int before = Dialogs.Count();
    row.txtEntry->setText(QStringLiteral("Typed while locked"));
    LeaveField(row.txtEntry);
    ASSERT_EQ(Dialogs.Count(), before + 1);
    EXPECT_TRUE(Dialogs.Last().message.contains(QStringLiteral("locked by another program")));
    EXPECT_TRUE(Dialogs.Last().message.contains(QStringLiteral("Your edit is kept")));
    // The box is closed and the window is active again.
    window.RereadWeek();
    EXPECT_EQ(Dialogs.Count(), before + 1);
    EXPECT_EQ(row.txtEntry->text(), QStringLiteral("Typed while locked"));
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Write|1.5"));
    lock.Release();
    LeaveField(row.txtDate);
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Typed while locked|1.5"));
    EXPECT_EQ(Dialogs.Count(), before + 1);
}

// While SQLite waits for another program's lock, the edit is in no file
// yet: it is in the journal of held edits before the wait, so a kill or a
// logout meanwhile loses nothing. Once the lock goes, the wait ends in the
// write, and nothing is held any more.
TEST_F(EntryBrowserRowTest, AnEditWaitingForAnotherProgramsLockIsOnDiskWhileItWaits)
{
    tbEntryBrowserRow &row = ShowRow();
    const QString key = QStringLiteral("2021-10-15 09:30:27");
    const int before = Dialogs.Count();
    // Long enough for the holder to see the journal and let go.
    E().TimeDB->SetBusyTimeout(20000);
    {
        LockHeldUntilFileHolds lock(E().TimeDB->DatabaseFile(), E().HeldEdits->Path(), "Typed while waiting");
        row.txtEntry->setText(QStringLiteral("Typed while waiting"));
        LeaveField(row.txtEntry);
        lock.Join();
        EXPECT_TRUE(lock.Seen().contains("\"key\": \"2021-10-15 09:30:27\"")) << lock.Seen().toStdString();
    }
    EXPECT_EQ(Stored(key), QStringLiteral("101|Typed while waiting|1.5"));
    EXPECT_EQ(Dialogs.Count(), before);
    EXPECT_FALSE(row.HoldsUnsavedEdit());
    EXPECT_FALSE(QFile::exists(E().HeldEdits->Path()));
}

// The screenshot browser adds an entry to the week while a row holds an edit
// the lock refused; coming back to the window must not build the week anew
// from the file and drop that edit with its row.
TEST_F(EntryBrowserRowTest, AnEditALockedDatabaseRefusedOutlivesAnEntryAddedElsewhere)
{
    tbEntryBrowserRow &row = ShowRow();
    tbEntryBrowser &window = *tbEntryBrowser::Existing();
    const int before = Dialogs.Count();
    {
        DatabaseLockedElsewhere lock(E().TimeDB);
        row.txtEntry->setText(QStringLiteral("Typed while locked"));
        LeaveField(row.txtEntry);
        ASSERT_EQ(Dialogs.Count(), before + 1);
    }
    AddEntry(QStringLiteral("2021-10-14 08:00:00"), 102, QStringLiteral("From the captures"), 0.25);
    window.RereadWeek();
    ASSERT_EQ(window.Rows.size(), 2);
    EXPECT_EQ(window.Rows.first()->txtEntry->text(), QStringLiteral("Typed while locked"));
    window.close();
    QApplication::processEvents();
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Typed while locked|1.5"));
    EXPECT_EQ(Dialogs.Count(), before + 1);
}

// The window closes while another program holds the file, with the focus in
// the field typed into: the question about the edit takes the focus from
// it, and its own event loop runs what that queued. That is no step of the
// user's away from the row: nothing is tried again behind the question
// (with SQLite's wait the window would hang meanwhile), and no second box
// comes up over it.
TEST_F(EntryBrowserRowTest, TheQuestionAtACloseOverALockedFileIsTheOnlyBox)
{
    tbEntryBrowserRow &row = ShowRow();
    tbEntryBrowser &window = *tbEntryBrowser::Existing();
    QApplication::setActiveWindow(&window);
    row.txtEntry->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), row.txtEntry);
    DatabaseLockedElsewhere lock(E().TimeDB);
    row.txtEntry->setText(QStringLiteral("Typed while locked"));
    bool boxTookFocus = false;
    Dialogs.WhenAsked([&](const DialogRecord &) {
        if (std::exchange(boxTookFocus, true))
            return;
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(row.txtEntry, &out);
        QApplication::processEvents();
    });
    const int before = Dialogs.Count();
    const qsizetype mark = LogMark();
    Dialogs.PushAnswer(0); // "Keep Window Open"
    window.close();
    QApplication::processEvents();
    ASSERT_EQ(Dialogs.Count(), before + 1) << Dialogs.Last().message.toStdString();
    EXPECT_EQ(Dialogs.Last().buttons,
        QStringList({ QStringLiteral("Keep Window Open"), QStringLiteral("Close Without Saving") }));
    EXPECT_EQ(LogSince(mark).filter(QStringLiteral("INSERT INTO entries")).size(), 1);
    EXPECT_EQ(row.txtEntry->text(), QStringLiteral("Typed while locked"));
    lock.Release();
    LeaveField(row.txtEntry);
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Typed while locked|1.5"));
}

// A file that is not a database put in place of time.db while the week is
// shown: only a later start can write the edit, once a usable time.db is in
// place. The quit that leads there keeps the edit for that start instead of
// asking whether to lose it.
TEST_F(EntryBrowserRowTest, AnEditOnlyTheNextStartCanWriteIsKeptForItByAQuitWithoutAsking)
{
    const QString key = QStringLiteral("2021-10-15 09:30:27");
    const QString folder = E().DataFolder();
    const QString db = E().TimeDB->DatabaseFile();
    {
        const AfterQuit afterQuit;
        tbEntryBrowserRow &row = ShowRow();
        ASSERT_NO_FATAL_FAILURE(PutNoDatabaseInPlace());
        row.txtEntry->setText(QStringLiteral("Typed"));
        LeaveField(row.txtEntry);
        ASSERT_FALSE(E().TimeDatabaseUsable());
        const int before = Dialogs.Count();
        Dialogs.PushAnswer(1); // "Quit" in the quit confirmation
        EXPECT_TRUE(App().Quit(0));
        // The confirmation alone.
        EXPECT_EQ(Dialogs.Count(), before + 1) << Dialogs.Last().message.toStdString();
        EXPECT_TRUE(QFile::exists(E().HeldEdits->Path()));
    }
    if (tbEntryBrowser *window = tbEntryBrowser::Existing())
        delete window;
    EngineTestHelper::Stop();
    ASSERT_TRUE(QFile::remove(db));
    EngineTestHelper::Start(folder);
    EXPECT_EQ(Stored(key), QStringLiteral("101|Typed|1.5"));
}

// With a file that is no database in place of time.db, one row's edit is
// refused on leaving it, and the user goes on typing into another row while
// no window is active: a box that closes leaves none active where no window
// manager gives the activation back, yet the keys still reach the field the
// window had focused. A session that ends then keeps both edits for the next
// start, which writes both.
TEST_F(EntryBrowserRowTest, ASessionEndingWhileNoWindowIsActiveKeepsTheEditBeingTyped)
{
    const QString folder = E().DataFolder();
    const QString db = E().TimeDB->DatabaseFile();
    {
        const AfterQuit afterQuit;
        tbEntryBrowserRow &first = ShowRow();
        tbEntryBrowser &window = *tbEntryBrowser::Existing();
        tbEntryBrowserRow &second = *window.Rows.last();
        ASSERT_NO_FATAL_FAILURE(PutNoDatabaseInPlace());
        first.txtEntry->setText(QStringLiteral("Left"));
        LeaveField(first.txtEntry);
        ASSERT_FALSE(E().TimeDatabaseUsable());
        QApplication::setActiveWindow(&window);
        second.txtEntry->setFocus(Qt::OtherFocusReason);
        QApplication::setActiveWindow(nullptr);
        QApplication::processEvents();
        second.txtEntry->setText(QStringLiteral("Still typing"));
        ASSERT_EQ(window.focusWidget(), second.txtEntry);
        ASSERT_EQ(QApplication::focusWidget(), nullptr);
        App().SessionEnding(QStringLiteral("SIGTERM"));
        EXPECT_TRUE(App().Quit(0));
        EXPECT_EQ(E().HeldEdits->AllHeld().size(), 2);
    }
    if (tbEntryBrowser *window = tbEntryBrowser::Existing())
        delete window;
    EngineTestHelper::Stop();
    ASSERT_TRUE(QFile::remove(db));
    EngineTestHelper::Start(folder);
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Left|1.5"));
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 10:00:27")), QStringLiteral("102|Still typing|0.5"));
}

// The rows would go (the window closes, another week is chosen, the
// application quits) while another program still holds the file: the user
// is asked, once. Keeping leaves the window, the week and the edit, which is
// written once the file is free; going on loses the edit as it did.
TEST_F(EntryBrowserRowTest, AnEditStillRefusedWhenTheRowsWouldGoIsLostOnlyWhenTheUserSaysSo)
{
    enum class Step { CloseTheWindow, ChooseAnotherWeek, Quit };
    const struct {
        const char *name;
        Step step;
        bool keep;
        const char *goOn;
    } cases[] = {
        {"close, keep", Step::CloseTheWindow, true, "Close Without Saving"},
        {"close, lose", Step::CloseTheWindow, false, "Close Without Saving"},
        {"another week, keep", Step::ChooseAnotherWeek, true, "Change Week Without Saving"},
        {"another week, lose", Step::ChooseAnotherWeek, false, "Change Week Without Saving"},
        {"quit, keep", Step::Quit, true, "Quit Without Saving"},
        {"quit, lose", Step::Quit, false, "Quit Without Saving"},
    };
    const QString week = QStringLiteral("2021-10-11 - 2021-10-17");
    const QString otherWeek = QStringLiteral("2021-10-18 - 2021-10-24");
    const QString key = QStringLiteral("2021-10-15 09:30:27");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const AfterQuit afterQuit;
        if (tbEntryBrowser *open = tbEntryBrowser::Existing())
            delete open;
        E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries"));
        AddEntry(QStringLiteral("2021-10-20 09:00:00"), 102, QStringLiteral("Next week"), 1);
        tbEntryBrowserRow &row = ShowRow();
        QPointer<tbEntryBrowser> window = tbEntryBrowser::Existing();
        const int before = Dialogs.Count();
        // The step as the user takes it; false when it did not go ahead.
        const auto step = [&] {
            switch (c.step) {
            case Step::CloseTheWindow:
                window->close();
                QApplication::processEvents();
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !window;
            case Step::ChooseAnotherWeek:
                ChooseWeek(*window, otherWeek);
                return window->popWeek->currentText() == otherWeek;
            case Step::Quit:
                return App().Quit(0);
            }
            return false;
        };
        DatabaseLockedElsewhere lock(E().TimeDB);
        row.txtEntry->setText(QStringLiteral("Typed while locked"));
        LeaveField(row.txtEntry);
        ASSERT_EQ(Dialogs.Count(), before + 1);
        const QString journal = E().HeldEdits->Path();
        EXPECT_TRUE(QFile::exists(journal));
        const int confirmed = c.step == Step::Quit ? 1 : 0;
        if (confirmed)
            Dialogs.PushAnswer(1);  // "Quit" in the quit confirmation
        const int asked = Dialogs.Count() + confirmed + 1;
        Dialogs.PushAnswer(c.keep ? 0 : 1);
        const bool wentOn = step();
        ASSERT_EQ(Dialogs.Count(), asked);
        const DialogRecord question = Dialogs.Last();
        EXPECT_TRUE(question.message.contains(QStringLiteral("locked by another program")));
        EXPECT_EQ(
            question.buttons, QStringList({QStringLiteral("Keep Window Open"), QString::fromUtf8(c.goOn)}));
        if (!c.keep) {
            EXPECT_TRUE(wentOn);
            EXPECT_FALSE(QFile::exists(journal));
            lock.Release();
            EXPECT_EQ(Stored(key), QStringLiteral("101|Write|1.5"));
            continue;
        }
        EXPECT_TRUE(QFile::exists(journal));
        EXPECT_FALSE(wentOn);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->popWeek->currentText(), week);
        ASSERT_EQ(window->Rows.size(), 2);
        EXPECT_EQ(window->Rows.first()->txtEntry->text(), QStringLiteral("Typed while locked"));
        EXPECT_EQ(Stored(key), QStringLiteral("101|Write|1.5"));
        // The file is free: the same step writes the edit and goes ahead.
        lock.Release();
        if (confirmed)
            Dialogs.PushAnswer(1);
        EXPECT_TRUE(step());
        EXPECT_EQ(Stored(key), QStringLiteral("101|Typed while locked|1.5"));
        EXPECT_EQ(Dialogs.Count(), asked + confirmed);
        EXPECT_FALSE(QFile::exists(journal));
    }
}

// An edit another program's lock refused outlives the process: killed, or
// quit by a session that ends (which asks nothing), the next start holds it
// again and writes it once the file is free, the move of an entry as well.
TEST_F(EntryBrowserRowTest, AnEditStillRefusedWhenTheProcessEndsIsWrittenAtTheNextStartOnceTheFileIsFree)
{
    const struct {
        const char *name;
        bool sessionEnds;
        const char *start;
        const char *writtenAs;
    } cases[] = {
        { "killed", false, "09:30", "2021-10-15 09:30:27" },
        { "killed after a move", false, "09:45", "2021-10-15 09:45:27" },
        { "the session ends", true, "09:30", "2021-10-15 09:30:27" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = E().DataFolder();
        E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries"));
        tbEntryBrowserRow &row = ShowRow();
        SQLiteDatabase holder;
        holder.SetDatabaseFile(E().TimeDB->DatabaseFile());
        ASSERT_TRUE(holder.Connect());
        ASSERT_TRUE(holder.SQLExecute(QStringLiteral("BEGIN EXCLUSIVE")));
        E().TimeDB->SetBusyTimeout(0);
        row.txtEntry->setText(QStringLiteral("Typed while locked"));
        row.txtStartTime->setText(QString::fromLatin1(c.start));
        // A kill while the refusal's box waits for the user loses nothing.
        bool onDiskUnderTheBox = false;
        Dialogs.WhenAsked([&](const DialogRecord &) {
            onDiskUnderTheBox = E().HeldEdits->AllHeld().size() == 1 && QFile::exists(E().HeldEdits->Path());
        });
        LeaveField(row.txtEntry);
        Dialogs.WhenAsked(nullptr);
        ASSERT_TRUE(row.HoldsUnsavedEdit());
        EXPECT_TRUE(onDiskUnderTheBox);
        if (c.sessionEnds) {
            const AfterQuit afterQuit;
            App().SessionEnding(QStringLiteral("SIGTERM"));
            EXPECT_TRUE(App().Quit(0));
        } else {
            // Nothing of the close or the quit runs: the objects simply go.
            delete tbEntryBrowser::Existing();
        }
        const int told = Dialogs.Count();
        EngineTestHelper::Stop();

        Engine &engine = EngineTestHelper::StartWaitingForLocks(folder, 10);
        EXPECT_TRUE(engine.TimeDatabaseLocked());
        EXPECT_TRUE(engine.HeldEdits->HasRecovered());
        ASSERT_TRUE(holder.SQLExecute(QStringLiteral("ROLLBACK")));
        holder.Close();
        for (int i = 0; i < 50 && engine.TimeDatabaseLocked(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        EXPECT_FALSE(engine.HeldEdits->HasRecovered());
        EXPECT_FALSE(QFile::exists(engine.HeldEdits->Path()));
        EXPECT_EQ(
            Keys(), QStringList({ QString::fromLatin1(c.writtenAs), QStringLiteral("2021-10-15 10:00:27") }));
        EXPECT_EQ(Stored(QString::fromLatin1(c.writtenAs)), QStringLiteral("101|Typed while locked|1.5"));
        EXPECT_EQ(Dialogs.Count(), told);
    }
}

// The question about edits still refused names what refused them: a full
// disk or a file that cannot be written is no other program's lock, and
// waiting for one to let go would not get the edit written.
TEST_F(EntryBrowserRowTest, TheHeldEditsQuestionNamesWhatRefusedTheEdit)
{
    const struct {
        const char *name;
        const char *refuse; // on the window's own connection; empty: another program's lock
        const char *allow;
        const char *why;
        const char *whenSaved;
    } cases[] = {
        { "locked", "", "", "locked by another program", "once the file is free" },
        { "full disk", "PRAGMA max_page_count = 1", "PRAGMA max_page_count = 1073741823",
            "the disk that holds the time database is full", "once there is room on the disk again" },
        { "read-only", "PRAGMA query_only = ON", "PRAGMA query_only = OFF", "the time database is read-only",
            "once it can be written again" },
    };
    const QString key = QStringLiteral("2021-10-15 09:30:27");
    // Longer than a page: a full file has no room for it.
    const QString typed = QStringLiteral("Typed while refused ") + QString(9000, QLatin1Char('x'));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (tbEntryBrowser *open = tbEntryBrowser::Existing())
            delete open;
        E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries"));
        tbEntryBrowserRow &row = ShowRow();
        QPointer<tbEntryBrowser> window = tbEntryBrowser::Existing();
        const bool locked = QString::fromUtf8(c.refuse).isEmpty();
        std::optional<DatabaseLockedElsewhere> lock;
        if (locked)
            lock.emplace(E().TimeDB);
        else {
            // No free pages left over from earlier cases either.
            ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("VACUUM")));
            ASSERT_TRUE(E().TimeDB->SQLExecute(QString::fromUtf8(c.refuse)));
        }
        // The next case, and the fixture's end, find the file writable.
        const ScopeGuard allow([&] {
            if (!locked)
                E().TimeDB->SQLExecute(QString::fromUtf8(c.allow));
        });
        row.txtEntry->setText(typed);
        LeaveField(row.txtEntry);
        ASSERT_EQ(Stored(key), QStringLiteral("101|Write|1.5"));
        const int before = Dialogs.Count();
        Dialogs.PushAnswer(0); // "Keep Window Open"
        window->close();
        QApplication::processEvents();
        ASSERT_EQ(Dialogs.Count(), before + 1);
        const DialogRecord question = Dialogs.Last();
        EXPECT_TRUE(question.message.contains(QString::fromUtf8(c.why))) << question.message.toStdString();
        EXPECT_TRUE(question.explanation.contains(QString::fromUtf8(c.whenSaved)))
            << question.explanation.toStdString();
        if (!locked) {
            EXPECT_FALSE(question.message.contains(QStringLiteral("locked")))
                << question.message.toStdString();
        }
        ASSERT_TRUE(window && window->isVisible());
        EXPECT_TRUE(row.txtEntry->text() == typed);
        // The cause is gone: closing writes the edit.
        if (locked)
            lock->Release();
        else
            ASSERT_TRUE(E().TimeDB->SQLExecute(QString::fromUtf8(c.allow)));
        window->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window);
        EXPECT_TRUE(Stored(key) == QStringLiteral("101|") + typed + QStringLiteral("|1.5"));
    }
}

TEST_F(EntryBrowserRowTest, EscapeLeavesTheFieldAndSaves)
{
    tbEntryBrowserRow &row = ShowRow();
    tbEntryBrowser &window = *tbEntryBrowser::Existing();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    row.txtEntry->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(row.txtEntry->hasFocus());
    row.txtEntry->setText(QStringLiteral("Escaped"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(row.txtEntry, &escape);
    EXPECT_TRUE(row.txtNavKeys->hasFocus());
    QApplication::processEvents();
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Escaped|1.5"));
    // Keys typed now change no visible field.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(row.txtNavKeys, &key);
    EXPECT_EQ(row.txtEntry->text(), QStringLiteral("Escaped"));
    EXPECT_EQ(row.txtNavKeys->text(), QStringLiteral("x"));
}

TEST_F(EntryBrowserRowTest, ActivityChoices)
{
    tbEntryBrowserRow &row = ShowRow();
    ASSERT_EQ(row.popActivity->currentText(), QStringLiteral("Coding"));
    // Another activity saves at once.
    row.popActivity->setCurrentIndex(1);
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("102|Write|1.5"));
    EXPECT_EQ(row.OldActivityIdx, 1);

    // "Manage Activities..." puts the activity back, saves nothing and asks
    // for the Preferences window on its "Activities" tab.
    QList<int> asked;
    auto &accessor = CoreServices::Instance().Windows.ShowPreferences;
    const auto previous = accessor;
    const ScopeGuard restore([&accessor, previous] { accessor = previous; });
    accessor = [&asked](int tab) { asked.append(tab); };
    const qsizetype mark = LogMark();
    row.popActivity->setCurrentIndex(row.popActivity->count() - 1);
    EXPECT_EQ(row.popActivity->currentIndex(), 1);
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("102|Write|1.5"));
    EXPECT_EQ(asked, QList<int>{2});
    EXPECT_TRUE(LogSince(mark).filter(QStringLiteral("INSERT INTO entries")).isEmpty());

    // New activities refill every row's pop-up, keeping its activity (here
    // one no longer among them), saving nothing.
    E().SetActivities(QStringLiteral(R"([{"id":105,"name":"Design"},{"id":106,"name":"Review"},{"id":101,"name":"Coding"}])"));
    EXPECT_EQ(Items(row.popActivity),
              (QStringList{"Design", "Review", "Coding", "(removed activity)", "Manage Activities..."}));
    EXPECT_EQ(row.popActivity->currentText(), QStringLiteral("(removed activity)"));
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("102|Write|1.5"));
    // "Manage Activities..." now puts back the activity, wherever its row went.
    row.popActivity->setCurrentIndex(row.popActivity->count() - 1);
    EXPECT_EQ(row.popActivity->currentText(), QStringLiteral("(removed activity)"));
    row.txtEntry->setText(QStringLiteral("Write more"));
    LeaveField(row.txtEntry);
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("102|Write more|1.5"));
}

TEST_F(EntryBrowserRowTest, AnActivityOutsideThePopUpIsKeptOnSave)
{
    ASSERT_TRUE(E().SetActivityName(103, QStringLiteral("Retired"), true, QStringLiteral("{}"), 0, QString()));
    AddEntry(QStringLiteral("2021-10-15 09:30:27"), 103, QStringLiteral("Old work"), 1);
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2021-10-11 - 2021-10-17"));
    ASSERT_EQ(window.Rows.size(), 1);
    tbEntryBrowserRow &row = *window.Rows[0];
    EXPECT_EQ(row.popActivity->currentText(), QStringLiteral("(removed activity)"));
    row.txtEntry->setText(QStringLiteral("Old work, noted"));
    LeaveField(row.txtEntry);
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("103|Old work, noted|1"));
}

// time.db taken away while the week is shown, and a new one made there by
// the save of another row: the row still shows the entry the old file held.
// Where the new file holds none under its key, View stores the row there
// first, so the screenshot browser shows the entry's own capture with the
// entry. One another program stored there meanwhile is newer and stays.
TEST_F(EntryBrowserRowTest, ViewOverATimeDatabaseMadeAnewShowsTheEntrysCapture)
{
    const struct {
        const char *name;
        const char *storedElsewhere; // by another program into the new file
        const char *stored; // under the key afterwards
        const char *shown; // in the screenshot browser
        const char *capture; // the capture it shows
        int boxes;
    } cases[] = {
        { "none under its key", nullptr, "101|Write|1.5", "Write", "2021-10-15 09:30:27", 0 },
        { "another's under its key", "Newer", "102|Newer|2", "", "2021-10-15 09:31:00", 1 },
    };
    const QString key = QStringLiteral("2021-10-15 09:30:27");
    const QString folder = E().ScreenshotFolder() + QStringLiteral("/2021/10/15");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name : { "9-30-27_disp-1_pos0x0.jpg", "9-31-00_disp-1_pos0x0.jpg" }) {
        QImage picture(160, 90, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(folder + QLatin1Char('/') + QLatin1String(name), "JPEG"));
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tbEntryBrowserRow &row = ShowRow();
        tbEntryBrowserRow &other = *tbEntryBrowser::Existing()->Rows.last();
        ASSERT_TRUE(QFile::remove(E().TimeDB->DatabaseFile()));
        other.txtEntry->setText(QStringLiteral("Into the new file"));
        LeaveField(other.txtEntry);
        ASSERT_EQ(Keys(), QStringList { QStringLiteral("2021-10-15 10:00:27") });
        if (c.storedElsewhere)
            AddEntry(key, 102, QString::fromLatin1(c.storedElsewhere), 2);
        const int before = Dialogs.Count();
        row.btnView->click();
        EXPECT_EQ(Dialogs.Count(), before + c.boxes);
        EXPECT_EQ(Stored(key), QString::fromLatin1(c.stored));
        tbBrowser *browser = tbBrowser::Existing();
        ASSERT_TRUE(browser);
        ASSERT_TRUE(browser->ImageDateTime);
        EXPECT_EQ(browser->ImageDateTime->SQLDateTime(), QString::fromLatin1(c.capture));
        EXPECT_EQ(browser->txtEntry->text(), QString::fromLatin1(c.shown));
        delete browser;
        delete tbEntryBrowser::Existing();
        ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries")));
    }
}

TEST_F(EntryBrowserRowTest, ViewWithoutCapturesSaysWhyNothingWasFound)
{
    tbEntryBrowserRow &row = ShowRow();
    row.txtEntry->setText(QStringLiteral("Seen"));
    row.btnView->click();
    // Saved first, then the browser came up and said it found nothing.
    EXPECT_EQ(Stored(QStringLiteral("2021-10-15 09:30:27")), QStringLiteral("101|Seen|1.5"));
    ASSERT_TRUE(tbBrowser::Existing());
    ASSERT_GE(Dialogs.Count(), 1);
    EXPECT_EQ(Dialogs.Last().message,
              QStringLiteral("The entry could not be found among your screen captures (kept in ")
                  + QDir::toNativeSeparators(E().ScreenshotFolder())
                  + QStringLiteral(").\n\n"
                                   "Old screen captures are removed according to your Preferences, so the capture "
                                   "may have been removed already.\n\n"
                                   "It may also not be possible to find an exact match if you have modified the "
                                   "start date or time for this entry."));
}

}  // namespace
