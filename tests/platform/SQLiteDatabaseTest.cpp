/*
 * Drives the SQLite wrapper against real files and in-memory databases and checks what its callers
 * rely on. Data goes in through plain or prepared statements on a connection and comes back
 * through a record set, which keeps a current row and can also be asked for a row by number.
 * Failed database calls answer false or null and leave a code and message on the connection, while
 * a record set throws when asked for a row, column or name it does not have. The read-only path is
 * tried beside the ordinary one, since both must give the same rows though only one may write.
 * Later tests cover type codes, locks, threads, cancelling and the byte cap.
 */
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
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// GoogleTest builds a new object of this class for each test, so every test starts with its own
// file and an empty table. Rows, settings and the error state of one test cannot reach the next.
class SQLiteDatabaseTest : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so the tests may take the open
    // connection and the table for granted.
    void SetUp() override
    {
        // The UNIQUE on dateTime matters beyond this method: the tests use it to provoke a
        // constraint error, so rows they mean to succeed need different dateTime values or none at
        // all.
        path = TestEnvironment::NewFolder(QStringLiteral("db")) + QStringLiteral("/time.db");
        db.SetDatabaseFile(path);
        ASSERT_TRUE(db.CreateDatabaseFile()) << db.ErrorMessage().toStdString();
        ASSERT_TRUE(db.SQLExecute(QStringLiteral(
            "CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT UNIQUE, duration REAL, flag INTEGER, "
            "big INTEGER, note TEXT, data BLOB, blank TEXT)")))
            << db.ErrorMessage().toStdString();
    }

    // Kept so that a test can open a second connection to the same file, as the read-only and the
    // lock tests do.
    QString path;
    SQLiteDatabase db;
};

// The type code given to BindType decides what is stored, not the type of the bound value alone:
// the string "bytes" becomes a BLOB under code 4, and "ignored" becomes NULL under code 5.
// BindType and Bind count parameters from 0.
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

    // Eight typeof() columns come before the star, so the kinds are IdxField(1) to IdxField(8),
    // counted from 1. ColumnAt counts from 0, which makes ColumnAt(8) the ninth column, the stored
    // id 7.
    RecordSetRef rs = db.SQLSelect(QStringLiteral(
        "SELECT typeof(id), typeof(dateTime), typeof(duration), typeof(flag), typeof(big), typeof(note), "
        "typeof(data), typeof(blank), * FROM entries"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    const char *kinds[] = {"integer", "text", "real", "integer", "integer", "text", "blob", "null"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rs->IdxField(i + 1).StringValue(), QString::fromLatin1(kinds[i])) << i;
    // The column is called dateTime, so this lookup also shows that field names are found in any
    // letter case. A date is stored as text in this form and is parsed again by DateValue on the
    // next line.
    EXPECT_EQ(rs->Field(QStringLiteral("DATETIME")).StringValue(), QStringLiteral("2026-01-02 03:04:05"));
    EXPECT_EQ(rs->Field(QStringLiteral("dateTime")).DateValue(), Date(2026, 1, 2, 3, 4, 5));
    EXPECT_EQ(rs->Field(QStringLiteral("duration")).DoubleValue(), 1.5);
    EXPECT_TRUE(rs->Field(QStringLiteral("flag")).BooleanValue());
    EXPECT_EQ(rs->Field(QStringLiteral("big")).Int64Value(), qint64(1) << 40);
    EXPECT_EQ(rs->Field(QStringLiteral("note")).StringValue(), QStringLiteral("it's \"quoted\" ?"));
    EXPECT_EQ(rs->Field(QStringLiteral("data")).BlobValue(), QByteArray("bytes"));
    EXPECT_TRUE(rs->Field(QStringLiteral("blank")).IsNull());
    // DateValue gives an optional: a NULL has no date, and the caller is told so instead of
    // getting some default day.
    EXPECT_FALSE(rs->Field(QStringLiteral("blank")).DateValue().has_value());
    EXPECT_EQ(rs->ColumnAt(8).IntegerValue(), 7);
}

// Each step looks at the state the step before it left on the connection, so their order matters.
// Failures of a prepared statement are reported on the connection as well, which is why db is
// asked after ps runs.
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

    // The row 'x' was just inserted by the plain statement, so binding "x" again breaks the UNIQUE
    // rule on dateTime. Preparing succeeds; the conflict only appears when the statement runs.
    auto ps = db.Prepare(QStringLiteral("INSERT INTO entries (dateTime) VALUES (?)"));
    ASSERT_TRUE(ps);
    ps->Bind(0, "x", 3);
    EXPECT_FALSE(ps->SQLExecute());
    EXPECT_TRUE(db.Error());
    EXPECT_EQ(db.ErrorCode(), 19);  // constraint

    // Code 1 stored the integer 7 in the test above, and a NaN has no integer to become. The
    // statement has to fail at SQLExecute instead of writing some arbitrary number.
    ps->Bind(0, std::numeric_limits<double>::quiet_NaN(), 1);
    EXPECT_FALSE(ps->SQLExecute());
    EXPECT_TRUE(db.Error());
    // There is no type code 42. The problem is looked for when the statement runs, and the message
    // must name the code so that the wrong call can be found.
    ps->Bind(0, "y", 42);
    EXPECT_FALSE(ps->SQLExecute());
    EXPECT_TRUE(db.ErrorMessage().contains(QStringLiteral("42")));
    // The statement has one parameter, at index 0, so index 3 lies outside it. As with the other
    // bad bindings, the test expects the error at the execution.
    ps->Bind(3, "z");
    EXPECT_FALSE(ps->SQLExecute());

    // A statement that cannot be compiled, or a table that does not exist, gives a null pointer.
    // That differs from a query that finds nothing, which gives a record set with no rows, so
    // callers must test the pointer before they read.
    EXPECT_EQ(db.Prepare(QStringLiteral("SELEC nonsense")), nullptr);
    EXPECT_TRUE(db.Error());
    EXPECT_EQ(db.SQLSelect(QStringLiteral("SELECT * FROM nowhere")), nullptr);
    EXPECT_TRUE(db.Error());

    // The prepared statement is still held while its connection closes. After that both it and the
    // connection fail with an error; even SELECT 1 does not open the file again by itself.
    db.Close();
    EXPECT_FALSE(ps->SQLExecute());  // the statement outlives its connection safely
    EXPECT_TRUE(db.Error());
    EXPECT_FALSE(db.SQLExecute(QStringLiteral("SELECT 1")));
}

