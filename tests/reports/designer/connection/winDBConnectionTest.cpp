// The connection dialog on the X server: its arrangement per kind, reading
// and writing connection strings, opening SQLite files (an encrypted-looking
// file refused once), the kinds that cannot connect here, and
// the favourites kept in the designer preferences.

#include "ConnectionDialogFixture.h"

#include "reports/designer/connection/ccDEZ_ODBCConnect.h"
#include "reports/designer/connection/ccDEZ_ServerConnect.h"
#include "reports/designer/connection/winDBConnection.h"

#include "platform/MessageDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QToolButton>

#include <memory>

namespace {

using namespace DesignerWindows;
using DID_UdadezodEro::DBWrapper;

// The dialog reads the stored favourites while it is being constructed, so a test that needs some
// must call storeFavorites before it creates its winDBConnection. Reading them back goes through
// PreferencesModule as well, not through the dialog.
class winDBConnectionTest : public ConnectionDialogFixture {
protected:
    // Turns the radio buttons back into a kind number: 0 SQLite, 1 CubeSQL, 2 PostgreSQL, 3 ODBC,
    // 4 MySQL, 5 Informix. The kind numbers in these tests are these button indexes, so moving a
    // button changes what the expectations mean.
    static int kindOf(const winDBConnection &w)
    {
        for (int i = 0; i < 6; ++i)
            if (w.rbConnectionType(i)->isChecked())
                return i;
        // With no button checked the result is -1, which matches none of the kinds and so fails
        // the caller's comparison.
        return -1;
    }
    // Lets DBWrapper write the string from a path, so the tests follow whatever form it gives the
    // file record instead of spelling that form out.
    static QString sqliteString(const QString &path)
    {
        auto wrapper = std::make_shared<DBWrapper>(QStringLiteral("SQLite"));
        wrapper->SetSQLiteDatabaseFile(path);
        return wrapper->SQLiteDataSource();
    }
    // Favourites are kept as one text: entries are joined by two bars, and in each the part before
    // the first comma is the name and the rest is the connection string. "Work,ODBC,w,u" is the
    // name Work with the string "ODBC,w,u".
    void storeFavorites(const QString &text)
    {
        PreferencesModule::SetPref(winDBConnection::FavoritesPreference(), QStringLiteral("Array"), Variant(text));
    }
    static QString storedFavorites()
    {
        return PreferencesModule::GetPref(winDBConnection::FavoritesPreference()).StringValue();
    }
    // Returns the rows in popup order and with their exact spelling, so a comparison also catches
    // a changed order or a lost trailing space.
    static QStringList favoriteRows(const winDBConnection &w)
    {
        QStringList rows;
        for (int i = 0; i < w.pmFavorites()->count(); ++i)
            rows << w.pmFavorites()->itemText(i);
        return rows;
    }
};

TEST_F(winDBConnectionTest, OpensOnSQLiteWithOnlySQLiteChoosable)
{
    winDBConnection w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Database Connection"));
    EXPECT_EQ(w.size(), QSize(609, 164));
    EXPECT_EQ(kindOf(w), 0);
    EXPECT_EQ(w.pbConnect()->text(), QStringLiteral("Select"));
    EXPECT_TRUE(w.pbConnect()->isEnabled());
    EXPECT_TRUE(w.pbConnect()->isDefault());
    // While SQLite is selected, a favourite is added through the check box and the add button is
    // off. For MySQL it is the other way round, which KindSwitchesKeepPaneTextsAndSetDefaultPorts
    // checks.
    EXPECT_FALSE(w.bbAddFavorite()->isEnabled());
    EXPECT_FALSE(w.bbDeleteFavorite()->isEnabled());
    EXPECT_TRUE(w.cbAddToFavorites()->isEnabled());
    EXPECT_FALSE(w.cbAddToFavorites()->isHidden());
    EXPECT_TRUE(w.HostCC()->isHidden());
    EXPECT_TRUE(w.ODBCHostCC()->isHidden());
    EXPECT_EQ(w.pmFavorites()->currentIndex(), -1);
    const QStringList captions{"SQLite", "CubeSQL", "PostgreSQL", "ODBC", "MySQL", "Informix"};
    // The positions are listed by kind number, not from left to right. Sorted they read CubeSQL
    // 20, Informix 116, MySQL 212, ODBC 308, PostgreSQL 403, SQLite 521, so the row on screen is
    // alphabetical while the kind numbers are not.
    const int lefts[] = {521, 20, 403, 308, 212, 116};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w.rbConnectionType(i)->text(), captions[i]);
        EXPECT_EQ(w.rbConnectionType(i)->geometry().left(), lefts[i]);
        EXPECT_EQ(w.rbConnectionType(i)->isEnabled(), i == 0) << i;
    }
    // The bottom row starts 40 above the window's lower edge, here 164 - 40 = 124. The taller
    // kinds keep the same distance.
    EXPECT_EQ(w.pbCancel()->geometry(), QRect(417, 124, 80, 20));
    EXPECT_EQ(w.pbConnect()->geometry(), QRect(515, 124, 80, 20));
    EXPECT_EQ(w.cbAddToFavorites()->geometry(), QRect(20, 124, 212, 20));
    EXPECT_EQ(w.pmFavorites()->geometry(), QRect(110, 20, 350, 22));
    EXPECT_EQ(w.bbDeleteFavorite()->geometry(), QRect(567, 21, 22, 22));
    w.show();
    ASSERT_TRUE(WaitForExposed(&w));
    Screenshot(&w, QStringLiteral("winDBConnection-sqlite"));
    // A click on a disabled kind changes nothing.
    w.rbConnectionType(4)->click();
    EXPECT_EQ(kindOf(w), 0);
    w.hide();
}

