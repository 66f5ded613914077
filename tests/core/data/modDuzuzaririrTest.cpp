/*
 * Exercises modDuzuzaririr and the classes around it against SQLite databases, freshly made
 * folders and live QComboBox widgets, covering statement text, value binding, the kept table list,
 * folder sorting, day lookup, file digests and activity pop-ups. Tests that need the engine
 * install a FakeClock first, then start or create the engine, and stop it at the end. Some of the
 * state lives outside any one test: the kept table list, the LogStatementsTBS switch and the list
 * of registered pop-ups. The table test therefore clears its list at both ends, and the pop-up
 * test unregisters its widgets before it returns.
 */
#include "core/CoreDialogAnswers.h"
#include "core/EngineTestHelper.h"
#include "core/QStringPrinter.h"

#include "core/helpers/SQLiteHelpers.h"
#include "core/data/Zizazoduvud.h"
#include "core/data/modDuzuzaririr.h"
#include "platform/Clock.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLitePreparedStatement.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

namespace {

// The order of the items is kept, so comparing the result with a list checks the sorting as well
// as the contents.
QStringList Names(const QList<QFileInfo> &items)
{
    QStringList names;
    for (const QFileInfo &item : items)
        names.append(item.fileName());
    return names;
}

// A failed ASSERT_TRUE returns from this helper only, so the calling test carries on; it also
// requires the void return type. An existing file is truncated, and the QFile destructor closes
// the file, so the content is written out by the time the caller reads it.
void Touch(const QString &path, const QByteArray &content = QByteArray())
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// ---------------------------------------------------------------- statement text

TEST(CreateQueryTBSTest, TheLogLineFillsEachPlaceholderInTurn)
{
    struct Case {
        const char *sql;
        QList<qint64> types;
        QList<Variant> values;
        const char *expected;
    };
    // Each value goes to the first "?" still in the text, wherever it stands. For "why?" and 4,
    // the first step gives a = "why?" AND b = ?, and the 4 then lands inside the quoted value.
    // Code 3 wraps the text in double quotes and doubles those within it. The shift starts from
    // qint64(1) because shifting a 32-bit int by 40 is undefined.
    const Case cases[] = {
        {"SELECT 1", {}, {}, "SELECT 1"},
        {"a = ?, b = ?", {3, 1}, {QStringLiteral("say \"hi\""), 7}, "a = \"say \"\"hi\"\"\", b = 7"},
        {"f = ?", {100}, {true}, "f = 1"},
        {"f = ?", {100}, {false}, "f = 0"},
        {"n = ?", {5}, {QString()}, "n = "},
        {"r = ?", {2}, {1.25}, "r = 1.25"},
        {"r = ?", {2}, {2.0}, "r = 2"},
        {"big = ?", {101}, {qint64(1) << 40}, "big = 1099511627776"},
        // a "?" inside a value passes to the next value
        {"a = ? AND b = ?", {3, 1}, {QStringLiteral("why?"), 4}, "a = \"why4\" AND b = ?"},
        // an unknown code replaces nothing; the next value fills its "?"
        {"a = ? AND b = ?", {42, 1}, {1, 2}, "a = 2 AND b = ?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(modDuzuzaririr::FillStatementText(QString::fromUtf8(c.sql), c.types, c.values),
                  QString::fromUtf8(c.expected))
            << c.sql;
}

TEST(CreateQueryTBSTest, ValuesAreBoundNeverSpliced)
{
    FakeClock clock;
    clock.Install();
    Engine &engine = EngineTestHelper::Start();
    auto statement = modDuzuzaririr::CreateQueryTBS(
        engine.TimeDB, QStringLiteral("INSERT INTO entries (dateTime, entry) VALUES (?, ?)"), {3, 3},
        {QStringLiteral("x"), QStringLiteral("'); DROP TABLE entries; --")});
    // Were the second value pasted into the SQL, its quote would end the literal and the DROP
    // TABLE would become part of the statement. Bound, it is stored as plain text, which the
    // SELECT below reads back unchanged.
    EXPECT_TRUE(statement->SQLExecute());
    auto rows = engine.TimeDB->SQLSelect(QStringLiteral("SELECT entry FROM entries"));
    // Fatal on failure, because rows is dereferenced next.
    ASSERT_TRUE(rows);
    // Field indexes count from 1 here: the query selects a single column.
    EXPECT_EQ(rows->IdxField(1).StringValue(), QStringLiteral("'); DROP TABLE entries; --"));
    // Two codes but one value: the lists must match in length, and running past the end of the
    // values throws rather than binding nothing.
    EXPECT_THROW(modDuzuzaririr::CreateQueryTBS(engine.TimeDB, QStringLiteral("SELECT ?"), {1, 1}, {1}),
                 OutOfBoundsException);
    EXPECT_THROW(modDuzuzaririr::CreateQueryTBS(nullptr, QStringLiteral("SELECT 1"), {}, {}), NilObjectException);
    // Without statement logging no line is written.
    modDuzuzaririr::LogStatementsTBS = false;
    // Counted after logging is switched off, so lines written by the earlier statements don't
    // matter.
    const qsizetype lines = engine.AppLogCount();
    modDuzuzaririr::CreateQueryTBS(engine.TimeDB, QStringLiteral("SELECT 1"), {}, {});
    EXPECT_EQ(engine.AppLogCount(), lines);
    modDuzuzaririr::LogStatementsTBS = true;
    modDuzuzaririr::CreateQueryTBS(engine.TimeDB, QStringLiteral("SELECT 1"), {}, {});
    EXPECT_TRUE(engine.AppLog().last().endsWith(QStringLiteral("] [SQL] SELECT 1")));
    EngineTestHelper::Stop();
}

// ---------------------------------------------------------------- table check

TEST(SQLiteHelpersTest, TheTableListIsReadOncePerDatabaseObject)
{
    // Starts from an empty cache, so a list kept by an earlier test can't answer for these
    // databases.
    SQLiteHelpers::ResetTableCache();
    const QString folder = TestEnvironment::NewFolder();
    auto a = std::make_shared<SQLiteDatabase>();
    a->SetDatabaseFile(folder + QStringLiteral("/a.db"));
    ASSERT_TRUE(a->CreateDatabaseFile());
    a->SQLExecute(QStringLiteral("CREATE TABLE migrations (id INTEGER)"));
    auto b = std::make_shared<SQLiteDatabase>();
    b->SetDatabaseFile(folder + QStringLiteral("/b.db"));
    ASSERT_TRUE(b->CreateDatabaseFile());

    // This first call reads and keeps the list for a. The name matches although the table was
    // created in lower case.
    EXPECT_TRUE(SQLiteHelpers::TableExists(a, QStringLiteral("MIGRATIONS")));
    EXPECT_FALSE(SQLiteHelpers::TableExists(a, QStringLiteral("entries")));
    // A table made after the first call for the same object is not seen...
    a->SQLExecute(QStringLiteral("CREATE TABLE entries (id INTEGER)"));
    EXPECT_FALSE(SQLiteHelpers::TableExists(a, QStringLiteral("entries")));
    // ...until another object's list has replaced the kept one.
    EXPECT_FALSE(SQLiteHelpers::TableExists(b, QStringLiteral("migrations")));
    // There is one kept list, not one per database: the question about b replaced the list of a,
    // so this call reads a again and now finds entries.
    EXPECT_TRUE(SQLiteHelpers::TableExists(a, QStringLiteral("entries")));
    SQLiteHelpers::ResetTableCache();
}

// ---------------------------------------------------------------- folders

TEST(SortChildrenTest, KeysOrderTheItems)
{
    const QString folder = TestEnvironment::NewFolder();
    for (const char *name : {"10", "9", "2", "x"})
        QDir().mkpath(folder + QLatin1Char('/') + QString::fromUtf8(name));
    struct Case {
        const char *key;
        QStringList expected;
    };
    // NameInt compares numbers, so 9 comes before 10, and the non-numeric "x" comes first. Name
    // compares text, so "10" precedes "2" because '1' sorts before '2'. The key itself is matched
    // without regard to case.
    const Case cases[] = {{"NameInt", {"x", "2", "9", "10"}}, {"nameint", {"x", "2", "9", "10"}},
                          {"Name", {"10", "2", "9", "x"}}};
    for (const Case &c : cases)
        EXPECT_EQ(Names(modDuzuzaririr::SortChildren(QFileInfo(folder), QString::fromUtf8(c.key), QStringLiteral("ASC"))),
                  c.expected)
            << c.key;

    FakeClock clock;
    clock.Install();
    Engine &engine = EngineTestHelper::Create();
    // An unknown sort key doesn't throw: the caller gets an empty list and the log gets a line.
    EXPECT_TRUE(modDuzuzaririr::SortChildren(QFileInfo(folder), QStringLiteral("Size"), QStringLiteral("ASC")).isEmpty());
    EXPECT_TRUE(engine.AppLog().last().endsWith(QStringLiteral("] Internal error: cannot sort by Size")));
    EngineTestHelper::Stop();
}

TEST(ZizazoduvudTest, ADayListsItsItemsOldestFirst)
{
    const QString root = TestEnvironment::NewFolder() + QStringLiteral("/Zizazoduvud");
    const QString day = root + QStringLiteral("/2024/3/7");
    QDir().mkpath(day);
    QDir().mkpath(root + QStringLiteral("/2024/03/8"));
    // Written in one order, created (as far as the file system tells) in another.
    const struct {
        const char *name;
        int hour;
    } files[] = {{"11-0-00_disp-1_pos0x0.jpg", 11}, {"9-0-00_disp-1_pos0x0.jpg", 9}, {"10-0-00_disp-1_pos0x0.jpg", 10}};
    for (const auto &f : files) {
        const QString path = day + QLatin1Char('/') + QString::fromUtf8(f.name);
        Touch(path);
        // The times are set after Touch, since writing the file would update its modification
        // time.
        const QDateTime when(QDate(2024, 3, 7), QTime(f.hour, 0));
        struct utimbuf times;
        times.actime = times.modtime = when.toSecsSinceEpoch();
        ASSERT_EQ(utime(path.toLocal8Bit().constData(), &times), 0);
    }
    modDuzuzaririr::Zizazoduvud store(root);
    // The late time of day must not matter; the folder depends on year, month and day alone.
    const QList<QFileInfo> items = store.FolderItemsForDate(Date(2024, 3, 7, 23, 59, 59));
    // Where the file system keeps birth times they are the write order; the
    // modification time stands in elsewhere. Either way the list is ascending.
    ASSERT_EQ(items.size(), 3);
    // File names aren't compared because the order depends on the file system: 11, 9, 10 by birth
    // time, but 9, 10, 11 by modification time. Equal seconds are allowed, as the files are made
    // in quick succession.
    for (qsizetype i = 1; i < items.size(); ++i)
        EXPECT_LE(modDuzuzaririr::CreationSeconds(items[i - 1]), modDuzuzaririr::CreationSeconds(items[i]));
    EXPECT_TRUE(store.FolderItemsForDate(2024, 3, 8).isEmpty());  // the month folder is "03", not "3"
    EXPECT_TRUE(store.FolderItemsForDate(2024, 3, 9).isEmpty());
    Touch(root + QStringLiteral("/2024/3/10"));  // a file where a day folder would be
    EXPECT_TRUE(store.FolderItemsForDate(2024, 3, 10).isEmpty());
}

TEST(MD5HashTest, DigestsTheWholeFile)
{
    const QString folder = TestEnvironment::NewFolder();
    Touch(folder + QStringLiteral("/empty"));
    Touch(folder + QStringLiteral("/abc"), "abc");
    Touch(folder + QStringLiteral("/big"), QByteArray(25000, 'a'));
    EXPECT_EQ(modDuzuzaririr::MD5Hash(QFileInfo(folder + QStringLiteral("/empty"))),
              QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(modDuzuzaririr::MD5Hash(QFileInfo(folder + QStringLiteral("/abc"))),
              QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(modDuzuzaririr::MD5Hash(QFileInfo(folder + QStringLiteral("/big"))),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray(25000, 'a'), QCryptographicHash::Md5).toHex()));
    // A missing file throws, so it can't be mistaken for an empty one, which has a digest of its
    // own.
    EXPECT_THROW(modDuzuzaririr::MD5Hash(QFileInfo(folder + QStringLiteral("/missing"))), IOException);
}

// ---------------------------------------------------------------- activity pop-ups

class ActivityPopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.Install();
        EngineTestHelper::Start();
    }
    void TearDown() override { EngineTestHelper::Stop(); }
    // Gives each row as text/data. A row without data ends in a bare slash, as "Manage
    // Activities.../" does.
    static QStringList Rows(const QComboBox &popup)
    {
        QStringList rows;
        for (int i = 0; i < popup.count(); ++i)
            rows.append(popup.itemText(i) + QLatin1Char('/') + popup.itemData(i).toString());
        return rows;
    }
    FakeClock clock;
    CoreDialogAnswers dialogs;
};