// Connect opens what is there and never makes a file; making one is the job of CreateDatabaseFile.
// The file is closed first so that the first Connect really has to open it again.
TEST_F(SQLiteDatabaseTest, ConnectRefusesMissingAndForeignFiles)
{
    db.Close();
    EXPECT_TRUE(db.Connect());
    EXPECT_TRUE(db.Connect());  // an open connection stays open

    SQLiteDatabase missing;
    missing.SetDatabaseFile(TestEnvironment::NewFolder() + QStringLiteral("/none.db"));
    EXPECT_FALSE(missing.Connect());
    EXPECT_TRUE(missing.Error());
    // SQLite's default way of opening creates a missing file. This check shows that a failed
    // Connect leaves nothing behind at the path.
    EXPECT_FALSE(QFile::exists(missing.DatabaseFile()));

    // The inner block closes the QFile, which puts the bytes on disk before Connect looks at them.
    // SQLite does not read a file's header merely on opening it, so an error here means that
    // Connect itself reads from the database.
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

    // SetReadOnly comes before Connect because it concerns how the file is opened. Connecting
    // succeeds, beside the fixture's open connection, and the refusal comes with the first write.
    SQLiteDatabase readOnly;
    readOnly.SetDatabaseFile(path);
    readOnly.SetReadOnly(true);
    ASSERT_TRUE(readOnly.Connect());
    EXPECT_FALSE(readOnly.SQLExecute(QStringLiteral("INSERT INTO entries (dateTime) VALUES ('ro')")));
    EXPECT_EQ(readOnly.ErrorCode(), 8);  // read-only
}

