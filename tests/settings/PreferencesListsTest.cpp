/*
 * Drives the Preferences window's lists of activities and publish destinations through its real
 * widgets and checks what reaches the stored settings, the time database and the secret store. A
 * test usually puts a JSON text into the engine, opens the window, which reads it, then queues
 * dialog answers and clicks a button. The answers have to be queued before the click, because the
 * dialogs take them from that queue while the click is still being handled. Cases of one table
 * share an engine, so what one case stores is there for the next, and the window is closed between
 * them where a new text must be read. PreferencesTargetsTest adds two loaded bundles, since a new
 * destination takes its settings from a bundle's manifest.
 */
#include "settings/PreferencesFixture.h"

#include "core/DatabaseLockedElsewhere.h"
#include "core/SqliteFileReader.h"

#include "core/helpers/NamedStrings.h"
#include "core/engine/PublishTargetSecrets.h"
#include "platform/FileSecretBackend.h"
#include "platform/SQLiteDatabase.h"

#include <sys/stat.h>

#include <QKeyEvent>
#include <QToolButton>

#include <optional>

namespace {

using PreferencesListsTest = PreferencesTest;

// ---------------------------------------------------------------- JSON texts

TEST_F(PreferencesListsTest, ActivitiesAreReadSortedAndWrittenBackAsStored)
{
    // A stored text, the text the window would write for it, and the list's rows joined with "|".
    // An empty list is written as "{}", not "[]", whichever form it was stored in. In the case
    // with two activities "b" (id 3) is stored before "A" (id 2); the rows read "A|b" and the
    // written array follows the rows.
    const struct {
        const char *stored;
        const char *written;
        const char *rows;
    } cases[] = {
        {"", "{}", ""},
        {"   ", "{}", ""},
        {"{}", "{}", ""},
        {"[]", "{}", ""},
        {"[{\"id\":3,\"name\":\"b\",\"publish\":true,\"mappings\":{}},{\"id\":2,\"name\":\"A\",\"publish\":false,"
         "\"mappings\":{\"Office:Timesheets\":\"J-1\"}}]",
         "[{\"id\":2,\"name\":\"A\",\"publish\":false,\"mappings\":{\"Office:Timesheets\":\"J-1\"}},{\"id\":3,\"name\":"
         "\"b\",\"publish\":true,\"mappings\":{}}]",
         "A|b"},
        // No mappings: written back with an empty object.
        {"[{\"id\":5,\"name\":\"Solo\",\"publish\":true}]",
         "[{\"id\":5,\"name\":\"Solo\",\"publish\":true,\"mappings\":{}}]", "Solo"},
        // Mapping values of other kinds keep their kind.
        {"[{\"id\":1,\"name\":\"N\",\"publish\":true,\"mappings\":{\"a:b\":12,\"c:d\":true,\"e:f\":2.5}}]",
         "[{\"id\":1,\"name\":\"N\",\"publish\":true,\"mappings\":{\"a:b\":12,\"c:d\":true,\"e:f\":2.5}}]", "N"},
        // "/" written as "\/", a line break as its escape.
        {"[{\"id\":1,\"name\":\"a/b\\nc\",\"publish\":true,\"mappings\":{}}]",
         "[{\"id\":1,\"name\":\"a\\/b\\nc\",\"publish\":true,\"mappings\":{}}]", "a/b\nc"},
    };
    for (const auto &c : cases) {
        TheEngine().SetActivities(QString::fromUtf8(c.stored));
        tbPreferences &window = Open();
        // Loading has to be back to false once the window is open, even when there was nothing to
        // read.
        EXPECT_FALSE(window.Loading);
        EXPECT_EQ(Rows(window.lstActivities).join(QLatin1Char('|')).toStdString(), c.rows) << c.stored;
        EXPECT_EQ(window.ActivitiesToJson().toStdString(), c.written) << c.stored;
        EXPECT_EQ(Dialogs.Count(), 0) << c.stored;
        // Closing also runs the deferred deletes, so the next Open builds a window that reads the
        // text set by the next case rather than returning the one already filled.
        CloseWindow();
    }
}

TEST_F(PreferencesListsTest, SavingAnUnchangedListRewritesTheRowsButNotTheFile)
{
    TheEngine().SetActivities(QStringLiteral(
        "[{\"id\":2,\"name\":\"A\",\"publish\":false,\"mappings\":{\"Office:Timesheets\":\"J-1\"}}]"));
    // Taken after the setting is stored, so the comparison covers just what opening the window and
    // saving do to the file.
    const QByteArray before = PrefsBytes();
    tbPreferences &window = Open();
    window.SaveActivities();
    EXPECT_EQ(PrefsBytes(), before);
    const auto rows = TheEngine().TimeDB->SQLSelect(QStringLiteral("SELECT id, name, publish, mappings FROM activities"));
    // Asserted, not expected: the field checks below go through this pointer and need a current
    // row.
    ASSERT_TRUE(rows);
    ASSERT_FALSE(rows->IsEOF());
    EXPECT_EQ(rows->Field(QStringLiteral("id")).IntegerValue(), 2);
    EXPECT_EQ(rows->Field(QStringLiteral("name")).StringValue(), QStringLiteral("A"));
    // The table holds the flag as a number, so the JSON false arrives as 0.
    EXPECT_EQ(rows->Field(QStringLiteral("publish")).IntegerValue(), 0);
    EXPECT_EQ(rows->Field(QStringLiteral("mappings")).StringValue(), QStringLiteral("{\"Office:Timesheets\":\"J-1\"}"));
}

TEST_F(PreferencesListsTest, DestinationsAreReadAndWrittenWithTheirSettingKinds)
{
    // Strings spelling true or false in whatever case become Booleans, so "TRUE" is written as
    // true. The match is on the whole string: " true " with its blanks stays a string, and so does
    // "30". A real 2.0 keeps its decimal, and null stays null. The uuid is written after the
    // settings wherever it stood before, and an empty one is left out.
    const struct {
        const char *stored;
        const char *written;
    } cases[] = {
        {"", "{}"},
        {"{}", "{}"},
        {"[]", "{}"},
        {"[{\"name\":\"Office\",\"tag\":\"T\",\"settings\":{\"a\":\"TRUE\",\"b\":\"false\",\"c\":\"30\",\"d\":\" true \","
         "\"e\":2.0,\"f\":7,\"g\":null,\"publishTargetName\":\"Office\"}}]",
         "[{\"name\":\"Office\",\"tag\":\"T\",\"settings\":{\"a\":true,\"b\":false,\"c\":\"30\",\"d\":\" true \","
         "\"e\":2.0,\"f\":7,\"g\":null,\"publishTargetName\":\"Office\"}}]"},
        // Without settings: written back with an empty object; sorted by name.
        {"[{\"name\":\"z\",\"tag\":\"T\"},{\"name\":\"Y\",\"tag\":\"U\",\"settings\":{\"url\":\"https://x/y\"}}]",
         "[{\"name\":\"Y\",\"tag\":\"U\",\"settings\":{\"url\":\"https:\\/\\/x\\/y\"}},{\"name\":\"z\",\"tag\":\"T\","
         "\"settings\":{}}]"},
        // The uuid of the destination's bundle is kept where there is one.
        {"[{\"name\":\"A\",\"bundleUuid\":\"5D0C2C2E\",\"tag\":\"T\",\"settings\":{}},{\"name\":\"B\",\"tag\":\"T\","
         "\"settings\":{},\"bundleUuid\":\"\"}]",
         "[{\"name\":\"A\",\"tag\":\"T\",\"settings\":{},\"bundleUuid\":\"5D0C2C2E\"},{\"name\":\"B\",\"tag\":\"T\","
         "\"settings\":{}}]"},
    };
    for (const auto &c : cases) {
        TheEngine().SetPublishTargets(QString::fromUtf8(c.stored));
        tbPreferences &window = Open();
        EXPECT_FALSE(window.Loading);
        EXPECT_EQ(window.PublishTargetsToJson().toStdString(), c.written) << c.stored;
        EXPECT_EQ(Dialogs.Count(), 0) << c.stored;
        CloseWindow();
    }
}

TEST_F(PreferencesListsTest, UnreadableStoredListsAreKeptAsideAndToldOnce)
{
    // The rows are what can still be shown of a damaged text. An array element that is no object
    // is dropped while its neighbour "Kept" stays, and an activity with a bad id or bad mappings
    // is still listed by name. In all five cases the whole stored text is put aside, even where
    // some of it was readable.
    const struct {
        const char *activities;
        const char *rows;
    } cases[] = {
        {"not json", ""},
        {"{\"id\":1}", ""},
        {"[1,{\"id\":4,\"name\":\"Kept\",\"publish\":true,\"mappings\":{}}]", "Kept"},
        {"[{\"id\":\"abc\",\"name\":\"Typed\",\"publish\":true,\"mappings\":{}}]", "Typed"},
        {"[{\"id\":4,\"name\":\"M\",\"publish\":true,\"mappings\":[1]}]", "M"},
    };
    for (const auto &c : cases) {
        const QString stored = QString::fromUtf8(c.activities);
        TheEngine().SetActivities(stored);
        // Counted before Open, because the message comes up while the window is loading. The
        // recorder is not emptied between cases, so only the difference tells.
        const int dialogs = Dialogs.Count();
        tbPreferences &window = Open();
        EXPECT_FALSE(window.Loading) << c.activities;
        EXPECT_EQ(Rows(window.lstActivities).join(QLatin1Char('|')).toStdString(), c.rows) << c.activities;
        // The copy is compared with the complete stored text, so nothing is lost when the next
        // save replaces the setting with the shown rows.
        EXPECT_EQ(TheEngine().Prefs->Get(tbPreferences::ActivitiesAsideKey(), QString()), stored) << c.activities;
        ASSERT_EQ(Dialogs.Count(), dialogs + 1) << c.activities;
        EXPECT_TRUE(Dialogs.Last().message.contains(tbPreferences::ActivitiesAsideKey()));
        // The next change stores what the window shows; the text stays aside.
        Dialogs.PushTextAnswer(QStringLiteral("New"));
        // Any save would do here; adding an activity is a change that works even when no row
        // survived the reading.
        window.btnAddActivity->click();
        EXPECT_TRUE(TheEngine().GetActivities().contains(QStringLiteral("\"name\":\"New\""))) << c.activities;
        CloseWindow();
        // Told once: the same text again is not told again.
        TheEngine().SetActivities(stored);
        // The added activity had replaced the damaged text with a well-formed one, so the text was
        // set again for this opening to meet it. The count is taken just before, and must not
        // move.
        const int told = Dialogs.Count();
        Open();
        EXPECT_EQ(Dialogs.Count(), told) << c.activities;
        CloseWindow();
    }

    // Destinations may hold credentials in the clear: kept aside, not logged.
    const QString targets = QStringLiteral("[{\"name\":\"Office\",\"settings\":{\"apiToken\":\"tok-clear\"}");
    // The text breaks off before the outer object and the array are closed, so it cannot be parsed
    // and must go aside as a whole.
    TheEngine().SetPublishTargets(targets);
    const auto log = LogMark();
    Open();
    EXPECT_EQ(TheEngine().Prefs->Get(tbPreferences::PublishTargetsAsideKey(), QString()), targets);
    EXPECT_FALSE(LogFrom(log).join(QLatin1Char('\n')).contains(QStringLiteral("tok-clear")));
    // The log has to name the key under which the text was kept, so that it can be found, without
    // quoting the text itself.
    EXPECT_FALSE(LogFrom(log).filter(tbPreferences::PublishTargetsAsideKey()).isEmpty());
}

// ---------------------------------------------------------------- activities tab

TEST_F(PreferencesListsTest, AddingAnActivityTakesTheNextIdAndRejectsUsedNames)
{
    TheEngine().SetActivities(QStringLiteral("[{\"id\":7,\"name\":\"Design\",\"publish\":true,\"mappings\":{}}]"));
    // Names are compared without regard to case, so "design" meets the existing "Design" and
    // brings up the caution. Answer 0 leads back to the name dialog, which takes the next typed
    // text; answer 2 gives up. An empty name ends quietly without a caution, while blanks alone or
    // a "|" are accepted as names.
    const struct {
        QStringList typed;   // the name dialog's answers, in turn
        QList<int> buttons;  // the caution dialog's answers (0 Enter New Name, 2 Cancel)
        const char *added;   // null: nothing added
        int cautions;
    } cases[] = {
        {{"Admin"}, {}, "Admin", 0},
        {{""}, {}, nullptr, 0},
        {{"design", "Meetings"}, {0}, "Meetings", 1},
        {{"DESIGN"}, {2}, nullptr, 1},
        {{"   "}, {}, "   ", 0},
        {{"|"}, {}, "|", 0},
    };
    // The expected id runs across the cases: it goes up by one for an added activity and stays for
    // a refused one, so a cancelled dialog must not use up an id.
    qint64 expectedId = TheEngine().GetLastActivityId();
    for (const auto &c : cases) {
        tbPreferences &window = Open();
        window.ShowTab(tbPreferences::Activities);
        for (const QString &text : c.typed)
            Dialogs.PushTextAnswer(text);
        for (int button : c.buttons)
            Dialogs.PushAnswer(button);
        const int before = Dialogs.Count();
        const auto mark = HitMark();
        const QString stored = TheEngine().GetActivities();
        window.btnAddActivity->click();
        const QList<DialogRecord> shown = Dialogs.Records().mid(before);
        // One name dialog per typed text plus the cautions: for "design" then "Meetings" that is 2
        // + 1 = 3, for "DESIGN" with Cancel 1 + 1 = 2.
        EXPECT_EQ(shown.count(), c.typed.size() + c.cautions) << c.typed.join(',').toStdString();
        EXPECT_EQ(shown.first().kind, QStringLiteral("InputBox"));
        EXPECT_EQ(shown.first().message, QStringLiteral("Enter a name for the new activity."));
        if (!c.added) {
            EXPECT_EQ(TheEngine().GetActivities(), stored);
            EXPECT_EQ(TheEngine().GetLastActivityId(), expectedId);
            // The button's event is sent even when nothing comes of the click, but the "Added
            // Activity" event must be missing.
            EXPECT_EQ(HitsFrom(mark), QStringList{QStringLiteral("event Add Activity App 1 Preferences-Button")});
            CloseWindow();
            continue;
        }
        ++expectedId;
        const ActivityRef selected = window.SelectedActivity();
        // The new activity has to be the selected one, as the checks below read it through the
        // window's selection.
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->Name, QString::fromUtf8(c.added));
        EXPECT_EQ(selected->ID, expectedId);
        EXPECT_TRUE(selected->Publish);
        EXPECT_FALSE(window.chkActPublish->isHidden());
        EXPECT_TRUE(window.chkActPublish->isChecked());
        EXPECT_EQ(TheEngine().GetLastActivityId(), expectedId);
        const QStringList rows = Rows(window.lstActivities);
        QStringList sorted = rows;
        // The list must already be in this order after the add. Names are unique without regard to
        // case, so there are no ties; by the last case the order is "   ", "Admin", "Design",
        // "Meetings", "|".
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(rows, sorted);
        EXPECT_TRUE(TheEngine().GetActivities().contains(QStringLiteral("{\"id\":%1,\"name\":\"%2\",\"publish\":true,"
                                                                        "\"mappings\":{}}")
                                                             .arg(expectedId)
                                                             .arg(QString::fromUtf8(c.added))));
        EXPECT_EQ(HitsFrom(mark).last(), QStringLiteral("event Added Activity App 1 Preferences-Set"));
        if (c.cautions) {
            EXPECT_EQ(shown.at(1).message, QStringLiteral("That name has already been used, please enter a unique name."));
            EXPECT_EQ(shown.at(1).buttons, (QStringList{QStringLiteral("Enter New Name"), QStringLiteral("Cancel")}));
        }
        CloseWindow();
    }
}