// Each loaded string selects its kind, fills the kind's pane in its order
// (a short string stops at the missing field and says so) and leaves the
// bottom row on the window's bottom edge.
TEST_F(winDBConnectionTest, ConnectionStringsLoadIntoTheirKindsPane)
{
    struct Case {
        const char *text;
        int kind;
        int height;
        // The number of fields picks the pane to check: two for the ODBC pane, five for the server
        // pane, none for neither. The text "before" marks a field that loading must leave
        // untouched.
        QStringList fields;  // host, port, database, user, password | DSN, user
        bool malformed;
        const char *focus;   // "pass" or ""
    };
    // Take "CubeSQL,h,4430": host and port are filled, the database is missing, so loading stops
    // with one message and the last three fields keep "before". A missing password is not
    // malformed: "PostgreSQL,h,5433,d,u" loads quietly and leaves the password field alone. The
    // kind name matches in lower case too, and an unknown name leaves SQLite selected without a
    // message.
    const Case cases[] = {
        {"ODBC,sales,ann", 3, 266, {"sales", "ann"}, false, "pass"},
        {"odbc,x,y", 3, 266, {"x", "y"}, false, "pass"},
        {"ODBC,x", 3, 266, {"x", "before"}, true, ""},
        {"Informix,srv,bea", 5, 266, {"srv", "bea"}, false, "pass"},
        {"MySQL,h,3307,shop,ann", 4, 330, {"h", "3307", "shop", "ann", "before"}, false, "pass"},
        {"MySQL,h,3307,shop,ann,secret", 4, 330, {"h", "3307", "shop", "ann", "secret"}, false, "pass"},
        {"PostgreSQL,h,5433,d,u", 2, 330, {"h", "5433", "d", "u", "before"}, false, "pass"},
        {"CubeSQL,h,4430", 1, 330, {"h", "4430", "before", "before", "before"}, true, ""},
        {"Nonsense,a,b", 0, 164, {}, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets its own window, so no kind, pane text or height carries over from the
        // case before.
        winDBConnection w;
        w.show();
        ASSERT_TRUE(WaitForExposed(&w));
        // Host, port and DSN get no marker because every string in the table that reaches a pane
        // supplies them.
        for (QLineEdit *f : {w.HostCC()->txtDatabase(), w.HostCC()->txtUser(), w.HostCC()->txtPass(),
                             w.ODBCHostCC()->txtUser(), w.ODBCHostCC()->txtPass()})
            f->setText(QStringLiteral("before"));
        // The recorder keeps counting across the cases, so only the difference belongs to this
        // one.
        const int before = dialogs.Count();
        w.LoadConnectionString(QString::fromLatin1(c.text));
        Settle();
        EXPECT_EQ(kindOf(w), c.kind);
        EXPECT_EQ(w.height(), c.height);
        // For example 266 - 40 = 226 for ODBC and 330 - 40 = 290 for MySQL.
        EXPECT_EQ(w.pbConnect()->y(), c.height - 40);
        EXPECT_EQ(w.cbAddToFavorites()->y(), c.height - 40);
        EXPECT_EQ(dialogs.Count() - before, c.malformed ? 1 : 0);
        if (c.malformed) {
            EXPECT_EQ(dialogs.Last().message, QStringLiteral("Connection string was malformed."));
        }
        if (c.fields.size() == 2) {
            EXPECT_FALSE(w.ODBCHostCC()->isHidden());
            EXPECT_EQ(w.ODBCHostCC()->y(), 124);
            // The unused server pane is parked at 500, well below the lower edge of the 266 high
            // window, while the ODBC pane takes the place at 124.
            EXPECT_EQ(w.HostCC()->y(), 500);
            EXPECT_EQ(w.ODBCHostCC()->txtDSN()->text(), c.fields[0]);
            EXPECT_EQ(w.ODBCHostCC()->txtUser()->text(), c.fields[1]);
            EXPECT_EQ(w.ODBCHostCC()->txtPass()->text(), QStringLiteral("before"));
            // An empty focus entry means that the focus is not checked, not that the field must
            // lack it.
            if (*c.focus) {
                EXPECT_TRUE(w.ODBCHostCC()->txtPass()->hasFocus());
            }
        } else if (c.fields.size() == 5) {
            EXPECT_FALSE(w.HostCC()->isHidden());
            EXPECT_EQ(w.HostCC()->y(), 124);
            QStringList shown;
            for (QLineEdit *f : {w.HostCC()->txtHost(), w.HostCC()->txtPort(), w.HostCC()->txtDatabase(),
                                 w.HostCC()->txtUser(), w.HostCC()->txtPass()})
                shown << f->text();
            EXPECT_EQ(shown, c.fields);
            if (*c.focus) {
                EXPECT_TRUE(w.HostCC()->txtPass()->hasFocus());
            }
        }
        // Filled in or not, a kind other than SQLite never enables Connect,
        // and the window says why.
        if (c.kind != 0) {
            EXPECT_FALSE(w.pbConnect()->isEnabled());
        }
        // The label and the disabled button go together: it appears for every kind but SQLite, in
        // the same row as the buttons.
        EXPECT_EQ(w.lblNotSupported()->isHidden(), c.kind == 0);
        if (c.kind != 0) {
            EXPECT_EQ(w.lblNotSupported()->text(), QStringLiteral("Database type not supported at this time"));
            EXPECT_EQ(w.lblNotSupported()->y(), c.height - 40);
        }
        if (c.kind == 4 && !c.malformed)
            Screenshot(&w, QStringLiteral("winDBConnection-mysql"));
        w.hide();
    }
}

TEST_F(winDBConnectionTest, KindSwitchesKeepPaneTextsAndSetDefaultPorts)
{
    winDBConnection w;
    w.LoadConnectionString(QStringLiteral("MySQL,db.example,3307,shop,ann"));
    EXPECT_EQ(w.pbConnect()->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(w.bbAddFavorite()->isEnabled());
    EXPECT_TRUE(w.cbAddToFavorites()->isHidden());
    // Going back to SQLite shrinks the window and moves the server pane below its edge, but the
    // pane keeps its texts, so host and port are still there for the next kind.
    w.SelectKind(0);
    EXPECT_EQ(w.height(), 164);
    EXPECT_EQ(w.HostCC()->y(), 300);
    EXPECT_EQ(w.HostCC()->txtHost()->text(), QStringLiteral("db.example"));
    EXPECT_EQ(w.HostCC()->txtPort()->text(), QStringLiteral("3307"));
    // Selecting one of these kinds overwrites the port with its default, even the 3307 loaded
    // above, while the host stays.
    const std::pair<int, const char *> ports[] = {{1, "4430"}, {2, "5432"}, {4, "3306"}};
    for (const auto &[kind, port] : ports) {
        w.SelectKind(kind);
        EXPECT_EQ(w.HostCC()->txtPort()->text(), QLatin1String(port));
        EXPECT_EQ(w.HostCC()->txtHost()->text(), QStringLiteral("db.example"));
        EXPECT_FALSE(w.HostCC()->txtPort()->isHidden());
    }
    w.SelectKind(5);
    EXPECT_TRUE(w.HostCC()->txtPort()->isHidden());
    EXPECT_TRUE(w.HostCC()->lblPort()->isHidden());
    // Informix hides the port without setting one, so the text left by MySQL, the last kind of the
    // loop, is still in the field.
    EXPECT_EQ(w.HostCC()->txtPort()->text(), QStringLiteral("3306"));
}

// EnableConnect receives the pane's answer but combines it with the state of the selected kind:
// for SQLite the button follows the argument both ways, for ODBC a true is not enough.
TEST_F(winDBConnectionTest, EnableConnectFollowsThePaneOnlyForAnEnabledKind)
{
    winDBConnection w;
    w.EnableConnect(true);
    EXPECT_TRUE(w.pbConnect()->isEnabled());
    w.EnableConnect(false);
    EXPECT_FALSE(w.pbConnect()->isEnabled());
    w.EnableConnect(true);
    EXPECT_TRUE(w.pbConnect()->isEnabled());
    w.SelectKind(3);
    // With all three fields filled the ODBC pane itself would agree, so the refusal below can come
    // only from the kind.
    for (QLineEdit *f : {w.ODBCHostCC()->txtDSN(), w.ODBCHostCC()->txtUser(), w.ODBCHostCC()->txtPass()})
        f->setText(QStringLiteral("x"));
    w.EnableConnect(true);
    EXPECT_FALSE(w.pbConnect()->isEnabled());
}

TEST_F(winDBConnectionTest, WrittenStringsCarryNoPasswordAndReadBack)
{
    winDBConnection w;
    w.SelectKind(3);
    w.ODBCHostCC()->txtDSN()->setText(QStringLiteral("sales"));
    w.ODBCHostCC()->txtPass()->setText(QStringLiteral("hunter2"));
    // The empty user still gets its comma. Without it the string would have one field too few and
    // would count as malformed when read back.
    EXPECT_EQ(w.BuildConnectionString(), QStringLiteral("ODBC,sales,"));
    winDBConnection back;
    // The old text shows that an empty field in the string is really written to the pane: it must
    // replace "old", unlike a missing field, which leaves the pane as it is.
    back.ODBCHostCC()->txtUser()->setText(QStringLiteral("old"));
    back.LoadConnectionString(w.BuildConnectionString());
    EXPECT_EQ(back.ODBCHostCC()->txtUser()->text(), QString());

    // A password in a sixth field is accepted and shown in the pane, yet writing the string again
    // leaves it out, so favourites made from it do not carry it either.
    w.LoadConnectionString(QStringLiteral("MySQL,h,3307,shop,ann,hunter2"));
    EXPECT_EQ(w.HostCC()->txtPass()->text(), QStringLiteral("hunter2"));
    EXPECT_EQ(w.BuildConnectionString(), QStringLiteral("MySQL,h,3307,shop,ann"));

    // A comma in a field does not survive: it splits the field.
    w.HostCC()->txtHost()->setText(QStringLiteral("a,b"));
    // The string now reads "MySQL,a,b,3307,shop,ann". Each part after the comma moves one field
    // on, so "b" lands in the port and 3307 in the database.
    back.LoadConnectionString(w.BuildConnectionString());
    EXPECT_EQ(back.HostCC()->txtHost()->text(), QStringLiteral("a"));
    EXPECT_EQ(back.HostCC()->txtPort()->text(), QStringLiteral("b"));
}

TEST_F(winDBConnectionTest, AnSQLiteStringOpensItsFileWithoutShowingTheWindow)
{
    // A long folder name makes the file record run over several lines.
    const QString deep = dbFolder + QStringLiteral("/") + QString(120, QLatin1Char('d'));
    QDir().mkpath(deep);
    ASSERT_TRUE(QFile::copy(dbPath, deep + QStringLiteral("/copy.db")));
    const QString text = sqliteString(deep + QStringLiteral("/copy.db"));
    // Checks the precondition first: without a line break in the string, the test would pass
    // without trying a record that spans several lines.
    ASSERT_TRUE(text.contains(QLatin1Char('\n')));

    auto w = std::make_unique<winDBConnection>();
    bool shown = false;
    // The timer fires on the first pass of an event loop. If Connect ran the dialog modally, the
    // callback would see the window and set the flag. Using the window as context drops the timer
    // should the window go first.
    QTimer::singleShot(0, w.get(), [&] { shown = w->isVisible(); });
    const auto connection = w->Connect(text);
    ASSERT_TRUE(connection);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(shown);
    EXPECT_EQ(connection->SQLiteDatabaseFile(), deep + QStringLiteral("/copy.db"));
    // The cache size belongs to the connection and is not stored in the database file, so finding
    // 10000 shows that the opening itself sets it.
    const auto rows = connection->GetDB()->SQLSelect(QStringLiteral("PRAGMA cache_size"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->Field(QStringLiteral("cache_size")).IntegerValue(), 10000);
    // Reading a known row proves that the copy in the deep folder was opened and not merely a new,
    // empty database of the same name.
    const auto entries = connection->GetDB()->SQLSelect(QStringLiteral("SELECT note FROM entries"));
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->Field(QStringLiteral("note")).StringValue(), QStringLiteral("first"));
    EXPECT_EQ(dialogs.Count(), 0);
    // The dialog served the request: its close handling stored the (empty)
    // favourites.
    EXPECT_TRUE(fileBytes().contains("ConnectionFavorites"));
}

TEST_F(winDBConnectionTest, AFileThatDoesNotOpenIsReportedAndGivesNothing)
{
    QFile::remove(dbPath);
    winDBConnection w;
    // The string can still be written although the file is gone, so the failure shows up in
    // Connect, which must return null and not a connection to a new, empty database.
    EXPECT_EQ(w.Connect(sqliteString(dbPath)), nullptr);
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_FALSE(dialogs.Last().message.isEmpty());
    // Cancelled is set after a failed opening as well as after the user's Cancel, so a caller
    // cannot tell the two apart by this flag.
    EXPECT_TRUE(w.Cancelled);
}

TEST_F(winDBConnectionTest, AFileAnotherProgramHoldsIsSaidToBeBusyAndGivesNothing)
{
    // As "sqlite3 time.db 'BEGIN EXCLUSIVE;'" holds it: readers are kept out.
    SQLiteDatabase other;
    other.SetDatabaseFile(dbPath);
    ASSERT_TRUE(other.Connect());
    ASSERT_TRUE(other.SQLExecute(QStringLiteral("BEGIN EXCLUSIVE")));
    // Setting the note to itself makes the other connection write without changing any data, and
    // the rollback below discards even that.
    ASSERT_TRUE(other.SQLExecute(QStringLiteral("UPDATE entries SET note = note")));
    winDBConnection w;
    EXPECT_EQ(w.Connect(sqliteString(dbPath)), nullptr);
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().message, DID_UdadezodEro::DBInfo::LockedMessage());
    EXPECT_TRUE(w.Cancelled);
    ASSERT_TRUE(other.SQLExecute(QStringLiteral("ROLLBACK")));
    other.Close();
    // Once the lock is gone a new dialog opens the same file, so the refused attempt has left
    // nothing behind that blocks it. The count stays at 1 because success shows no message.
    winDBConnection again;
    EXPECT_TRUE(again.Connect(sqliteString(dbPath)));
    EXPECT_EQ(dialogs.Count(), 1) << dialogs.Last().message.toStdString();
}

TEST_F(winDBConnectionTest, AnUnreadableFileIsRefusedOnceWithoutAskingForAKey)
{
    const QString scrambled = dbFolder + QStringLiteral("/scrambled.db");
    QFile f(scrambled);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A SQLite file begins with a fixed header text. A block filled with one repeated byte has
    // none, so SQLite cannot take it for a database.
    f.write(QByteArray(4096, '\x5a'));
    // Closing writes out the buffered bytes, so Connect meets the full 4096 and not an empty file.
    f.close();
    // Answers stand ready should a key prompt come up: none may.
    PromptAnswers prompts;
    prompts.Ok(QStringLiteral("wrong key"));
    prompts.Cancel(QStringLiteral("typed"));
    winDBConnection w;
    EXPECT_EQ(w.Connect(sqliteString(scrambled)), nullptr);
    EXPECT_TRUE(prompts.prompts.isEmpty());
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().message,
              QStringLiteral("The database appears to be encrypted.\nEncrypted databases cannot be opened."));
    EXPECT_TRUE(w.Cancelled);
    // The file is left as it was.
    QFile again(scrambled);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray(4096, '\x5a'));
}