TEST_F(SQLiteDatabaseTest, RecordSetsMoveBothWays)
{
    // One call runs all three statements, across a line break, and the comment after the last
    // semicolon must not count as a failing fourth statement.
    ASSERT_TRUE(db.SQLExecute(QStringLiteral(
        "INSERT INTO entries (id, dateTime) VALUES (1,'a'); INSERT INTO entries (id, dateTime) VALUES (2,'b');\n"
        "INSERT INTO entries (id, dateTime) VALUES (3,'c'); -- trailing comment")));
    // The alias is one name that happens to contain a dot. It is found as a whole in any letter
    // case, but the part after the dot alone is not, which is why looking for dateTime further
    // down throws.
    RecordSetRef rs = db.SQLSelect(QStringLiteral("SELECT id, dateTime AS \"e.dateTime\" FROM entries ORDER BY id"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_FALSE(rs->BeforeFirstRow());
    QStringList seen;
    for (; !rs->AfterLastRow(); rs->MoveNext())
        seen << rs->Field(QStringLiteral("E.DATETIME")).StringValue();
    EXPECT_EQ(seen, (QStringList{"a", "b", "c"}));
    // The loop ended past the last row, where there is no current record to read. From there one
    // MovePrevious reaches id 3, two more reach id 1, and a fourth stands before the first row.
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
    // IdxField counts from 1 and the query has two columns, so 3 is the first index beyond them.
    EXPECT_THROW(rs->IdxField(3), OutOfBoundsException);
    EXPECT_THROW(rs->Field(QStringLiteral("dateTime")), KeyNotFoundException);

    // An empty result is still a record set, and it stands before the first and after the last row
    // at once. A loop that tests AfterLastRow therefore ends without reading anything.
    RecordSetRef none = db.SQLSelect(QStringLiteral("SELECT * FROM entries WHERE id = ?"), {Variant(99)});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->RecordCount(), 0);
    EXPECT_TRUE(none->AfterLastRow());
    EXPECT_TRUE(none->BeforeFirstRow());
}

// Every cell of every row reads back in its stored kind, by value and as a
// field, walking forwards and back: the record set keeps one run of cells
// for all rows, so a row reading its neighbour's cell or a column shifted by
// one shows here.
TEST_F(SQLiteDatabaseTest, EveryCellReadsBackAsStoredInEveryRowBothWays)
{
    // This is 9007199254740993, the first positive integer a double cannot hold. If the value
    // passed through a double on its way, it would come back as 9007199254740992.
    const qint64 past53 = (qint64(1) << 53) + 1;
    // The length is given because the first byte is zero, where a plain C string would end. These
    // are the same four bytes as X'00FF017A' in the UPDATE below.
    const QByteArray bytes("\x00\xff\x01z", 4);
    struct StoredRow {
        Variant id, duration, flag, big, note, blank;
    };
    const std::vector<StoredRow> stored = {
        {Variant(qint64(1)), Variant(0.1), Variant(qint64(0)), Variant(std::numeric_limits<qint64>::max()),
         Variant(QStringLiteral("caf\u00e9 \U0001F600")), Variant()},
        {Variant(qint64(2)), Variant(1e300), Variant(qint64(-1)), Variant(std::numeric_limits<qint64>::min()),
         Variant(QString()), Variant(QStringLiteral("x"))},
        {Variant(qint64(3)), Variant(-2.5), Variant(), Variant(past53), Variant(QStringLiteral("three")), Variant()},
    };
    auto ps = db.Prepare(
        QStringLiteral("INSERT INTO entries (id, dateTime, duration, flag, big, note, data, blank) VALUES (?,?,?,?,?,?,?,?)"));
    ASSERT_TRUE(ps);
    // The codes follow the column order of the INSERT. A nil value is bound under code 5 instead
    // of its column's code, so that NULL is stored.
    const int codes[] = {101, 3, 2, 101, 101, 3, 4, 3};
    for (size_t r = 0; r < stored.size(); ++r) {
        const StoredRow &row = stored[r];
        const Variant values[] = {row.id, Variant(QStringLiteral("d%1").arg(r)), row.duration, row.flag, row.big,
                                  row.note, Variant(QString::fromLatin1("b%1").arg(r)), row.blank};
        for (int i = 0; i < 8; ++i) {
            ps->BindType(i, values[i].IsNil() ? 5 : codes[i]);
            ps->Bind(i, values[i]);
        }
        ASSERT_TRUE(ps->SQLExecute()) << db.ErrorMessage().toStdString();
    }
    // The second row's BLOB holds bytes that are no UTF-8.
    ASSERT_TRUE(db.SQLExecute(QStringLiteral("UPDATE entries SET data = CAST(X'00FF017A' AS BLOB) WHERE id = 2")));

    // The BLOB is selected last, so columns 0 to 5 line up with the expected array in check and
    // column 6 is examined by itself. dateTime is left out because it only served to keep the rows
    // unique.
    RecordSetRef rs = db.SQLSelect(
        QStringLiteral("SELECT id, duration, flag, big, note, blank, data FROM entries ORDER BY id"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 3);
    ASSERT_EQ(rs->FieldCount(), 7);
    // Reads the set's current row, so the caller must have moved the set to row r first. The type
    // is compared beside the value, so that a number returned in another kind shows up even where
    // the two compare equal. Only r == 1 expects the special bytes, since the UPDATE changed id 2;
    // the others hold b0 and b2.
    auto check = [&](size_t r) {
        const StoredRow &row = stored[r];
        const Variant expected[] = {row.id, row.duration, row.flag, row.big, row.note, row.blank};
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            EXPECT_EQ(rs->ValueAt(c).GetType(), expected[c].GetType());
            EXPECT_TRUE(rs->ValueAt(c) == expected[c]);
            EXPECT_TRUE(rs->ColumnAt(c).Value() == expected[c]);
            EXPECT_EQ(rs->ColumnAt(c).Name(), rs->FieldNames()[c]);
            EXPECT_FALSE(rs->IsBlobAt(c));
        }
        EXPECT_TRUE(rs->IsBlobAt(6));
        EXPECT_TRUE(rs->ColumnAt(6).IsBlob());
        EXPECT_EQ(rs->ColumnAt(6).BlobValue(), r == 1 ? bytes : QByteArray("b") + QByteArray::number(qulonglong(r)));
        EXPECT_EQ(rs->Field(QStringLiteral("BIG")).Int64Value(), row.big.Int64Value());
    };
    for (size_t r = 0; r < stored.size(); ++r, rs->MoveNext())
        check(r);
    // The forward walk has left the set past the last row, and both ways of asking for a cell must
    // refuse there.
    EXPECT_THROW(rs->ValueAt(0), OutOfBoundsException);
    EXPECT_THROW(rs->IsBlobAt(0), OutOfBoundsException);
    // The index is unsigned, so it is tested before it is lowered: r takes 2, 1, 0 and the loop
    // ends without using a wrapped value. MovePrevious comes before the check because the set
    // starts past the end.
    for (size_t r = stored.size(); r-- > 0;) {
        rs->MovePrevious();
        check(r);
    }
    // The set now stands on the first row, so these two throw for the column alone: seven columns
    // make 6 the last index. After one more step back it is the row that is missing.
    EXPECT_THROW(rs->ValueAt(7), OutOfBoundsException);
    EXPECT_THROW(rs->ValueAt(-1), OutOfBoundsException);
    rs->MovePrevious();
    EXPECT_THROW(rs->ValueAt(0), OutOfBoundsException);

    // A column without a declared type takes the kind of its first value
    // that is not NULL, however many NULLs come first.
    RecordSetRef kinds = db.SQLSelect(QStringLiteral(
        "SELECT CASE WHEN id < 3 THEN NULL ELSE 2.5 END, CASE WHEN id < 2 THEN NULL ELSE 'x' END, "
        "CASE WHEN id < 3 THEN NULL ELSE X'01' END, NULL, CASE id WHEN 1 THEN NULL WHEN 2 THEN 7 ELSE 'z' END, "
        "CASE id WHEN 2 THEN 1.5 ELSE NULL END FROM entries ORDER BY id"));
    ASSERT_TRUE(kinds);
    // The fifth column holds NULL, 7, 'z' and gets 19, the integer code, since the 7 comes first
    // and the later text changes nothing. The fourth is NULL in every row and gets 0. The last
    // gets 7 for its 1.5 though a NULL follows.
    const int expectedKinds[] = {7, 5, 16, 0, 19, 7};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(kinds->ColumnType(c), expectedKinds[c]) << c;
}

// One connection is used by several threads at once, each writing its rows
// and reading them back, through plain statements, the read-only path and a
// prepared statement of its own: the connection's calls are serialised by
// the wrapper alone (SQLite's own lock is not asked for), so every call must
// still come back whole and every thread read exactly its own rows.
TEST_F(SQLiteDatabaseTest, OneConnectionServesSeveralThreadsAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kRows = 120;
    std::atomic<int> failures{0};
    // There is one slot for each thread, made before the threads start, so each writes only its
    // own string and no lock is needed. The slots are read after all threads are joined.
    std::vector<std::string> firstFailure(kThreads);
    auto fail = [&](int thread, const std::string &what) {
        if (failures.fetch_add(1) == 0 || firstFailure[size_t(thread)].empty())
            firstFailure[size_t(thread)] = what;
    };
    // Each thread prepares its own INSERT. Binding four values and executing are separate calls,
    // so with a shared statement another thread could put its values in between even though single
    // calls are serialised. A thread stops at its first failure.
    auto work = [&](int thread) {
        auto insert = db.Prepare(
            QStringLiteral("INSERT INTO entries (dateTime, flag, big, note) VALUES (?, ?, ?, ?)"));
        if (!insert)
            return fail(thread, "prepare");
        for (int i = 0; i < kRows; ++i) {
            const QString note = QStringLiteral("thread %1 row %2").arg(thread).arg(i);
            insert->Bind(0, Variant(QStringLiteral("%1-%2").arg(thread).arg(i)));
            insert->Bind(1, Variant(qint64(thread)));
            insert->Bind(2, Variant(qint64(i)));
            insert->Bind(3, Variant(note));
            if (!insert->SQLExecute())
                return fail(thread, "insert " + std::to_string(i));
            const QList<Variant> mine{Variant(qint64(thread))};
            const QString select = QStringLiteral("SELECT big, note FROM entries WHERE flag = ? ORDER BY big");
            // Even rows are read back through the plain select and odd ones through the read-only
            // path, so both kinds of call overlap with other threads' writes.
            RecordSetRef rows = i % 2 == 0 ? db.SQLSelect(select, mine) : db.SelectReadOnly(select, mine);
            if (!rows)
                return fail(thread, "select " + std::to_string(i));
            // The query takes only rows whose flag is this thread's number, so after row i there
            // must be exactly i + 1 of them: 1 after the first, 120 after the last. Sorting by big
            // makes the newest row the last one, whose note is checked next.
            if (rows->RecordCount() != i + 1)
                return fail(thread, "row count " + std::to_string(rows->RecordCount()) + " after " + std::to_string(i));
            rows->MoveLast();
            if (rows->ValueAt(0).Int64Value() != i || rows->ValueAt(1).StringValue() != note)
                return fail(thread, "last row " + rows->ValueAt(1).StringValue().toStdString());
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    // The threads use this function's variables by reference, so they must all have ended before
    // the results are read or the function returns.
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(firstFailure[size_t(t)], "") << "thread " << t;
    EXPECT_EQ(failures.load(), 0);
    // With 4 threads of 120 rows each the table must hold 480, which shows that no insert reported
    // as done was lost.
    RecordSetRef all = db.SQLSelect(QStringLiteral("SELECT count(*) FROM entries"));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->ValueAt(0).Int64Value(), kThreads * kRows);
}

// A statement kept out by another connection's lock says so as its wait
// begins, once, while the lock is still held: what the caller does then (the
// lock let go, here) is what the statement meets when it goes on waiting.
// With no wait at all it says nothing.
TEST_F(SQLiteDatabaseTest, AStatementThatWaitsForALockSaysSoAsTheWaitBegins)
{
    // With a timeout of 0 the callback is not called and the insert fails at once. With 60000 ms
    // the callback drops the other lock, so the insert succeeds long before the time is up. With
    // 30 ms the lock stays, and the insert fails after a single call of the callback.
    const struct {
        const char *name;
        int timeoutMs;
        bool releaseWhenTold;
        int toldTimes;
        bool written;
    } cases[] = {
        {"no wait", 0, true, 0, false},
        {"the lock goes while it waits", 60000, true, 1, true},
        {"the lock stays", 30, false, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SQLiteDatabase other;
        other.SetDatabaseFile(path);
        ASSERT_TRUE(other.Connect());
        // BEGIN IMMEDIATE takes the write lock at once, without writing a row. A plain BEGIN would
        // lock nothing until its first statement, and the insert below would meet no lock.
        ASSERT_TRUE(other.SQLExecute(QStringLiteral("BEGIN IMMEDIATE")));
        int told = 0;
        bool heldWhenTold = false;
        db.SetBusyTimeout(c.timeoutMs);
        // This runs in the middle of the insert on db, so it acts on the other connection. Whether
        // the lock is held is noted before the ROLLBACK, because afterwards the answer would
        // always be no.
        db.SetWaitStarted([&] {
            ++told;
            heldWhenTold = other.InTransaction();
            if (c.releaseWhenTold)
                other.SQLExecute(QStringLiteral("ROLLBACK"));
        });
        // Every case inserts a key of its own, so a failure comes from the lock and not from the
        // UNIQUE column.
        const QString key = QString::fromLatin1(c.name);
        EXPECT_EQ(db.SQLExecute(QStringLiteral("INSERT INTO entries (dateTime) VALUES (?)"), {key}), c.written);
        // Code 5 is SQLite's result for a database that is busy, the same whether the statement
        // waited in vain or did not wait at all.
        EXPECT_EQ(db.ErrorCode(), c.written ? 0 : 5);
        EXPECT_EQ(told, c.toldTimes);
        EXPECT_EQ(heldWhenTold, c.toldTimes > 0);
        // The callback refers to variables of this round of the loop, so it has to be taken off
        // before they go. The lock is still held in the first and the third case and is given back
        // here.
        db.SetWaitStarted({});
        if (other.InTransaction())
            other.SQLExecute(QStringLiteral("ROLLBACK"));
    }
    db.SetBusyTimeout(5000);
}

// A text that repeats the one above it in its column may be shared with it:
// each row must still read its own text, also where the next differs only
// in its bytes, in letter case, by a character of the same size, or comes
// back after a NULL, and where the other column holds what this one held.
TEST_F(SQLiteDatabaseTest, EachRowReadsItsOwnTextsWhereTextsRepeat)
{
    struct TextRow {
        const char *a;  // nullptr: NULL
        const char *b;
    };
    // Neighbouring rows are chosen to be easily mixed up. "ab", "ba" and "Ba" follow each other
    // with the same length; the NULL at index 9 stands between two "ab"; and at index 17 the
    // second column takes the text the first one already holds. The last accented pair and the two
    // emoji differ only in their final byte.
    const std::vector<TextRow> table = {
        {"x", "x"},        {"x", "x"},     {"x", "y"},           {"ab", "y"},           {"ba", "ab"},
        {"Ba", "ab"},      {"\u00e9", "ab"}, {"ab", nullptr},    {"ab", ""},            {nullptr, ""},
        {"ab", "x"},       {"", "x"},      {"", "caf\u00e9"},    {"caf\u00e9", "caf\u00e9"},
        {"caf\u00e9 ", "x"}, {"caf\u00e8", "y"}, {"\U0001F600", "\U0001F601"}, {"\U0001F600", "\U0001F600"},
    };
    ASSERT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE texts (n INTEGER, a TEXT, b TEXT)")));
    auto insert = db.Prepare(QStringLiteral("INSERT INTO texts (n, a, b) VALUES (?, ?, ?)"));
    ASSERT_TRUE(insert);
    // A null pointer becomes nil, while "" becomes an empty text. The two must stay apart all the
    // way, which the IsNil check in the loop below confirms.
    auto value = [](const char *text) { return text ? Variant(QString::fromUtf8(text)) : Variant(); };
    for (size_t r = 0; r < table.size(); ++r) {
        const Variant values[] = {Variant(qint64(r)), value(table[r].a), value(table[r].b)};
        for (int i = 0; i < 3; ++i) {
            insert->BindType(i, values[i].IsNil() ? 5 : i == 0 ? 101 : 3);
            insert->Bind(i, values[i]);
        }
        ASSERT_TRUE(insert->SQLExecute()) << db.ErrorMessage().toStdString();
    }
    const QString select = QStringLiteral("SELECT a, b FROM texts ORDER BY n");
    // Both ways of selecting must return the same texts, so the whole table is compared once for
    // each.
    for (const bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "read-only path" : "plain select");
        RecordSetRef rs = guarded ? db.SelectReadOnly(select) : db.SQLSelect(select);
        ASSERT_TRUE(rs) << db.ErrorMessage().toStdString();
        ASSERT_EQ(rs->RecordCount(), int(table.size()));
        for (size_t r = 0; r < table.size(); ++r, rs->MoveNext()) {
            for (int c = 0; c < 2; ++c) {
                SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
                const char *expected = c == 0 ? table[r].a : table[r].b;
                ASSERT_EQ(rs->ValueAt(c).IsNil(), expected == nullptr);
                if (expected) {
                    // Exactly, letter case too (Variants compare texts without it).
                    EXPECT_EQ(rs->ValueAt(c).StringValue(), QString::fromUtf8(expected));
                    EXPECT_EQ(rs->ColumnAt(c).Value().StringValue(), QString::fromUtf8(expected));
                }
            }
        }
    }
}

// Thousands of rows, with texts repeating in runs that cross every few
// hundred rows: each record reads back its own values by column, by field
// and through its dictionary, the first and last of each run included.
TEST_F(SQLiteDatabaseTest, ManyRowsReadBackInFullWithTheirRepeatedTexts)
{
    ASSERT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE runs (n INTEGER, a TEXT, b TEXT, c REAL)")));
    constexpr int kRows = 3000;
    // Integer division gives runs of 97 equal texts: rows 0 to 96 read "run 0", row 97 starts "run
    // 1", and the last run, "run 30", is cut short at 90 rows. Since 97 is prime, the runs begin
    // at shifting places within any block of round size.
    const auto runText = [](int n) { return QStringLiteral("run %1").arg(n / 97); };
    const auto ownText = [](int n) { return QStringLiteral("row %1 \u00e9").arg(n); };
    // One transaction holds all 3000 inserts; otherwise each would be committed to the file on its
    // own, which is far slower.
    ASSERT_TRUE(db.SQLExecute(QStringLiteral("BEGIN")));
    auto insert = db.Prepare(QStringLiteral("INSERT INTO runs (n, a, b, c) VALUES (?, ?, ?, ?)"));
    ASSERT_TRUE(insert);
    for (int n = 0; n < kRows; ++n) {
        // Every fifth row, starting with row 0, has a NULL in b, so the unique texts are
        // interrupted regularly. The numbers ending in .5 are exact in binary, so the doubles can
        // be compared for equality later.
        const Variant values[] = {Variant(qint64(n)), Variant(runText(n)),
                                  n % 5 == 0 ? Variant() : Variant(ownText(n)), Variant(n + 0.5)};
        for (int i = 0; i < 4; ++i) {
            insert->BindType(i, values[i].IsNil() ? 5 : i == 0 ? 101 : i == 3 ? 2 : 3);
            insert->Bind(i, values[i]);
        }
        ASSERT_TRUE(insert->SQLExecute()) << db.ErrorMessage().toStdString();
    }
    ASSERT_TRUE(db.SQLExecute(QStringLiteral("COMMIT")));
    const QString select = QStringLiteral("SELECT n, a, b, c, a AS again, n * 2 AS twice FROM runs ORDER BY n");
    for (const bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "read-only path" : "plain select");
        RecordSetRef rs = guarded ? db.SelectReadOnly(select) : db.SQLSelect(select);
        ASSERT_TRUE(rs) << db.ErrorMessage().toStdString();
        ASSERT_EQ(rs->RecordCount(), kRows);
        // Declared outside the row loop, so one place is handed to FindValue for all 3000 rows,
        // always with the same name.
        Dictionary::KeyPlace place;
        for (int n = 0; n < kRows; ++n, rs->MoveNext()) {
            SCOPED_TRACE(testing::Message() << "row " << n);
            // Asking for the next record's texts early changes nothing,
            // past either end too.
            rs->Prefetch(n + 1);
            // This argument runs from -3000 to -1, so it is before the first record every time.
            // The call above it goes one past the end on the last row, where n + 1 is 3000.
            rs->Prefetch(n - kRows);
            ASSERT_EQ(rs->ValueAt(0).Int64Value(), n);
            ASSERT_EQ(rs->ValueAt(1).StringValue(), runText(n));
            ASSERT_EQ(rs->ValueAt(2).IsNil(), n % 5 == 0);
            if (n % 5 != 0) {
                ASSERT_EQ(rs->ValueAt(2).StringValue(), ownText(n));
            }
            ASSERT_EQ(rs->ValueAt(3).DoubleValue(), n + 0.5);
            ASSERT_EQ(rs->ColumnAt(4).StringValue(), runText(n));
            ASSERT_EQ(rs->Field(QStringLiteral("TWICE")).Int64Value(), 2 * n);
            ASSERT_EQ(rs->FindValue(n, QStringLiteral("again"), place)->StringValue(), runText(n));
            // The dictionary is asked by row number, not through the current row. Where b is NULL
            // its StringValue is an empty text, so the expected value is empty for every fifth
            // row.
            ASSERT_EQ(rs->RowDictionary(n)->Value(QStringLiteral("b")).StringValue(),
                      n % 5 == 0 ? QString() : ownText(n));
        }
        // Back from the end, and one record far from where the set stands.
        rs->MoveLast();
        // The last row is number 2999, which is no multiple of 5, so its b is a text. The next
        // line asks for row 1 while the set stays at the end.
        EXPECT_EQ(rs->ValueAt(2).StringValue(), ownText(kRows - 1));
        EXPECT_EQ(rs->RowDictionary(1)->Value(QStringLiteral("a")).StringValue(), runText(1));
    }
}

// A database that stores its texts as UTF-16 hands them over converted:
// they read back as stored, in a plain select and in the read-only path.
TEST(SQLiteTextEncodings, TextsOfAUtf16DatabaseReadBackAsStored)
{
    const QString file = TestEnvironment::NewFolder(QStringLiteral("db16")) + QStringLiteral("/wide.db");
    SQLiteDatabase wide;
    wide.SetDatabaseFile(file);
    ASSERT_TRUE(wide.CreateDatabaseFile()) << wide.ErrorMessage().toStdString();
    // SQLite accepts an encoding only while the database has no content and otherwise ignores the
    // request without an error. It must therefore come before the first CREATE TABLE, and the
    // encoding is read back below to prove that it took effect.
    ASSERT_TRUE(wide.SQLExecute(QStringLiteral("PRAGMA encoding = 'UTF-16le'")));
    ASSERT_TRUE(wide.SQLExecute(QStringLiteral("CREATE TABLE t (n INTEGER, s TEXT)")));
    RecordSetRef encoding = wide.SQLSelect(QStringLiteral("PRAGMA encoding"));
    ASSERT_TRUE(encoding);
    ASSERT_EQ(encoding->ValueAt(0).StringValue(), QStringLiteral("UTF-16le"));
    const QStringList texts = {QStringLiteral("caf\u00e9"), QStringLiteral("\U0001F600 smile"), QString(),
                               QStringLiteral("caf\u00e9"), QStringLiteral("plain")};
    auto insert = wide.Prepare(QStringLiteral("INSERT INTO t (n, s) VALUES (?, ?)"));
    ASSERT_TRUE(insert);
    for (int i = 0; i < texts.size(); ++i) {
        insert->BindType(0, 101);
        insert->Bind(0, Variant(qint64(i)));
        insert->BindType(1, 3);
        insert->Bind(1, Variant(texts[i]));
        ASSERT_TRUE(insert->SQLExecute()) << wide.ErrorMessage().toStdString();
    }
    const QString select = QStringLiteral("SELECT s, length(s) FROM t ORDER BY n");
    for (const bool guarded : {false, true}) {
        RecordSetRef rs = guarded ? wide.SelectReadOnly(select) : wide.SQLSelect(select);
        ASSERT_TRUE(rs) << wide.ErrorMessage().toStdString();
        ASSERT_EQ(rs->RecordCount(), texts.size());
        for (int i = 0; i < texts.size(); ++i, rs->MoveNext()) {
            EXPECT_EQ(rs->ValueAt(0).StringValue(), texts[i]) << i << (guarded ? " read-only path" : "");
            // SQLite's length() counts characters, while QString::size counts UTF-16 units. For
            // the emoji followed by " smile" these are 7 and 8, so the expected number is taken
            // from the UCS-4 form.
            EXPECT_EQ(rs->ValueAt(1).Int64Value(), texts[i].toUcs4().size()) << i;
        }
    }
}

// Each record's dictionary holds that record's values under the field
// names (the first spelling of a name twice there, the later value), found
// in any case; what one row's dictionary is told stays with it.
TEST_F(SQLiteDatabaseTest, EachRecordGivesADictionaryOfItsOwnValues)
{
    ASSERT_TRUE(db.SQLExecute(QStringLiteral(
        "INSERT INTO entries (id, dateTime, note, blank) VALUES (1, 'a', 'one', NULL);"
        "INSERT INTO entries (id, dateTime, note, blank) VALUES (2, 'b', 'two', 'x');"
        "INSERT INTO entries (id, dateTime, note, blank) VALUES (3, 'c', NULL, 'y');")));
    // The columns id and ID have the same name apart from case, so they share one key: it is
    // spelled "id" but holds id * 10. For the third row note is NULL, and NULL || '!' is NULL too.
    RecordSetRef rs = db.SQLSelect(QStringLiteral(
        "SELECT id, note, id * 10 AS ID, blank, note || '!' AS \"Note.Copy\" FROM entries ORDER BY id"));
    ASSERT_TRUE(rs);
    std::vector<DictionaryRef> rows;
    for (; !rs->IsEOF(); rs->MoveNext())
        rows.push_back(rs->RowDictionary());
    // Without a row number the dictionary is made from the current record, and the loop above has
    // gone past the last one.
    EXPECT_THROW(rs->RowDictionary(), OutOfBoundsException);
    ASSERT_EQ(rows.size(), 3u);
    // Told something, the first row keeps it to itself.
    rows[0]->SetValue(QStringLiteral("NOTE"), QStringLiteral("changed"));
    rows[0]->SetValue(QStringLiteral("added"), 1);
    const char *notes[] = {"changed", "two", nullptr};
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        const Dictionary &row = *rows[r];
        QStringList keys;
        for (const Variant &key : row.Keys())
            keys << key.StringValue();
        // Keys come in the order of the columns, with an added one at the end. Setting "NOTE" on
        // the first row changed the existing entry and left its spelling as "note".
        EXPECT_EQ(keys, r == 0 ? (QStringList{"id", "note", "blank", "Note.Copy", "added"})
                               : (QStringList{"id", "note", "blank", "Note.Copy"}));
        EXPECT_EQ(row.Value(QStringLiteral("Id")).Int64Value(), qint64(r + 1) * 10);
        EXPECT_EQ(row.Value(QStringLiteral("ID")).GetType(), Variant::Type::Int64);
        if (notes[r])
            EXPECT_EQ(row.Value(QStringLiteral("note")).StringValue(), QString::fromLatin1(notes[r]));
        else
            EXPECT_TRUE(row.Value(QStringLiteral("NoTe")).IsNil());
        EXPECT_EQ(row.Value(QStringLiteral("BLANK")).IsNil(), r == 0);
        EXPECT_EQ(row.Value(QStringLiteral("note.copy")).IsNil(), r == 2);
        EXPECT_EQ(row.HasKey(QStringLiteral("added")), r == 0);
        EXPECT_FALSE(row.HasKey(QStringLiteral("dateTime")));
        // A missing key gives the caller's default if one is passed; without a default, as in the
        // next line, it throws.
        EXPECT_EQ(row.Value(QStringLiteral("dateTime"), QStringLiteral("none")).StringValue(), QStringLiteral("none"));
        EXPECT_THROW(row.Value(QStringLiteral("entries.id")), KeyNotFoundException);
    }
    // The first record read again is as stored.
    rs->MoveFirst();
    EXPECT_EQ(rs->RowDictionary()->Value(QStringLiteral("note")).StringValue(), QStringLiteral("one"));
    EXPECT_FALSE(rs->RowDictionary()->HasKey(QStringLiteral("added")));
}

