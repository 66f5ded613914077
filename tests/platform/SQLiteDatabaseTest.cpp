#include "platform/Clock.h"
#include "platform/ColumnTypes.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLitePreparedStatement.h"
#include "support/ResidentMemory.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <sys/stat.h>

namespace {

class SQLiteDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = TestEnvironment::NewFolder(QStringLiteral("db")) + QStringLiteral("/time.db");
        db.SetDatabaseFile(path);
        ASSERT_TRUE(db.CreateDatabaseFile()) << db.ErrorMessage().toStdString();
        ASSERT_TRUE(db.SQLExecute(QStringLiteral(
            "CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT UNIQUE, duration REAL, flag INTEGER, "
            "big INTEGER, note TEXT, data BLOB, blank TEXT)")))
            << db.ErrorMessage().toStdString();
    }

    QString path;
    SQLiteDatabase db;
};

TEST_F(SQLiteDatabaseTest, BindTypeCodesStoreTheirSQLiteKinds)
{
    auto ps = db.Prepare(QStringLiteral(
        "INSERT INTO entries (id, dateTime, duration, flag, big, note, data, blank) VALUES (?,?,?,?,?,?,?,?)"));
    ASSERT_TRUE(ps);
    const int codes[] = {1, 3, 2, 100, 101, 3, 4, 5};
    const Variant values[] = {Variant(7),    Variant(Date(2026, 1, 2, 3, 4, 5)), Variant("1.5"),
                              Variant(true), Variant(qint64(1) << 40),           Variant("it's \"quoted\" ?"),
                              Variant("bytes"), Variant("ignored")};
    for (int i = 0; i < 8; ++i) {
        ps->BindType(i, codes[i]);
        ps->Bind(i, values[i]);
    }
    ASSERT_TRUE(ps->SQLExecute()) << db.ErrorMessage().toStdString();
    EXPECT_FALSE(db.Error());

    RecordSetRef rs = db.SQLSelect(QStringLiteral(
        "SELECT typeof(id), typeof(dateTime), typeof(duration), typeof(flag), typeof(big), typeof(note), "
        "typeof(data), typeof(blank), * FROM entries"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    const char *kinds[] = {"integer", "text", "real", "integer", "integer", "text", "blob", "null"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rs->IdxField(i + 1).StringValue(), QString::fromLatin1(kinds[i])) << i;
    EXPECT_EQ(rs->Field(QStringLiteral("DATETIME")).StringValue(), QStringLiteral("2026-01-02 03:04:05"));
    EXPECT_EQ(rs->Field(QStringLiteral("dateTime")).DateValue(), Date(2026, 1, 2, 3, 4, 5));
    EXPECT_EQ(rs->Field(QStringLiteral("duration")).DoubleValue(), 1.5);
    EXPECT_TRUE(rs->Field(QStringLiteral("flag")).BooleanValue());
    EXPECT_EQ(rs->Field(QStringLiteral("big")).Int64Value(), qint64(1) << 40);
    EXPECT_EQ(rs->Field(QStringLiteral("note")).StringValue(), QStringLiteral("it's \"quoted\" ?"));
    EXPECT_EQ(rs->Field(QStringLiteral("data")).BlobValue(), QByteArray("bytes"));
    EXPECT_TRUE(rs->Field(QStringLiteral("blank")).IsNull());
    EXPECT_FALSE(rs->Field(QStringLiteral("blank")).DateValue().has_value());
    EXPECT_EQ(rs->ColumnAt(8).IntegerValue(), 7);
}

TEST_F(SQLiteDatabaseTest, FailuresSetTheErrorStateAndNeverThrow)
{
    EXPECT_FALSE(db.SQLExecute(QStringLiteral("INSERT INTO nowhere VALUES (1)")));
    EXPECT_TRUE(db.Error());
    EXPECT_EQ(db.ErrorCode(), 1);
    EXPECT_TRUE(db.ErrorMessage().contains(QStringLiteral("no such table"))) << db.ErrorMessage().toStdString();

    // The next good operation clears the state: it describes the last one.
    EXPECT_TRUE(db.SQLExecute(QStringLiteral("INSERT INTO entries (dateTime) VALUES ('x')")));
    EXPECT_FALSE(db.Error());
    EXPECT_EQ(db.ErrorCode(), 0);

    auto ps = db.Prepare(QStringLiteral("INSERT INTO entries (dateTime) VALUES (?)"));
    ASSERT_TRUE(ps);
    ps->Bind(0, "x", 3);
    EXPECT_FALSE(ps->SQLExecute());
    EXPECT_TRUE(db.Error());
    EXPECT_EQ(db.ErrorCode(), 19);  // constraint

    ps->Bind(0, std::numeric_limits<double>::quiet_NaN(), 1);
    EXPECT_FALSE(ps->SQLExecute());
    EXPECT_TRUE(db.Error());
    ps->Bind(0, "y", 42);
    EXPECT_FALSE(ps->SQLExecute());
    EXPECT_TRUE(db.ErrorMessage().contains(QStringLiteral("42")));
    ps->Bind(3, "z");
    EXPECT_FALSE(ps->SQLExecute());

    EXPECT_EQ(db.Prepare(QStringLiteral("SELEC nonsense")), nullptr);
    EXPECT_TRUE(db.Error());
    EXPECT_EQ(db.SQLSelect(QStringLiteral("SELECT * FROM nowhere")), nullptr);
    EXPECT_TRUE(db.Error());

    db.Close();
    EXPECT_FALSE(ps->SQLExecute());  // the statement outlives its connection safely
    EXPECT_TRUE(db.Error());
    EXPECT_FALSE(db.SQLExecute(QStringLiteral("SELECT 1")));
}

TEST_F(SQLiteDatabaseTest, ConnectRefusesMissingAndForeignFiles)
{
    db.Close();
    EXPECT_TRUE(db.Connect());
    EXPECT_TRUE(db.Connect());  // an open connection stays open

    SQLiteDatabase missing;
    missing.SetDatabaseFile(TestEnvironment::NewFolder() + QStringLiteral("/none.db"));
    EXPECT_FALSE(missing.Connect());
    EXPECT_TRUE(missing.Error());
    EXPECT_FALSE(QFile::exists(missing.DatabaseFile()));

    const QString textFile = TestEnvironment::NewFolder() + QStringLiteral("/not.db");
    {
        QFile f(textFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    SQLiteDatabase foreign;
    foreign.SetDatabaseFile(textFile);
    EXPECT_FALSE(foreign.Connect());
    EXPECT_EQ(foreign.ErrorCode(), 26);  // not a database

    SQLiteDatabase readOnly;
    readOnly.SetDatabaseFile(path);
    readOnly.SetReadOnly(true);
    ASSERT_TRUE(readOnly.Connect());
    EXPECT_FALSE(readOnly.SQLExecute(QStringLiteral("INSERT INTO entries (dateTime) VALUES ('ro')")));
    EXPECT_EQ(readOnly.ErrorCode(), 8);  // read-only
}

TEST_F(SQLiteDatabaseTest, RecordSetsMoveBothWays)
{
    ASSERT_TRUE(db.SQLExecute(QStringLiteral(
        "INSERT INTO entries (id, dateTime) VALUES (1,'a'); INSERT INTO entries (id, dateTime) VALUES (2,'b');\n"
        "INSERT INTO entries (id, dateTime) VALUES (3,'c'); -- trailing comment")));
    RecordSetRef rs = db.SQLSelect(QStringLiteral("SELECT id, dateTime AS \"e.dateTime\" FROM entries ORDER BY id"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_FALSE(rs->BeforeFirstRow());
    QStringList seen;
    for (; !rs->AfterLastRow(); rs->MoveNext())
        seen << rs->Field(QStringLiteral("E.DATETIME")).StringValue();
    EXPECT_EQ(seen, (QStringList{"a", "b", "c"}));
    EXPECT_THROW(rs->IdxField(1), OutOfBoundsException);
    rs->MovePrevious();
    EXPECT_EQ(rs->IdxField(1).IntegerValue(), 3);
    rs->MovePrevious();
    rs->MovePrevious();
    EXPECT_EQ(rs->IdxField(1).IntegerValue(), 1);
    rs->MovePrevious();
    EXPECT_TRUE(rs->BeforeFirstRow());
    rs->MoveLast();
    EXPECT_EQ(rs->ColumnAt(0).IntegerValue(), 3);
    rs->MoveFirst();
    EXPECT_EQ(rs->ColumnAt(0).IntegerValue(), 1);
    EXPECT_THROW(rs->IdxField(3), OutOfBoundsException);
    EXPECT_THROW(rs->Field(QStringLiteral("dateTime")), KeyNotFoundException);

    RecordSetRef none = db.SQLSelect(QStringLiteral("SELECT * FROM entries WHERE id = ?"), {Variant(99)});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->RecordCount(), 0);
    EXPECT_TRUE(none->AfterLastRow());
    EXPECT_TRUE(none->BeforeFirstRow());
}

TEST_F(SQLiteDatabaseTest, SchemasNameColumnsAndTables)
{
    ASSERT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE \"odd \"\"name\" (x TEXT NOT NULL DEFAULT 'q')")));
    RecordSetRef fields = db.FieldSchema(QStringLiteral("entries"));
    ASSERT_TRUE(fields);
    QStringList names;
    for (; !fields->AfterLastRow(); fields->MoveNext())
        names << fields->IdxField(1).StringValue();
    EXPECT_EQ(names, (QStringList{"id", "dateTime", "duration", "flag", "big", "note", "data", "blank"}));
    fields->MoveFirst();
    EXPECT_TRUE(fields->Field(QStringLiteral("IsPrimary")).BooleanValue());
    const int expectedTypes[] = {19, 5, 7, 19, 19, 5, 16, 5};
    for (int i = 0; !fields->IsEOF(); fields->MoveNext(), ++i)
        EXPECT_EQ(fields->Field(QStringLiteral("FieldType")).IntegerValue(), expectedTypes[i]) << i;
    fields->MoveFirst();
    EXPECT_EQ(fields->Field(QStringLiteral("DeclaredType")).StringValue(), QStringLiteral("INTEGER"));

    RecordSetRef odd = db.FieldSchema(QStringLiteral("odd \"name"));
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->RecordCount(), 1);
    EXPECT_TRUE(odd->Field(QStringLiteral("NotNull")).BooleanValue());
    EXPECT_EQ(db.FieldSchema(QStringLiteral("missing"))->RecordCount(), 0);

    RecordSetRef tables = db.TableSchema();
    ASSERT_TRUE(tables);
    QStringList tableNames;
    for (; !tables->AfterLastRow(); tables->MoveNext())
        tableNames << tables->IdxField(1).StringValue();
    EXPECT_EQ(tableNames, (QStringList{"entries", "odd \"name"}));
}

TEST_F(SQLiteDatabaseTest, ReadOnlyPathAllowsOnlyReading)
{
    ASSERT_TRUE(db.SQLExecute(QStringLiteral("INSERT INTO entries (id, dateTime) VALUES (1, 'a')")));
    RecordSetRef ok = db.SelectReadOnly(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
        "SELECT upper(e.dateTime) AS d, (SELECT count(*) FROM n) AS c FROM entries e WHERE e.id = ?"),
        {Variant(1)});
    ASSERT_TRUE(ok) << db.ErrorMessage().toStdString();
    EXPECT_EQ(ok->Field(QStringLiteral("d")).StringValue(), QStringLiteral("A"));
    EXPECT_EQ(ok->Field(QStringLiteral("c")).IntegerValue(), 3);
    EXPECT_TRUE(db.SelectReadOnly(QStringLiteral("PRAGMA table_info(entries)")));

    const char *refused[] = {
        "DELETE FROM entries",
        "UPDATE entries SET note = 'x'",
        "INSERT INTO entries (dateTime) VALUES ('b')",
        "ATTACH DATABASE ':memory:' AS other",
        "PRAGMA foreign_keys = ON",
        "PRAGMA journal_mode = DELETE",
        "CREATE TEMP TABLE t (x)",
        "CREATE TEMP VIEW v AS SELECT 1",
        "DROP TABLE entries",
        "BEGIN",
    };
    for (const char *sql : refused) {
        EXPECT_EQ(db.SelectReadOnly(QString::fromLatin1(sql)), nullptr) << sql;
        EXPECT_TRUE(db.Error()) << sql;
    }
    // Only the first statement of a text runs.
    RecordSetRef first = db.SelectReadOnly(QStringLiteral("SELECT count(*) FROM entries; DELETE FROM entries"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->IdxField(1).IntegerValue(), 1);
    // The guard is gone afterwards: the ordinary path writes again.
    EXPECT_TRUE(db.SQLExecute(QStringLiteral("DELETE FROM entries")));
    RecordSetRef count = db.SQLSelect(QStringLiteral("SELECT count(*) FROM entries"));
    EXPECT_EQ(count->IdxField(1).IntegerValue(), 0);
}

// A clock that jumps one second each time it is read.
class SteppingClock : public FakeClock {
public:
    qint64 Microseconds() const override { return m_us.fetchAndAddOrdered(1000000); }

private:
    mutable QAtomicInteger<qint64> m_us{0};
};

TEST_F(SQLiteDatabaseTest, ReadOnlyPathStopsAtTheTimeLimitOrTheCancelFlag)
{
    const QString endless = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) FROM n");
    std::atomic<bool> cancel{true};
    ReadOnlyQueryLimits byFlag;
    byFlag.cancel = &cancel;
    EXPECT_EQ(db.SelectReadOnly(endless, {}, byFlag), nullptr);
    EXPECT_EQ(db.ErrorCode(), 9);
    EXPECT_EQ(db.ErrorMessage(), QStringLiteral("The query was cancelled"));

    SteppingClock clock;
    clock.Install();
    ReadOnlyQueryLimits byTime;
    byTime.timeLimitMs = 5000;
    EXPECT_EQ(db.SelectReadOnly(endless, {}, byTime), nullptr);
    EXPECT_EQ(db.ErrorCode(), 9);
    EXPECT_EQ(db.ErrorMessage(), QStringLiteral("The query took longer than 5000 ms"));

    // A query that ends in time is unaffected by the limits.
    cancel = false;
    byTime.cancel = &cancel;
    byTime.timeLimitMs = 3600 * 1000;
    EXPECT_TRUE(db.SelectReadOnly(QStringLiteral("SELECT 1"), {}, byTime));
}

}  // namespace