TEST_F(winDBConnectionTest, SelectAsksForAFileAndCancellingItKeepsTheDialogOpen)
{
    winDBConnection w;
    DID_UdadezodEro::DBWrapperRef result;
    // The answers are used in order: the first stands for a cancelled file dialog, the second
    // picks the file.
    dialogs.PushTextAnswer(QString());
    dialogs.PushTextAnswer(dbPath);
    bool stillOpen = false;
    // The steps must be handed to WhileOpen before Connect is called, because Connect does not
    // return until the dialog has closed.
    WhileOpen(&w, [&] {
        w.pbConnect()->click();
        stillOpen = w.isVisible();
        EXPECT_EQ(w.oDBWrapper, nullptr);
        // Return presses the default button, which is Select, so the second attempt also covers
        // the keyboard way.
        Press(&w, Qt::Key_Return);
    });
    result = w.Connect(QString());
    EXPECT_TRUE(stillOpen);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->SQLiteDatabaseFile(), dbPath);
    const auto records = dialogs.Records();
    // Three records are one full round: file dialog, message about the missing choice, file dialog
    // again. The successful second pick adds no message.
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].kind, QStringLiteral("OpenFileDialog"));
    EXPECT_EQ(records[0].title, QStringLiteral("Open Database"));
    EXPECT_EQ(records[0].message, QStringLiteral("Select SQLite Database"));
    EXPECT_EQ(records[1].message, QStringLiteral("No file selected"));
    EXPECT_EQ(records[2].kind, QStringLiteral("OpenFileDialog"));
}