// Any record's values, asked by row wherever the set stands, by name (one
// kept place per name serving every row and every row's dictionary) or as a
// whole dictionary: each exactly what that record's own dictionary holds,
// the later of two same-named fields included.
TEST_F(SQLiteDatabaseTest, AnyRecordsValuesAreFoundByNameWhereverTheSetStands)
{
    ASSERT_TRUE(db.SQLExecute(QStringLiteral(
        "INSERT INTO entries (id, dateTime, note, blank) VALUES (1, 'a', 'one', NULL);"
        "INSERT INTO entries (id, dateTime, note, blank) VALUES (2, 'b', 'two', 'x');"
        "INSERT INTO entries (id, dateTime, note, blank) VALUES (3, 'c', NULL, 'y');")));
    RecordSetRef rs = db.SQLSelect(QStringLiteral(
        "SELECT id, note, id * 10 AS ID, blank, note || '!' AS \"Note.Copy\", -id AS note FROM entries ORDER BY id"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 3);
    std::vector<DictionaryRef> own;
    for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext())
        own.push_back(rs->RowDictionary());
    // The list mixes different spellings of the same field with names the set does not have,
    // because a place must also serve a name that is not found.
    const QStringList names{"id", "ID", "Note", "blank", "note.copy", "Note.Copy", "dateTime", "entries.id", ""};
    std::vector<Dictionary::KeyPlace> places(size_t(names.size()));
    // Asked row after row, then name after name, the set standing elsewhere
    // each time, the same places serving the row dictionaries made anew.
    const int stands[] = {-1, 3, 1};
    for (int pass = 0; pass < 2; ++pass) {
        for (int step = 0; step < 3 * int(names.size()); ++step) {
            // Each pass makes 27 steps, 3 rows by 9 names. Step 10 is row 1 with name 1 in the
            // first pass, which finishes a row before the next, and row 1 with name 3 in the
            // second, which finishes a name first.
            const int r = pass == 0 ? step / int(names.size()) : step % 3;
            const int n = pass == 0 ? step % int(names.size()) : step / 3;
            rs->MoveFirst();
            if (stands[r] < 0) {
                rs->MovePrevious();
            } else {
                while (rs->Position() < stands[r])
                    rs->MoveNext();
            }
            SCOPED_TRACE(testing::Message() << "row " << r << " name " << names[n].toStdString());
            const QString &name = names[n];
            // The same place is given first to the record set and then to a new dictionary of that
            // row, so it must be valid for both. A name that is not there gives a null pointer
            // here, not an exception.
            const Variant *found = rs->FindValue(r, name, places[size_t(n)]);
            const DictionaryRef anew = rs->RowDictionary(r);
            const Variant *made = anew->Find(name, places[size_t(n)]);
            ASSERT_EQ(found != nullptr, own[size_t(r)]->HasKey(name));
            ASSERT_EQ(made != nullptr, found != nullptr);
            if (!found)
                continue;
            // The reference values come from the dictionaries collected while walking the set in
            // the usual way, so the lookups by row are measured against the ordinary path.
            const Variant expected = own[size_t(r)]->Value(name);
            EXPECT_EQ(found->GetType(), expected.GetType());
            EXPECT_TRUE(*found == expected);
            EXPECT_TRUE(*made == expected);
        }
    }
    // The later of the same-named fields gives the value.
    EXPECT_EQ(rs->FindValue(1, QStringLiteral("id"), places[0])->Int64Value(), 20);
    // The third record's first note is NULL, yet the answer is -3: the later column decides,
    // whatever the earlier one holds.
    EXPECT_EQ(rs->FindValue(2, QStringLiteral("note"), places[2])->Int64Value(), -3);
    // These are the positions just outside the three records. Unlike a missing name, a missing row
    // throws.
    for (const int r : {-1, 3}) {
        EXPECT_THROW(rs->RowDictionary(r), OutOfBoundsException) << r;
        EXPECT_THROW(rs->FindValue(r, QStringLiteral("id"), places[0]), OutOfBoundsException) << r;
    }
}