namespace {

TEST(ColumnTypesTest, DeclaredTypesAndValuesGiveThePlatformCodes)
{
    const std::pair<const char *, int> declared[] = {
        {"INTEGER", 19},   {"bigint", 19},        {"SMALLINT", 2},   {"BOOLEAN", 12},  {"DATETIME", 10},
        {"TIMESTAMP", 10}, {"DATE", 8},           {"TIME", 9},       {"VARCHAR(20)", 5}, {"TEXT", 5},
        {"CLOB", 5},       {"REAL", 7},           {"DOUBLE PRECISION", 7}, {"FLOAT", 7}, {"NUMERIC", 13},
        {"DECIMAL(10,2)", 13}, {"BLOB", 16},      {"", 255},         {"WHATEVER", 255},
    };
    for (const auto &[text, code] : declared)
        EXPECT_EQ(ColumnTypes::FromDeclaredType(QString::fromLatin1(text)), code) << text;
}

TEST_F(SQLiteDatabaseTest, RecordSetsNameTheirColumnTypes)
{
    ASSERT_TRUE(db.SQLExecute(QStringLiteral("INSERT INTO entries (id, dateTime, duration) VALUES (1, 'a', 0.5)")));
    RecordSetRef rs = db.SQLSelect(QStringLiteral("SELECT id, dateTime, duration, 1 + 1, 'x' || 'y', 2.5, NULL FROM entries"));
    ASSERT_TRUE(rs);
    const int expected[] = {19, 5, 7, 19, 5, 7, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rs->ColumnType(i), expected[i]) << i;
    EXPECT_EQ(rs->ColumnType(7), 255);
    // The report engine walks it through the interface.
    RecordSetInterface &walk = *rs;
    EXPECT_FALSE(walk.IsEOF());
    EXPECT_EQ(walk.Field(QStringLiteral("DURATION")).DoubleValue(), 0.5);
    walk.MoveNext();
    EXPECT_TRUE(walk.IsEOF());
}

}  // namespace