TEST_F(winDBConnectionTest, CancelAndEscapeGiveNothingTheCloseBoxGivesWhatIsHeld)
{
    for (int way = 0; way < 2; ++way) {
        winDBConnection w;
        WhileOpen(&w, [&] {
            if (way == 0)
                w.pbCancel()->click();
            else
                Press(&w, Qt::Key_Escape);
        });
        EXPECT_EQ(w.Connect(QString()), nullptr);
        EXPECT_TRUE(w.Cancelled);
    }
    // A picked SQLite favourite is opened at once; closing by the close box
    // hands it over without cancelling.
    storeFavorites(QStringLiteral("Time,") + sqliteString(dbPath));
    winDBConnection w;
    WhileOpen(&w, [&] {
        w.SetFavoriteIndex(0);
        EXPECT_TRUE(w.isVisible());
        // Picking the favourite has already filled oDBWrapper while the window is still open.
        // Closing by the close box returns this connection, whereas Cancel and Escape return null.
        EXPECT_TRUE(w.oDBWrapper);
        w.close();
    });
    const auto result = w.Connect(QString());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->SQLiteDatabaseFile(), dbPath);
    EXPECT_FALSE(w.Cancelled);
}

TEST_F(winDBConnectionTest, OtherKindsSayTheyAreNotSupportedAndConnectNothing)
{
    winDBConnection w;
    DID_UdadezodEro::DBWrapperRef result;
    WhileOpen(&w, [&] {
        // The loaded string has no password, so this is the only place it could come from if it
        // turned up in the stored bytes checked at the end.
        w.HostCC()->txtPass()->setText(QStringLiteral("hunter2"));
        // The action is called directly because the button is disabled for this kind, and a click
        // on a disabled button does nothing.
        w.pbConnect_Action();
        // Waits for the message for up to five seconds instead of expecting it as soon as the
        // action returns.
        TestEnvironment::ProcessEventsUntil([&] { return dialogs.Count() > 0; }, 5000);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.oDBWrapper, nullptr);
        w.close();
    });
    result = w.Connect(QStringLiteral("PostgreSQL,h,5432,d,u"));
    EXPECT_EQ(result, nullptr);
    ASSERT_GE(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Records()[0].message, QStringLiteral("Database type not supported at this time"));
    EXPECT_FALSE(fileBytes().contains("hunter2"));
}