// Builds a record set straight from fields, without a database. The third row is given one field
// for two names; its missing cell must read as NULL and not as a BLOB.
TEST(RecordSetRows, RowsOfFieldsShorterThanTheNamesReadNullInTheRest)
{
    std::vector<std::vector<DatabaseField>> rows(2);
    rows[0] = {DatabaseField(QStringLiteral("a"), Variant(1)), DatabaseField(QStringLiteral("b"), Variant(2))};
    // The second field carries a text value and separate raw bytes, and is marked as a BLOB.
    // StringValue must return the one and BlobValue the other.
    rows[1] = {DatabaseField(QStringLiteral("a"), Variant(3)),
               DatabaseField(QStringLiteral("b"), Variant(QStringLiteral("t")), QByteArray("raw"), true)};
    rows.push_back({DatabaseField(QStringLiteral("a"), Variant(5))});
    RecordSet rs(QStringList{QStringLiteral("a"), QStringLiteral("b")}, std::move(rows));
    ASSERT_EQ(rs.RecordCount(), 3);
    EXPECT_EQ(rs.ValueAt(1).IntegerValue(), 2);
    EXPECT_FALSE(rs.IsBlobAt(1));
    rs.MoveNext();
    EXPECT_EQ(rs.ValueAt(0).IntegerValue(), 3);
    EXPECT_TRUE(rs.IsBlobAt(1));
    EXPECT_EQ(rs.ColumnAt(1).BlobValue(), QByteArray("raw"));
    EXPECT_EQ(rs.ColumnAt(1).StringValue(), QStringLiteral("t"));
    rs.MoveNext();
    EXPECT_EQ(rs.ValueAt(0).IntegerValue(), 5);
    EXPECT_TRUE(rs.ValueAt(1).IsNil());
    EXPECT_FALSE(rs.IsBlobAt(1));
}