namespace {

TEST(SQLiteDatabaseGuards, KeywordsFifosMemoryAndTheGuardedPath)
{
    for (const char *word : {"select", "ORDER", "Group", "where", "join"})
        EXPECT_TRUE(SQLiteDatabase::IsKeyword(QString::fromLatin1(word))) << word;
    for (const char *word : {"entries", "activityId", "name", "", "select1"})
        EXPECT_FALSE(SQLiteDatabase::IsKeyword(QString::fromLatin1(word))) << word;

    SQLiteDatabase memory;
    EXPECT_FALSE(memory.Connect());
    memory.SetInMemory(true);
    ASSERT_TRUE(memory.Connect());
    EXPECT_TRUE(memory.SQLExecute(QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1), (2), (3)")));

    const QString folder = TestEnvironment::NewFolder(QStringLiteral("fifo"));
    const QString fifo = folder + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    SQLiteDatabase pipe;
    pipe.SetDatabaseFile(fifo);
    EXPECT_FALSE(pipe.Connect());
    EXPECT_EQ(pipe.ErrorCode(), 14);
    pipe.SetDatabaseFile(folder);
    EXPECT_FALSE(pipe.Connect());
    EXPECT_EQ(pipe.ErrorCode(), 14);

    // The byte cap ends a result that grows too large; the same connection
    // then reads on and writes as before.
    ReadOnlyQueryLimits limits;
    limits.maxBytes = 4 * 1024;
    EXPECT_FALSE(memory.SelectReadOnly(QStringLiteral("SELECT a.a, b.a, c.a FROM t a, t b, t c, t d, t e"), {}, limits));
    EXPECT_EQ(memory.ErrorCode(), 18);
    auto rows = memory.SelectReadOnly(QStringLiteral("SELECT a FROM t"), {}, limits);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->RecordCount(), 3);
    EXPECT_TRUE(memory.SQLExecute(QStringLiteral("INSERT INTO t VALUES (4)")));
    // Defensive mode is on while a guarded statement runs only.
    EXPECT_FALSE(memory.SelectReadOnly(QStringLiteral("PRAGMA writable_schema = 1")));
    EXPECT_TRUE(memory.SQLExecute(QStringLiteral("PRAGMA writable_schema = 0")));
}

TEST(SQLiteByteCapTest, EachValueIsChargedToTheByteCapBeforeItIsCopied)
{
    SQLiteDatabase memory;
    memory.SetInMemory(true);
    ASSERT_TRUE(memory.Connect());
    // One row of three 64 MB BLOBs against a 1 MB cap: the first value is
    // over the cap, so none is copied (once all three were copied twice, and
    // only then was the row's total looked at).
    ReadOnlyQueryLimits limits;
    limits.maxBytes = 1024 * 1024;
    const long before = ProcessStatusKiB("VmHWM");
    ASSERT_GT(before, 0);
    EXPECT_FALSE(memory.SelectReadOnly(
        QStringLiteral("SELECT zeroblob(64000000), zeroblob(64000000), zeroblob(64000000)"), {}, limits));
    EXPECT_EQ(memory.ErrorCode(), 18);
    EXPECT_TRUE(memory.ErrorMessage().contains(QStringLiteral("more than 1048576 bytes")));
    // SQLite itself holds the row's three values (192 MB); a copy of ours
    // would add at least another 64 MB per value. (The race checker keeps a
    // shadow of every allocation several times its size: the peak then
    // measures the checker, not the copies.)
#if !defined(__SANITIZE_THREAD__)
    EXPECT_LT(ProcessStatusKiB("VmHWM") - before, (192 + 48) * 1024) << "KiB more at the peak";
#endif
    // Under the cap the values come whole.
    auto rows = memory.SelectReadOnly(QStringLiteral("SELECT zeroblob(1000), 'x'"), {}, limits);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->IdxField(1).BlobValue().size(), 1000);
}

}  // namespace