TEST_F(winDBConnectionTest, FavouritesLoadInStoredOrderAndSkipEntriesWithoutAComma)
{
    // The middle entry has no comma and therefore no name to split off. It takes no row, so Stock
    // is at index 1 and not 2.
    storeFavorites(QStringLiteral("Books,ODBC,BooksDSN,clerk||broken||Stock,MySQL,h,3306,stock,clerk"));
    winDBConnection w;
    EXPECT_EQ(favoriteRows(w), (QStringList{"Books", "Stock"}));
    EXPECT_EQ(w.pmFavorites()->currentIndex(), -1);
    w.SetFavoriteIndex(1);
    EXPECT_EQ(kindOf(w), 4);
    EXPECT_EQ(w.pmFavorites()->currentIndex(), 1);
    EXPECT_TRUE(w.bbDeleteFavorite()->isEnabled());
    EXPECT_EQ(w.HostCC()->txtDatabase()->text(), QStringLiteral("stock"));
    // Loading the favourite and writing the string again gives exactly the text stored after its
    // name.
    EXPECT_EQ(w.BuildConnectionString(), QStringLiteral("MySQL,h,3306,stock,clerk"));
    // Choosing a kind by hand leaves no favourite selected.
    w.SelectKind(0);
    EXPECT_EQ(w.pmFavorites()->currentIndex(), -1);
    EXPECT_FALSE(w.bbDeleteFavorite()->isEnabled());
}