TEST_F(SQLiteDatabaseTest, SchemasNameColumnsAndTables)
{
    // Inside a quoted SQL name a doubled quote stands for one, so the table is really called odd
    // "name. FieldSchema is later given that plain name and has to do the quoting itself.
    ASSERT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE \"odd \"\"name\" (x TEXT NOT NULL DEFAULT 'q')")));
    RecordSetRef fields = db.FieldSchema(QStringLiteral("entries"));
    ASSERT_TRUE(fields);
    QStringList names;
    for (; !fields->AfterLastRow(); fields->MoveNext())
        names << fields->IdxField(1).StringValue();
    EXPECT_EQ(names, (QStringList{"id", "dateTime", "duration", "flag", "big", "note", "data", "blank"}));
    fields->MoveFirst();
    EXPECT_TRUE(fields->Field(QStringLiteral("IsPrimary")).BooleanValue());
    // These are the codes for the declared types in column order: 19 for INTEGER, 5 for TEXT, 7
    // for REAL and 16 for BLOB.
    const int expectedTypes[] = {19, 5, 7, 19, 19, 5, 16, 5};
    for (int i = 0; !fields->IsEOF(); fields->MoveNext(), ++i)
        EXPECT_EQ(fields->Field(QStringLiteral("FieldType")).IntegerValue(), expectedTypes[i]) << i;
    fields->MoveFirst();
    EXPECT_EQ(fields->Field(QStringLiteral("DeclaredType")).StringValue(), QStringLiteral("INTEGER"));

    RecordSetRef odd = db.FieldSchema(QStringLiteral("odd \"name"));
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->RecordCount(), 1);
    EXPECT_TRUE(odd->Field(QStringLiteral("NotNull")).BooleanValue());
    // An unknown table gives a schema with no rows, not a null pointer, so the result can be used
    // directly.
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

    // The list goes beyond changes to the stored tables: attaching a database, changing settings,
    // making temporary objects and opening a transaction are refused too.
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
    // The single row from the start is still counted, so neither the refused statements above nor
    // the DELETE behind the semicolon had any effect.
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
    // Returns the value from before the addition: the first call gives 0, the second 1000000, the
    // third 2000000. Time thus passes by being asked for and not by waiting.
    qint64 Microseconds() const override { return m_us.fetchAndAddOrdered(1000000); }