TEST_F(PreferencesListsTest, RemovingAnActivitySelectsTheRowAbove)
{
    // The row above the removed one is selected, or the new first row when the top one goes:
    // removing row 2 of A, B, C selects B, removing row 1 selects A, and removing row 0 selects B,
    // which has moved up. With the only row gone nothing is selected, and after No both the list
    // and the selection stay.
    const struct {
        const char *names;
        int removed;
        int answer;  // 0 Yes, 2 No
        const char *left;
        const char *selected;
    } cases[] = {
        {"A|B|C", 0, 0, "B|C", "B"}, {"A|B|C", 2, 0, "A|B", "B"}, {"A|B|C", 1, 0, "A|C", "A"},
        {"A", 0, 0, "", nullptr},    {"A|B", 1, 2, "A|B", "B"},
    };
    for (const auto &c : cases) {
        QString json = QStringLiteral("[");
        const QStringList names = QString::fromUtf8(c.names).split(QLatin1Char('|'));
        // Ids count from 1 in the order of the names, so "A|B" becomes an array of A with id 1 and
        // B with id 2. The comma is put before each object but the first.
        for (int i = 0; i < names.size(); ++i)
            json += QStringLiteral("%1{\"id\":%2,\"name\":\"%3\",\"publish\":true,\"mappings\":{}}")
                        .arg(i ? QStringLiteral(",") : QString())
                        .arg(i + 1)
                        .arg(names.at(i));
        TheEngine().SetActivities(json + QStringLiteral("]"));
        tbPreferences &window = Open();
        window.ShowTab(tbPreferences::Activities);
        window.lstActivities->setCurrentRow(c.removed);
        Dialogs.PushAnswer(c.answer);
        const int before = Dialogs.Count();
        window.btnRemoveActivity->click();
        ASSERT_EQ(Dialogs.Count(), before + 1);
        EXPECT_EQ(Dialogs.Last().message, QStringLiteral("Are you sure you want to remove the activity \"%1\"?")
                                              .arg(names.at(c.removed)));
        EXPECT_EQ(Dialogs.Last().buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        EXPECT_EQ(Rows(window.lstActivities).join(QLatin1Char('|')).toStdString(), c.left) << c.names;
        const ActivityRef selected = window.SelectedActivity();
        EXPECT_EQ(selected ? selected->Name.toStdString() : std::string("(none)"),
                  c.selected ? c.selected : "(none)")
            << c.names;
        // The checkbox belongs to the selected activity, so it is hidden exactly when the list has
        // been emptied.
        EXPECT_EQ(window.chkActPublish->isHidden(), c.selected == nullptr);
        if (c.answer == 0) {
            EXPECT_FALSE(TheEngine().GetActivities().contains(QStringLiteral("\"%1\"").arg(names.at(c.removed))));
        }
        CloseWindow();
    }
    // Nothing selected: only the event.
    TheEngine().SetActivities(QString());
    // Opened on an empty setting, so the button is clicked with no row to act on. No answer is
    // queued either, as no dialog may appear.
    tbPreferences &window = Open();
    const auto mark = HitMark();
    const int before = Dialogs.Count();
    window.btnRemoveActivity->click();
    EXPECT_EQ(Dialogs.Count(), before);
    EXPECT_EQ(HitsFrom(mark), QStringList{QStringLiteral("event Remove Activity App 0 Preferences-Button")});
}

TEST_F(PreferencesListsTest, ThePublishFlagIsStoredOnlyWhenTheUserSetsIt)
{
    TheEngine().SetActivities(QStringLiteral("[{\"id\":1,\"name\":\"A\",\"publish\":false,\"mappings\":{}}]"));
    tbPreferences &window = Open();
    window.ShowTab(tbPreferences::Activities);
    // Selecting a row sets the checkbox from the activity, and that must not count as a change by
    // the user. The file's bytes are compared around the selection to show it; the later click
    // goes from false to true and is stored.
    const QByteArray before = PrefsBytes();
    window.lstActivities->setCurrentRow(0);
    EXPECT_FALSE(window.chkActPublish->isChecked());
    EXPECT_EQ(PrefsBytes(), before);
    window.chkActPublish->click();
    EXPECT_EQ(TheEngine().GetActivities(),
              QStringLiteral("[{\"id\":1,\"name\":\"A\",\"publish\":true,\"mappings\":{}}]"));
    // Leaving the tab drops the shown activity.
    window.ShowTab(tbPreferences::ApplicationSettings);
    // Once the tab is left no activity is held, its checkbox is hidden and the translations built
    // for it are gone, so nothing is left that could edit a row no longer shown.
    EXPECT_EQ(window.SelectedActivity(), nullptr);
    EXPECT_TRUE(window.chkActPublish->isHidden());
    EXPECT_TRUE(window.PublishTranslations.empty());
}

// Every save of the activities rewrites each activity's row of the time
// database. Refused there (another program holds the file, or one row fails),
// no row is changed, the user is told once, and the change is written when
// the window closes.
TEST_F(PreferencesListsTest, ActivityRowsTheDatabaseRefusesAreWrittenAllOrNoneAndToldOnce)
{
    // The two cases fail at different points. The lock stops the write as a whole with SQLite's
    // error 5, busy. The trigger lets A and B through and aborts at C, the last in the list, with
    // error 19, a constraint failure; there the table is unchanged only if the first two updates
    // are rolled back.
    const struct {
        const char *name;
        // Refuses a row on the window's own connection; empty: another
        // program holds the file.
        const char *refuse;
        // A part of the message, which has to give the cause as well as SQLite's error number and
        // text.
        const char *told;
    } cases[] = {
        { "locked elsewhere", "", "locked by another program (Error: 5 - database is locked)" },
        { "the last row refused",
            "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.activities WHEN NEW.id = 3 BEGIN "
            "SELECT RAISE(ABORT, 'refused here'); END",
            "refused them (Error: 19 - refused here)" },
    };
    // Looks at the database by the file's path instead of through the engine's TimeDB, which is
    // the connection under test. A row comes back as its columns joined with "|", such as "1|A|0".
    const auto table = [] {
        return SqliteFileReader::Rows(TheEngine().DataFolder() + QStringLiteral("/time.db"),
            QStringLiteral("SELECT id, name, publish FROM activities ORDER BY id"));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the rows left by the case before, which ended with A's flag at 1, so that both
        // cases start from the same table.
        TheEngine().TimeDB->SQLExecute(QStringLiteral("DELETE FROM activities"));
        TheEngine().SetActivities(
            QStringLiteral("[{\"id\":1,\"name\":\"A\",\"publish\":false,\"mappings\":{}},"
                           "{\"id\":2,\"name\":\"B\",\"publish\":true,\"mappings\":{}},"
                           "{\"id\":3,\"name\":\"C\",\"publish\":true,\"mappings\":{}}]"));
        tbPreferences &window = Open();
        // Puts the three rows into the table before anything is refused. The trigger fires on
        // UPDATE alone, so it would have nothing to refuse if the rows were not there yet.
        window.SaveActivities();
        const QStringList before = table();
        ASSERT_EQ(before,
            (QStringList { QStringLiteral("1|A|0"), QStringLiteral("2|B|1"), QStringLiteral("3|C|1") }));
        window.ShowTab(tbPreferences::Activities);
        window.lstActivities->setCurrentRow(0);
        // Optional because only the first case locks the file; the lock has to outlive this branch
        // and is let go further down, while the window is still open.
        std::optional<DatabaseLockedElsewhere> lock;
        const QString refuse = QString::fromUtf8(c.refuse);
        // The trigger is a temporary one, which SQLite keeps for the connection that made it. It
        // therefore has to be created through TimeDB itself, or the window's writes would not meet
        // it.
        if (refuse.isEmpty())
            lock.emplace(TheEngine().TimeDB);
        else
            ASSERT_TRUE(TheEngine().TimeDB->SQLExecute(refuse));
        // Marked after the lock or trigger is in place and before the click, so the counts below
        // cover the refused save alone.
        const int dialogs = Dialogs.Count();
        const qsizetype mark = LogMark();
        window.chkActPublish->click();
        // The setting keeps the change; the table none of it.
        EXPECT_TRUE(TheEngine().GetActivities().startsWith(
            QStringLiteral("[{\"id\":1,\"name\":\"A\",\"publish\":true")));
        // Read while the lock or trigger still stands. A's flag has to be 0 as before, although
        // the setting already says true.
        EXPECT_EQ(table(), before);
        ASSERT_EQ(Dialogs.Count(), dialogs + 1);
        EXPECT_TRUE(Dialogs.Last().message.contains(QStringLiteral("The activities could not be written")))
            << Dialogs.Last().message.toStdString();
        EXPECT_TRUE(Dialogs.Last().message.contains(QString::fromUtf8(c.told)))
            << Dialogs.Last().message.toStdString();
        EXPECT_EQ(LogFrom(mark).filter(QStringLiteral("Activity Set Error")).size(), 1)
            << LogFrom(mark).join(QLatin1Char('\n')).toStdString();
        // Free again: closing the window writes the change.
        if (lock)
            lock->Release();
        else
            ASSERT_TRUE(TheEngine().TimeDB->SQLExecute(QStringLiteral("DROP TRIGGER temp.refuse")));
        // The refusal has to be lifted before this call, because closing is what tries the rows
        // again. Afterwards A reads "1|A|1", and the dialog count must not have grown.
        CloseWindow();
        EXPECT_EQ(table(),
            (QStringList { QStringLiteral("1|A|1"), QStringLiteral("2|B|1"), QStringLiteral("3|C|1") }));
        EXPECT_EQ(Dialogs.Count(), dialogs + 1);
    }
}

// The last activity removed leaves no row to write: another program holding
// the file is neither waited for nor told about.
TEST_F(PreferencesListsTest, RemovingTheLastActivityWritesNoRowAndAsksNothingOfALockedDatabase)
{
    TheEngine().SetActivities(QStringLiteral("[{\"id\":1,\"name\":\"A\",\"publish\":true,\"mappings\":{}}]"));
    tbPreferences &window = Open();
    window.ShowTab(tbPreferences::Activities);
    window.lstActivities->setCurrentRow(0);
    // Taken after the window is open and the row is selected, so the removal is the only step that
    // meets the locked file.
    DatabaseLockedElsewhere lock(TheEngine().TimeDB);
    const int before = Dialogs.Count();
    const qsizetype mark = LogMark();
    Dialogs.PushAnswer(0); // Yes
    window.btnRemoveActivity->click();
    EXPECT_EQ(Dialogs.Count(), before + 1);
    // The removal is complete in the setting, where "{}" stands for the empty list.
    EXPECT_EQ(TheEngine().GetActivities(), QStringLiteral("{}"));
    EXPECT_TRUE(LogFrom(mark).filter(QStringLiteral("Activity Set Error")).isEmpty());
    // With no activity left there is no row waiting to be written, so closing the window has
    // nothing to catch up on.
    EXPECT_FALSE(TheEngine().ActivityRowsBehind());
}

// ---------------------------------------------------------------- destinations tab

class PreferencesTargetsTest : public PreferencesTest {
public:
    // The base SetUp has to run first: InstallBundle writes into the data folder of the engine it
    // starts.
    void SetUp() override
    {
        PreferencesTest::SetUp();
        // Has a script for "entry:publish", which makes it a type a destination can have. Its four
        // settings are the defaults a new destination begins with.
        InstallBundle(QStringLiteral("Timesheets"), {{QStringLiteral("entry:publish"), QStringLiteral("Print \"x\"")}},
                      {{QStringLiteral("accountId"), QStringLiteral("")},
                       {QStringLiteral("apiToken"), QStringLiteral("")},
                       {QStringLiteral("Base URL"), QStringLiteral("https://example.invalid")},
                       {QStringLiteral("roundUp"), QStringLiteral("true")}});
        // Has no publishing script, so it is loaded but cannot serve as a destination type. This
        // second install reloads the whole folder, which leaves one manager holding both bundles.
        InstallBundle(QStringLiteral("Exporter"), {{QStringLiteral("app:startup"), QStringLiteral("Print \"x\"")}});
    }
};

TEST_F(PreferencesTargetsTest, AddingADestinationAsksForTypeAndUniqueName)
{
    TheEngine().SetPublishTargets(
        QStringLiteral("[{\"name\":\"Office\",\"tag\":\"Timesheets\",\"settings\":{\"accountId\":\"a\"}}]"));
    // An answer is the type and the name with "|" between them. Parts after the second are
    // ignored, so "Timesheets|Club|extra" adds "Club". An empty answer is a cancel and brings no
    // message, whereas one missing half does. "office" and "OFFICE" both collide with the stored
    // "Office", as case does not count.
    const struct {
        QStringList answers;
        QList<int> buttons;
        const char *added;
        const char *lastMessage;
    } cases[] = {
        {{"Timesheets|Home"}, {}, "Home", nullptr},
        {{""}, {}, nullptr, nullptr},
        {{"Timesheets|"}, {}, nullptr, "Both a Destination Type and Destination Name are required."},
        {{"|Name"}, {}, nullptr, "Both a Destination Type and Destination Name are required."},
        {{"Timesheets|office", "Timesheets|Field"}, {0}, "Field", nullptr},
        {{"Timesheets|OFFICE"}, {2}, nullptr, "That name has already been used, please enter a unique name."},
        {{"Timesheets|Club|extra"}, {}, "Club", nullptr},
        {{"Missing|Elsewhere"}, {}, nullptr, "Could not find the bundle named 'Missing'."},
    };
    for (const auto &c : cases) {
        // The destinations added so far stay in the setting, so later cases run against a longer
        // list.
        tbPreferences &window = Open();
        window.ShowTab(tbPreferences::EntryPublishing);
        for (const QString &answer : c.answers)
            Dialogs.PushTextAnswer(answer);
        for (int button : c.buttons)
            Dialogs.PushAnswer(button);
        const QString stored = TheEngine().GetPublishTargets();
        const int before = Dialogs.Count();
        window.btnAddPublishTarget->click();
        // For "office" followed by "Field" this holds three records: the prompt, the caution and
        // the prompt again. That is why the last record, not the second, is checked for the type
        // chosen before.
        const QList<DialogRecord> shown = Dialogs.Records().mid(before);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first().message, QStringLiteral("Select the type and enter a name for the new publish destination."));
        // The type list offers only the bundles that publish.
        if (c.answers.size() > 1) {
            // After a refused name the field holds the type chosen before.
            EXPECT_EQ(shown.last().explanation, QStringLiteral("Timesheets"));
        } else {
            EXPECT_EQ(shown.first().explanation, QString());
        }
        if (c.lastMessage) {
            EXPECT_TRUE(shown.last().message.contains(QString::fromUtf8(c.lastMessage)))
                << shown.last().message.toStdString();
        }
        if (!c.added) {
            EXPECT_EQ(TheEngine().GetPublishTargets(), stored) << c.answers.join(',').toStdString();
            CloseWindow();
            continue;
        }
        const PublishTargetRef target = window.SelectedTarget();
        ASSERT_TRUE(target);
        EXPECT_EQ(target->Name, QString::fromUtf8(c.added));
        EXPECT_EQ(target->BundleName, QStringLiteral("Timesheets"));
        // The manifest's defaults, key for key.
        EXPECT_EQ(target->Settings->Count(), 4);
        EXPECT_FALSE(window.lstTargetSettings->isHidden());
        // Asserted because the items are fetched by position below, and a missing one would be a
        // null pointer.
        ASSERT_EQ(window.lstTargetSettings->topLevelItemCount(), 4);
        EXPECT_EQ(window.lstTargetSettings->topLevelItem(0)->text(0), QStringLiteral("Account Id"));
        // Keys read as words, an abbreviation kept whole.
        EXPECT_EQ(window.lstTargetSettings->topLevelItem(1)->text(0), QStringLiteral("Api Token"));
        EXPECT_EQ(window.lstTargetSettings->topLevelItem(2)->text(0), QStringLiteral("Base URL"));
        EXPECT_EQ(window.lstTargetSettings->topLevelItem(3)->text(0), QStringLiteral("Round Up"));
        // With the uuid of the bundle it was made with.
        EXPECT_TRUE(TheEngine().GetPublishTargets().contains(
            QStringLiteral("{\"name\":\"%1\",\"tag\":\"Timesheets\",\"settings\":{\"accountId\":\"\",\"apiToken\":\"\","
                           "\"Base URL\":\"https:\\/\\/example.invalid\",\"roundUp\":true},"
                           "\"bundleUuid\":\"8E1C7F1A-0000-4000-8000-000000000001\"}")
                .arg(QString::fromUtf8(c.added))))
            << TheEngine().GetPublishTargets().toStdString();
        CloseWindow();
    }
}