TEST_F(winDBConnectionTest, AddingRefusesTakenAndUnstorableNamesAndSelectsTheNewOne)
{
    storeFavorites(QStringLiteral("Work,ODBC,w,u"));
    PromptAnswers prompts;
    // The name is asked for until it can be used: "work" equals "Work" apart from case, and "a,b"
    // holds the comma that ends a name in the stored text. Three prompts therefore go with two
    // messages. "Home " is taken with its trailing space.
    prompts.Ok(QStringLiteral("work"));
    prompts.Ok(QStringLiteral("a,b"));
    prompts.Ok(QStringLiteral("Home "));
    winDBConnection w;
    w.LoadConnectionString(QStringLiteral("ODBC,homeDSN,me"));
    w.bbAddFavorite()->click();
    EXPECT_EQ(prompts.prompts.size(), 3);
    EXPECT_EQ(prompts.prompts[0], QStringLiteral("Please name this favorite"));
    EXPECT_EQ(prompts.masked[0], false);
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("There is already a favorite with that name"));
    EXPECT_EQ(favoriteRows(w), (QStringList{"Work", "Home "}));
    EXPECT_EQ(w.pmFavorites()->currentIndex(), 1);
    EXPECT_TRUE(w.bbDeleteFavorite()->isEnabled());

    // Cancelling the name prompt adds nothing; Cancel of the dialog still
    // stores what was added.
    prompts.Cancel(QStringLiteral("Typed"));
    w.AddFavorite();
    EXPECT_EQ(favoriteRows(w), (QStringList{"Work", "Home "}));
    w.pbCancel_Action();
    nextRun();
    // The new entry is appended after the old one, its name kept to the letter and its string
    // built from the pane that was loaded above.
    EXPECT_EQ(storedFavorites(), QStringLiteral("Work,ODBC,w,u||Home ,ODBC,homeDSN,me"));
}