private:
    // Reading the clock changes it, though the overridden method is const, hence mutable.
    mutable QAtomicInteger<qint64> m_us{0};
};

TEST_F(SQLiteDatabaseTest, ReadOnlyPathStopsAtTheTimeLimitOrTheCancelFlag)
{
    // The recursion has no end, and max() cannot deliver a row until it does. The query must
    // therefore be stopped while SQLite is still computing its first row.
    const QString endless = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) FROM n");
    // The flag is set before the query starts, so the test needs no second thread to cancel it.
    std::atomic<bool> cancel{true};
    ReadOnlyQueryLimits byFlag;
    byFlag.cancel = &cancel;
    EXPECT_EQ(db.SelectReadOnly(endless, {}, byFlag), nullptr);
    EXPECT_EQ(db.ErrorCode(), 9);
    EXPECT_EQ(db.ErrorMessage(), QStringLiteral("The query was cancelled"));

    SteppingClock clock;
    clock.Install();
    ReadOnlyQueryLimits byTime;
    // With the stepping clock, 5000 ms are used up after a handful of readings, so the limit is
    // reached without a real wait of five seconds.
    byTime.timeLimitMs = 5000;
    EXPECT_EQ(db.SelectReadOnly(endless, {}, byTime), nullptr);
    EXPECT_EQ(db.ErrorCode(), 9);
    EXPECT_EQ(db.ErrorMessage(), QStringLiteral("The query took longer than 5000 ms"));

    // A query that ends in time is unaffected by the limits.
    cancel = false;
    byTime.cancel = &cancel;
    byTime.timeLimitMs = 3600 * 1000;
    // Both limits apply here, and the query sees the flag's new value because the limits hold a
    // pointer to it. The hour allowed amounts to 3600 readings of the stepping clock, far more
    // than SELECT 1 can need.
    EXPECT_TRUE(db.SelectReadOnly(QStringLiteral("SELECT 1"), {}, byTime));
}

}  // namespace