TEST_F(PreferencesTargetsTest, ANewDestinationStartsFromTheManifestNotFromTheLastBinding)
{
    TheEngine().SetPublishTargets(QStringLiteral(
        "[{\"name\":\"Office\",\"tag\":\"Timesheets\",\"settings\":{\"accountId\":\"acme\",\"apiToken\":\"tok\"}}]"));
    // Binding gives the bundle Office's account and token. That has to happen before the add,
    // since the test is about whether those values show up in the next destination of the same
    // type.
    ASSERT_TRUE(TheEngine().GetPublishBundle(QStringLiteral("Office")));
    tbPreferences &window = Open();
    Dialogs.PushTextAnswer(QStringLiteral("Timesheets|Home"));
    window.btnAddPublishTarget->click();
    const PublishTargetRef target = window.SelectedTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Settings->Value(QStringLiteral("accountId")).StringValue(), QString());
    EXPECT_EQ(target->Settings->Value(QStringLiteral("apiToken")).StringValue(), QString());
    // This key belongs to a bound destination and is not among the manifest's four settings, so
    // finding it would mean that the settings were copied from the bundle as bound.
    EXPECT_FALSE(target->Settings->HasKey(QStringLiteral("publishTargetName")));
}

TEST_F(PreferencesTargetsTest, SecretsGoToTheSecretStoreAndTheFileKeepsAReference)
{
    tbPreferences &window = Open();
    window.ShowTab(tbPreferences::EntryPublishing);
    Dialogs.PushTextAnswer(QStringLiteral("Timesheets|Office"));
    window.btnAddPublishTarget->click();
    ASSERT_EQ(window.lstTargetSettings->topLevelItemCount(), 4);

    // Editing the token: the dialog starts empty and the value goes aside.
    QTreeWidgetItem *token = window.lstTargetSettings->topLevelItem(1);
    window.lstTargetSettings->setCurrentItem(token);
    Dialogs.PushTextAnswer(QStringLiteral("tok-secret"));
    // The handler takes no item but works on the current one, so setCurrentItem has to come before
    // it.
    window.lstTargetSettings_DoubleClick();
    EXPECT_EQ(Dialogs.Last().explanation, QString());
    // The box names the setting it changes.
    EXPECT_EQ(Dialogs.Last().message, QStringLiteral("Enter a new value for Api Token:"));
    // The store's key is made from the destination's name and the setting's name, so the same
    // setting of two destinations does not share one secret.
    EXPECT_EQ(Secrets->Read(PublishTargetSecrets::StoreKey(QStringLiteral("Office"), QStringLiteral("apiToken"))),
              std::optional<QString>(QStringLiteral("tok-secret")));
    // The row must not show the secret either, just as the preferences file must not contain it.
    EXPECT_NE(token->text(1), QStringLiteral("tok-secret"));
    EXPECT_FALSE(QString::fromUtf8(PrefsBytes()).contains(QStringLiteral("tok-secret")));
    EXPECT_TRUE(TheEngine().GetPublishTargets().contains(
        QStringLiteral("\"apiToken\":\"") + PublishTargetSecrets::ReferenceText() + QStringLiteral("\"")));
    // An emptied answer keeps it.
    Dialogs.PushTextAnswer(QString());
    window.lstTargetSettings_DoubleClick();
    EXPECT_EQ(Secrets->Read(PublishTargetSecrets::StoreKey(QStringLiteral("Office"), QStringLiteral("apiToken"))),
              std::optional<QString>(QStringLiteral("tok-secret")));

    // A plain setting: the dialog shows the value; "false" is written as a Boolean.
    QTreeWidgetItem *round = window.lstTargetSettings->topLevelItem(3);
    window.lstTargetSettings->setCurrentItem(round);
    Dialogs.PushTextAnswer(QStringLiteral("false"));
    window.lstTargetSettings_DoubleClick();
    EXPECT_EQ(Dialogs.Last().explanation, QStringLiteral("true"));
    EXPECT_EQ(Dialogs.Last().message, QStringLiteral("Enter a new value for Round Up:"));
    // The row shows the text while the setting holds a Boolean, so the next check looks for false
    // without quotes.
    EXPECT_EQ(round->text(1), QStringLiteral("false"));
    EXPECT_TRUE(TheEngine().GetPublishTargets().contains(QStringLiteral("\"roundUp\":false")));

    // Binding the bundle hands the run the secret, never the reference.
    const auto bundle = std::dynamic_pointer_cast<tbBundle>(TheEngine().GetPublishBundle(QStringLiteral("Office")));
    // The cast gives null both when the binding failed and when the result is no tbBundle, so it
    // is asserted before use.
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->Setting(QStringLiteral("apiToken")), QStringLiteral("tok-secret"));

    // A missing secret is an error, told like the other binding failures.
    Secrets->Delete(PublishTargetSecrets::StoreKey(QStringLiteral("Office"), QStringLiteral("apiToken")));
    // The destination still holds the reference while its secret is gone. Binding must then fail
    // and name the setting, not pass the reference on as if it were the token.
    const int before = Dialogs.Count();
    EXPECT_FALSE(TheEngine().GetPublishBundle(QStringLiteral("Office")));
    ASSERT_GT(Dialogs.Count(), before);
    EXPECT_TRUE(Dialogs.Last().message.contains(QStringLiteral("apiToken")));

    // A removed destination's secrets go.
    window.lstTargetSettings->setCurrentItem(window.lstTargetSettings->topLevelItem(1));
    Dialogs.PushTextAnswer(QStringLiteral("tok-2"));
    window.lstTargetSettings_DoubleClick();
    // The secret deleted above has been entered again, so there is exactly one key that the
    // removal has to clear.
    ASSERT_EQ(Secrets->Keys().size(), 1);
    window.lstPublishTargets->setCurrentRow(0);
    Dialogs.PushAnswer(0);
    window.btnRemovePublishTarget->click();
    EXPECT_EQ(Dialogs.Last().message, QStringLiteral("Are you sure you want to remove the Publish Destination \"Office\"?"));
    EXPECT_TRUE(Secrets->Keys().isEmpty());
    EXPECT_EQ(TheEngine().GetPublishTargets(), QStringLiteral("{}"));
    EXPECT_TRUE(window.lstTargetSettings->isHidden());
}