TEST_F(winDBConnectionTest, OpeningWithAddToFavouritesStoresTheFileAndClosesTheDialog)
{
    PromptAnswers prompts;
    prompts.Ok(QStringLiteral("Time"));
    dialogs.PushTextAnswer(dbPath);
    winDBConnection w;
    // There is no call to close the window here: with the box checked, one click picks the file,
    // asks for the name and ends the dialog.
    WhileOpen(&w, [&] {
        w.cbAddToFavorites()->setChecked(true);
        w.pbConnect()->click();
    });
    const auto result = w.Connect(QString());
    ASSERT_TRUE(result);
    EXPECT_EQ(prompts.prompts.size(), 1);
    nextRun();
    EXPECT_EQ(storedFavorites(), QStringLiteral("Time,") + sqliteString(dbPath));

    // The next dialog opens the favourite when it is picked and keeps the
    // window open until Select confirms it.
    winDBConnection again;
    DID_UdadezodEro::DBWrapperRef second;
    bool openAfterPick = false;
    WhileOpen(&again, [&] {
        again.SetFavoriteIndex(0);
        openAfterPick = again.isVisible();
        // No further file answer is queued, so this click has to accept the connection opened by
        // the favourite instead of asking for a file.
        again.pbConnect()->click();
    });
    second = again.Connect(QString());
    EXPECT_TRUE(openAfterPick);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->SQLiteDatabaseFile(), dbPath);
    EXPECT_FALSE(again.Cancelled);
}

TEST_F(winDBConnectionTest, DeletingAsksFirstAndEmptiesTheSelectedKindsPane)
{
    storeFavorites(QStringLiteral("Stock,MySQL,h,3306,stock,clerk"));
    winDBConnection w;
    w.SetFavoriteIndex(0);
    // Answer 2 is the cancel button, so the favourite must still be there after the first click.
    dialogs.PushAnswer(2);
    w.bbDeleteFavorite()->click();
    EXPECT_EQ(favoriteRows(w), QStringList{"Stock"});
    const DialogRecord asked = dialogs.Last();
    EXPECT_EQ(asked.message, QStringLiteral("Are you sure you want to delete this favorite?"));
    EXPECT_EQ(asked.buttons, (QStringList{"Delete", "Cancel"}));
    EXPECT_EQ(asked.icon, int(MessageDialog::IconType::Caution));
    // No answer is queued this time, and the dialog counts as confirmed: the row goes, the
    // selection is cleared and the fields are emptied.
    w.bbDeleteFavorite()->click();
    EXPECT_TRUE(favoriteRows(w).isEmpty());
    EXPECT_EQ(w.pmFavorites()->currentIndex(), -1);
    EXPECT_FALSE(w.bbDeleteFavorite()->isEnabled());
    for (QLineEdit *f : {w.HostCC()->txtHost(), w.HostCC()->txtPort(), w.HostCC()->txtDatabase(),
                         w.HostCC()->txtUser(), w.HostCC()->txtPass()})
        EXPECT_TRUE(f->text().isEmpty());
    // Deleting empties the pane but does not switch the kind back to SQLite.
    EXPECT_EQ(kindOf(w), 4);
    w.pbCancel_Action();
    nextRun();
    EXPECT_EQ(storedFavorites(), QString());
    // Removing the last favourite must store an empty text, not leave the preference missing.
    EXPECT_FALSE(PreferencesModule::GetPref(winDBConnection::FavoritesPreference()).IsNil());
}

TEST_F(winDBConnectionTest, WithoutAPreferenceTableFavouritesLastOnlyOneDialog)
{
    PreferencesModule::Reset();
    PromptAnswers prompts;
    prompts.Ok(QStringLiteral("Gone"));
    {
        winDBConnection w;
        w.LoadConnectionString(QStringLiteral("ODBC,d,u"));
        // The added favourite lives in this dialog's popup alone. Cancel would normally store it,
        // but after the Reset there is nowhere to put it, so the next dialog starts empty.
        w.AddFavorite();
        EXPECT_EQ(favoriteRows(w), QStringList{"Gone"});
        w.pbCancel_Action();
    }
    winDBConnection next;
    EXPECT_EQ(next.pmFavorites()->count(), 0);
    EXPECT_TRUE(fileBytes().isEmpty());
}

