// The select that raises, and its exception's message forms, on a real
// SQLite file.

#include "platform/SQLiteDatabase.h"
#include "reports/model/QMR_Database.h"
#include "reports/model/modGlobals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from its own new database file with one table, entries, holding a single row:
// id 1, text 'a'. The ASSERT lines in SetUp end the setup at the first step that fails, and the
// test body is then skipped.
class QMR_DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.SetDatabaseFile(TestEnvironment::NewFolder() + QStringLiteral("/report.db"));
        ASSERT_TRUE(db.CreateDatabaseFile());
        // UNIQUE on text is what lets a later test provoke a constraint failure just by inserting
        // 'a' again.
        ASSERT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE entries (id INTEGER PRIMARY KEY, text TEXT UNIQUE)")));
        ASSERT_TRUE(db.SQLExecute(QStringLiteral("INSERT INTO entries (text) VALUES ('a')")));
    }
    SQLiteDatabase db;
};

TEST_F(QMR_DatabaseTest, AFailingSelectRaisesWithTheDatabasesMessageAndTheSqlSixBlanksIn)
{
    const QString sql = QStringLiteral("SELECT missing FROM nowhere");
    // Caught by hand rather than with EXPECT_THROW, because the fields of the exception are
    // examined afterwards.
    try {
        QMR_Database::SQLSelectRaiseOnError(db, sql);
        FAIL() << "no exception";
    } catch (const QMR_Database::DatabaseException &e) {
        // ErrorCode and ErrorMessage stay at 0 and empty on this path: the database's message
        // travels only inside Message().
        EXPECT_EQ(e.Message(), QStringLiteral("no such table: nowhere\n      SELECT missing FROM nowhere"));
        EXPECT_EQ(e.ErrorCode, 0);
        EXPECT_EQ(e.ErrorMessage, QString());
        EXPECT_EQ(e.ClassName(), QStringLiteral("QMR_Database.DatabaseException"));
        EXPECT_EQ(modGlobals::TypeOfException(e), QStringLiteral("QMR_Database.DatabaseException"));
    }
    // The database keeps the error state it set.
    EXPECT_TRUE(db.Error());
}

TEST_F(QMR_DatabaseTest, ASucceedingSelectReturnsItsRowsEvenNone)
{
    RecordSetRef rows = QMR_Database::SQLSelectRaiseOnError(db, QStringLiteral("SELECT text FROM entries"));
    ASSERT_TRUE(rows);
    EXPECT_FALSE(rows->IsEOF());
    // No row has id 99. The result is still a record set, already at its end, so a caller tells
    // "no rows" by IsEOF and an error by the exception.
    rows = QMR_Database::SQLSelectRaiseOnError(db, QStringLiteral("SELECT text FROM entries WHERE id = 99"));
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->IsEOF());
}

TEST_F(QMR_DatabaseTest, TheMessageFormsOfBothConstructors)
{
    using E = QMR_Database::DatabaseException;
    // An empty message still leaves the line feed and the blanks before the SQL, while an empty
    // SQL text drops both.
    EXPECT_EQ(E(QString(), QStringLiteral("SELECT 1")).Message(), QStringLiteral("\n      SELECT 1"));
    EXPECT_EQ(E(QStringLiteral("broken"), QString()).Message(), QStringLiteral("broken"));
    EXPECT_EQ(E(QStringLiteral("broken"), QString()).ErrorCode, 0);

    // A constraint failure: SQLite's primary code 19.
    ASSERT_FALSE(db.SQLExecute(QStringLiteral("INSERT INTO entries (text) VALUES ('a')")));
    ASSERT_EQ(db.ErrorCode(), 19);
    // Built while the failure is still the database's current state, since the next successful
    // statement clears it.
    const E fromDb(db, QStringLiteral("INSERT INTO entries (text) VALUES ('a')"));
    EXPECT_EQ(fromDb.ErrorCode, 19);
    EXPECT_EQ(fromDb.ErrorMessage, db.ErrorMessage());
    // This constructor puts the code in front and indents the SQL by three blanks, not six.
    EXPECT_EQ(fromDb.Message(),
              QStringLiteral("19: ") + db.ErrorMessage() + QStringLiteral("\n   INSERT INTO entries (text) VALUES ('a')"));

    ASSERT_TRUE(db.SQLExecute(QStringLiteral("SELECT 1")));
    ASSERT_FALSE(db.Error());
    const E noError(db, QString());
    // Without an error the field gets a stand-by text, but Message() leaves out both it and the
    // code 0.
    EXPECT_EQ(noError.ErrorMessage, QStringLiteral("Unknown error"));
    EXPECT_EQ(noError.ErrorCode, 0);
    EXPECT_EQ(noError.Message(), QString());
    EXPECT_EQ(E(db, QStringLiteral("SELECT 1")).Message(), QStringLiteral("\n   SELECT 1"));
}

}  // namespace