TEST_F(PreferencesTargetsTest, ReturnOrEnterOnASettingChangesItAsADoubleClickDoes)
{
    tbPreferences &window = Open();
    // Shown because setFocus below can give the keyboard focus only to a visible widget.
    window.Show();
    window.ShowTab(tbPreferences::EntryPublishing);
    Dialogs.PushTextAnswer(QStringLiteral("Timesheets|Office"));
    window.btnAddPublishTarget->click();
    ASSERT_EQ(window.lstTargetSettings->topLevelItemCount(), 4);
    // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter with the
    // keypad modifier, so both are tried. The default is true; typing "false" and then "true"
    // makes each case a real change.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *typed;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, "false"},
        {Qt::Key_Enter, Qt::KeypadModifier, "true"},
    };
    QTreeWidgetItem *round = window.lstTargetSettings->topLevelItem(3);
    for (const auto &c : cases) {
        window.lstTargetSettings->setFocus();
        window.lstTargetSettings->setCurrentItem(round);
        const int before = Dialogs.Count();
        Dialogs.PushTextAnswer(QString::fromLatin1(c.typed));
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QStringLiteral("\r"));
        // sendEvent delivers the key at once and returns when it has been handled, so the dialog
        // is already recorded on the next line.
        QApplication::sendEvent(window.lstTargetSettings, &press);
        ASSERT_EQ(Dialogs.Count(), before + 1) << c.typed;
        EXPECT_EQ(Dialogs.Last().message, QStringLiteral("Enter a new value for Round Up:"));
        EXPECT_EQ(round->text(1), QString::fromLatin1(c.typed));
        EXPECT_TRUE(TheEngine().GetPublishTargets().contains(QStringLiteral("\"roundUp\":") + QString::fromLatin1(c.typed)));
    }
    // Without a setting chosen the key asks nothing.
    window.lstTargetSettings->clearSelection();
    // clearSelection leaves the current item as it was, so the key has to go by the selection;
    // going by the current item would open the dialog for "Round Up" again.
    const int before = Dialogs.Count();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(window.lstTargetSettings, &press);
    EXPECT_EQ(Dialogs.Count(), before);
}