TEST_F(ActivityPopupTest, FillingKeepsTheActivityAndRefillsFollowTheSetting)
{
    Engine &engine = *App().Engine;
    QComboBox browser;
    QComboBox row;
    // Never saved (a first start): the way to add activities, and registered,
    // so the first ones saved reach the pop-up.
    modDuzuzaririr::ListJobs(&browser);
    EXPECT_EQ(Rows(browser), QStringList{QStringLiteral("Manage Activities.../")});
    EXPECT_EQ(browser.currentIndex(), -1);
    EXPECT_EQ(modDuzuzaririr::JobLists(), QList<QComboBox *>{&browser});
    EXPECT_FALSE(modDuzuzaririr::RefreshingJobs);

    // No ListJobs call follows: setting the activities refills the registered pop-ups by itself.
    engine.SetActivities(QStringLiteral("[{\"id\":1,\"name\":\"A\"},{\"id\":2,\"name\":\"B\"},{\"id\":3,\"name\":\"C\"},"
                                        "{\"id\":4,\"name\":\"D\"}]"));
    EXPECT_EQ(Rows(browser), (QStringList{"A/1", "B/2", "C/3", "D/4", "Manage Activities.../"}));
    EXPECT_EQ(browser.currentIndex(), -1);
    // Becomes true when the index changes while RefreshingJobs is off, that is, when a refill
    // would look like a choice made by the user.
    bool changedWhileRefreshing = false;
    QObject::connect(&browser, &QComboBox::currentIndexChanged, [&] {
        if (!modDuzuzaririr::RefreshingJobs)
            changedWhileRefreshing = true;
    });
    // Listing browser again doesn't register it twice, so the count is 2 with row.
    modDuzuzaririr::ListJobs(&browser);
    modDuzuzaririr::ListJobs(&row);
    EXPECT_EQ(modDuzuzaririr::JobLists().size(), 2);
    browser.setCurrentIndex(2);
    // Selecting C just above was a genuine change outside a refill and set the flag, so it is
    // cleared before the refills are watched.
    changedWhileRefreshing = false;

    // The first activity is removed: the pop-up still shows C.
    engine.SetActivities(QStringLiteral("[{\"id\":2,\"name\":\"B\"},{\"id\":3,\"name\":\"C\"},{\"id\":4,\"name\":\"D\"}]"));
    // The choice follows the id, not the position: C moves from index 2 to 1 here, and back to 2
    // when "0" is added in front.
    EXPECT_EQ(browser.currentText(), QStringLiteral("C"));
    EXPECT_EQ(modDuzuzaririr::ShownActivity(&browser), 3);
    EXPECT_EQ(Rows(row), (QStringList{"B/2", "C/3", "D/4", "Manage Activities.../"}));
    EXPECT_EQ(row.currentIndex(), -1);
    // One that sorts first is added: still C.
    engine.SetActivities(QStringLiteral("[{\"id\":9,\"name\":\"0\"},{\"id\":2,\"name\":\"B\"},{\"id\":3,\"name\":\"C\"}]"));
    EXPECT_EQ(browser.currentText(), QStringLiteral("C"));
    EXPECT_FALSE(changedWhileRefreshing);
    EXPECT_FALSE(modDuzuzaririr::RefreshingJobs);

    // A text that is no list leaves the rows and the choice as they were.
    engine.SetActivities(QStringLiteral("not a list"));
    EXPECT_EQ(Rows(browser), (QStringList{"0/9", "B/2", "C/3", "Manage Activities.../"}));
    EXPECT_EQ(browser.currentText(), QStringLiteral("C"));

    modDuzuzaririr::JobListClosed(&row);
    // Closing a pop-up that is already unregistered does nothing.
    modDuzuzaririr::JobListClosed(&row);
    EXPECT_EQ(modDuzuzaririr::JobLists(), QList<QComboBox *>{&browser});
    // C itself goes: it stays shown, as removed, with its id.
    engine.SetActivities(QStringLiteral("[]"));
    EXPECT_EQ(Rows(browser), (QStringList{modDuzuzaririr::RemovedActivityRow() + QStringLiteral("/3"),
                                          QStringLiteral("Manage Activities.../")}));
    EXPECT_EQ(browser.currentIndex(), 0);
    EXPECT_EQ(modDuzuzaririr::ShownActivity(&browser), 3);
    // Showing another activity drops the removed row.
    modDuzuzaririr::ShowActivity(&browser, 0);
    EXPECT_EQ(Rows(browser), QStringList{QStringLiteral("Manage Activities.../")});
    // JobLists holds plain pointers, so browser, a local, is taken out before it is destroyed.
    modDuzuzaririr::JobListClosed(&browser);
}

}  // namespace