namespace {

// Declared types are matched in any letter case and with their length or precision ignored, as
// VARCHAR(20) and DECIMAL(10,2) show. DATETIME, DATE and TIME need different codes although one
// name contains the others. An empty or unknown type gives 255.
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
    // The first three columns come from the table and have declared types. The other four are
    // expressions, so their codes follow from the values: 1 + 1 is an integer, 'x' || 'y' a text,
    // 2.5 a real, and the lone NULL gives 0.
    const int expected[] = {19, 5, 7, 19, 5, 7, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rs->ColumnType(i), expected[i]) << i;
    // Column 7 does not exist. ColumnType answers 255 for it, the code of an unknown type, where
    // ValueAt would throw.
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
    // A keyword is recognised in any letter case but only as a whole word: "select1" begins with
    // one and is not one.
    for (const char *word : {"select", "ORDER", "Group", "where", "join"})
        EXPECT_TRUE(SQLiteDatabase::IsKeyword(QString::fromLatin1(word))) << word;
    for (const char *word : {"entries", "activityId", "name", "", "select1"})
        EXPECT_FALSE(SQLiteDatabase::IsKeyword(QString::fromLatin1(word))) << word;

    // With neither a file nor memory chosen there is nothing to open, so Connect fails.
    // SetInMemory on the same object is enough to make it succeed.
    SQLiteDatabase memory;
    EXPECT_FALSE(memory.Connect());
    memory.SetInMemory(true);
    ASSERT_TRUE(memory.Connect());
    EXPECT_TRUE(memory.SQLExecute(QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1), (2), (3)")));

    const QString folder = TestEnvironment::NewFolder(QStringLiteral("fifo"));
    const QString fifo = folder + QStringLiteral("/pipe");
    // A pipe with nobody at its other end can keep a reader waiting for good. Connect has to turn
    // it down with an error, as it does with the folder tried next on the same object.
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
    // Five copies of a table with 3 rows give 243 rows of 3 numbers, 729 values. At 16 bytes for a
    // number that is 11664 bytes, well over the 4096 allowed, while the next query needs only 48.
    // Each query starts its count from zero, so the same limits can be used again.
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
    // VmHWM is the highest memory use of the process so far and never falls, so only the increase
    // is judged. The bound below is 245760 KiB. The three values take 187500 KiB, and one extra
    // copy of 62500 KiB would bring that to 250000, above the bound.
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
    // A number is charged its own eight bytes beside the eight of every
    // value, however long its text would be.
    limits.maxBytes = 16 * 30;
    // Each row has two numbers of 16 bytes, so 15 rows use exactly the 480 bytes allowed and pass,
    // while 16 rows would need 512 and fail. The numbers are long when written out, so charging
    // their text instead would end the query sooner.
    const QString numbers = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "SELECT -1234567890123456789 + i, 0.000123456789 * i FROM n");
    auto thirty = memory.SelectReadOnly(numbers.arg(15), {}, limits);
    ASSERT_TRUE(thirty) << memory.ErrorMessage().toStdString();
    EXPECT_EQ(thirty->RecordCount(), 15);
    EXPECT_EQ(thirty->ValueAt(0).Int64Value(), -1234567890123456788);
    EXPECT_FALSE(memory.SelectReadOnly(numbers.arg(16), {}, limits));
    EXPECT_EQ(memory.ErrorCode(), 18);
    limits.maxBytes = 1024 * 1024;
    // Under the cap the values come whole.
    auto rows = memory.SelectReadOnly(QStringLiteral("SELECT zeroblob(1000), 'x'"), {}, limits);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->IdxField(1).BlobValue().size(), 1000);
}

}  // namespace