TEST_F(PreferencesTargetsTest, ClearTextSecretsMoveOnlyWhenTheStoreTookThem)
{
    TheEngine().SetPublishTargets(QStringLiteral(
        "[{\"name\":\"Office\",\"tag\":\"Timesheets\",\"settings\":{\"accountId\":\"a\",\"apiToken\":\"old-clear\"}}]"));
    // Taken after the clear text is stored: reading it into the window must not move it yet, since
    // moving it is part of saving.
    const QByteArray before = PrefsBytes();
    tbPreferences &window = Open();
    // Opening writes nothing, and the token is not shown.
    EXPECT_EQ(PrefsBytes(), before);
    window.ShowTab(tbPreferences::EntryPublishing);
    window.lstPublishTargets->setCurrentRow(0);
    EXPECT_NE(window.lstTargetSettings->topLevelItem(1)->text(1), QStringLiteral("old-clear"));

    // A store that refuses: the clear text stays where it was.
    class Refusing : public MemorySecretBackend {
    public:
        // Reports the failure by its result alone, so the save has to look at that result before
        // it drops the clear text.
        bool Write(const QString &, const QString &) override { return false; }
    };
    SecretStore::SetBackend(std::make_shared<Refusing>());
    // A different setting is edited, the account. Its save covers the whole list and so tries to
    // move the token too, though the user did not touch it.
    window.lstTargetSettings->setCurrentItem(window.lstTargetSettings->topLevelItem(0));
    Dialogs.PushTextAnswer(QStringLiteral("b"));
    window.lstTargetSettings_DoubleClick();
    // The edit is saved but the token stays in the setting. Writing the reference after a refused
    // store would lose the only copy.
    EXPECT_TRUE(TheEngine().GetPublishTargets().contains(QStringLiteral("\"apiToken\":\"old-clear\"")));

    // A store that takes it: the next save moves it.
    SecretStore::SetBackend(Secrets);
    Dialogs.PushTextAnswer(QStringLiteral("c"));
    // The account is still the current item, so this is again an edit of another setting; only the
    // store behind it has changed.
    window.lstTargetSettings_DoubleClick();
    EXPECT_FALSE(TheEngine().GetPublishTargets().contains(QStringLiteral("old-clear")));
    EXPECT_EQ(Secrets->Read(PublishTargetSecrets::StoreKey(QStringLiteral("Office"), QStringLiteral("apiToken"))),
              std::optional<QString>(QStringLiteral("old-clear")));
}