// ---- the entry panes ----

TEST(ConnectionPanes, ServerPaneNeedsHostPortDatabaseAndUser)
{
    ccDEZ_ServerConnect pane;
    QList<bool> said;
    QObject::connect(&pane, &ccDEZ_ServerConnect::ConnectOK, [&](bool ok) { said << ok; });
    struct Case {
        QStringList texts;  // host, port, database, user, password
        bool ok;
    };
    // Only emptiness counts: a blank or the word "port" passes as filled, and the password may be
    // missing.
    const Case cases[] = {
        {{"h", "1", "d", "u", ""}, true},     {{"", "1", "d", "u", "p"}, false}, {{"h", "", "d", "u", "p"}, false},
        {{"h", "1", "", "u", "p"}, false},    {{"h", "1", "d", "", "p"}, false}, {{" ", "port", " ", " ", ""}, true},
    };
    QLineEdit *fields[] = {pane.txtHost(), pane.txtPort(), pane.txtDatabase(), pane.txtUser(), pane.txtPass()};
    for (const Case &c : cases) {
        for (int i = 0; i < 5; ++i)
            fields[i]->setText(c.texts[i]);
        // Setting the texts can already bring answers, as typing in the password does below, so
        // the list is emptied to leave just the one from TestCanConnect.
        said.clear();
        pane.TestCanConnect();
        EXPECT_EQ(said, QList<bool>{c.ok}) << c.texts.join(QLatin1Char('|')).toStdString();
    }
    // Typing in the password asks again with the same answer, every time.
    said.clear();
    pane.txtPass()->setText(QStringLiteral("a"));
    pane.txtPass()->setText(QStringLiteral("ab"));
    EXPECT_EQ(said, (QList<bool>{true, true}));
    // A hidden port still counts; its row comes back unchanged.
    pane.txtPort()->clear();
    pane.HidePort(true);
    said.clear();
    pane.TestCanConnect();
    EXPECT_EQ(said, QList<bool>{false});
    pane.txtPort()->setText(QStringLiteral("99"));
    // Taken while the port is hidden: showing it again must not shift the database row.
    const QRect database = pane.txtDatabase()->geometry();
    pane.HidePort(false);
    EXPECT_FALSE(pane.txtPort()->isHidden());
    EXPECT_EQ(pane.txtPort()->text(), QStringLiteral("99"));
    EXPECT_EQ(pane.txtDatabase()->geometry(), database);
    EXPECT_EQ(pane.txtPass()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pane.label(2)->text(), QStringLiteral("Username:"));
    // This index has no label of its own, so callers have to expect null.
    EXPECT_EQ(pane.label(1), nullptr);
}

TEST(ConnectionPanes, ODBCPaneNeedsAllThreeUnlessTheDSNCarriesCredentials)
{
    ccDEZ_ODBCConnect pane;
    QList<bool> said;
    QObject::connect(&pane, &ccDEZ_ODBCConnect::ConnectOK, [&](bool ok) { said << ok; });
    struct Case {
        QStringList texts;  // DSN, user, password
        bool ok;
    };
    // Unlike the server pane, this one needs the password too. The exception is a DSN that
    // contains both "uid" and "pwd", in either case and at any place, so "xuidy;apwdz" passes and
    // "UID=a" alone does not. The last row passes because all three fields are filled.
    const Case cases[] = {
        {{"", "", ""}, false},           {{"d", "u", ""}, false},           {{"", "u", "p"}, false},
        {{"d", "", "p"}, false},         {{"d", "u", "p"}, true},           {{" ", " ", " "}, true},
        {{"UID=a;PWD=b", "", ""}, true}, {{"xuidy;apwdz", "", ""}, true}, {{"UID=a", "", ""}, false},
        {{"PWD=b", "u", "p"}, true},
    };
    QLineEdit *fields[] = {pane.txtDSN(), pane.txtUser(), pane.txtPass()};
    for (const Case &c : cases) {
        for (int i = 0; i < 3; ++i)
            fields[i]->setText(c.texts[i]);
        said.clear();
        pane.TestCanConnect();
        EXPECT_EQ(said, QList<bool>{c.ok}) << c.texts.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(pane.label(2)->text(), QStringLiteral("Username"));
    EXPECT_EQ(pane.txtPass()->echoMode(), QLineEdit::Password);
    // A taller pane moves every row down by the difference.
    pane.show();
    ASSERT_TRUE(WaitForExposed(&pane));
    const int top = pane.txtUser()->y();
    pane.resize(499, 92);
    Settle();
    // The row moves by the full growth of the pane, so an expected shift of 10 at height 92
    // implies a starting height of 82.
    EXPECT_EQ(pane.txtUser()->y(), top + 10);
}

}  // namespace