TEST_F(PreferencesTargetsTest, WithTheFileBackendTheSecretLivesInTheOwnerOnlyFile)
{
    const QString path = TestEnvironment::NewFolder(QStringLiteral("secrets")) + QStringLiteral("/secrets.json");
    // Takes the place of the memory backend from SetUp and has to be set before the edit, as the
    // secret goes to the backend in force when the list is saved.
    SecretStore::SetBackend(std::make_shared<FileSecretBackend>(path));
    TheEngine().SetPublishTargets(QStringLiteral(
        "[{\"name\":\"Office\",\"tag\":\"Timesheets\",\"settings\":{\"accountId\":\"a\",\"apiToken\":\"\"}}]"));
    tbPreferences &window = Open();
    window.ShowTab(tbPreferences::EntryPublishing);
    window.lstPublishTargets->setCurrentRow(0);
    window.lstTargetSettings->setCurrentItem(window.lstTargetSettings->topLevelItem(1));
    Dialogs.PushTextAnswer(QStringLiteral("tok-file"));
    window.lstTargetSettings_DoubleClick();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("tok-file"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // st_mode also carries the file type, so it is masked to the permission bits; 0600 is read and
    // write for the owner and nothing for the others.
    EXPECT_EQ(info.st_mode & 0777, mode_t(0600));
    EXPECT_FALSE(PrefsBytes().contains("tok-file"));
    const auto bundle = std::dynamic_pointer_cast<tbBundle>(TheEngine().GetPublishBundle(QStringLiteral("Office")));
    ASSERT_TRUE(bundle);
    // The token comes back by way of the binding, which shows that the file backend can also read
    // what it wrote.
    EXPECT_EQ(bundle->Setting(QStringLiteral("apiToken")), QStringLiteral("tok-file"));
}

TEST_F(PreferencesTargetsTest, SecretNamesAreRecognised)
{
    // The telling word may stand anywhere in the name and in either case, as in "clientSecret" or
    // "Credentials". The answer decides whether a value goes to the store or stays in the
    // preferences file, so ordinary names such as "accountId" have to come out false.
    const struct {
        const char *name;
        bool secret;
    } cases[] = {{"password", true}, {"userPass", true}, {"pwd", true},       {"apiToken", true},
                 {"clientSecret", true}, {"apiKey", true}, {"authHeader", true}, {"Credentials", true},
                 {"accountId", false}, {"baseURL", false}, {"publishTargetName", false}};
    for (const auto &c : cases)
        EXPECT_EQ(PublishTargetSecrets::IsSecretName(QString::fromLatin1(c.name)), c.secret) << c.name;
}

}  // namespace
