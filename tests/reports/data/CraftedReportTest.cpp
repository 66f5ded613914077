// Report files come from anywhere: what they hold must never change what
// SQL does. Each case runs against a real file whose bytes and folder are
// compared before and after.
#include "ReportDataFixture.h"

#include "platform/Clock.h"
#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/SQLiteReportDatabase.h"

#include <atomic>

using namespace DID_UdadezodEro;

namespace {

// Remembers the state of the database file and its folder at the start, so a test can compare
// against it as often as it likes.
class CraftedReport : public ReportDataFixture {
protected:
    void SetUp() override
    {
        // Has to come first, since the lines below record the file and folder as the base fixture
        // leaves them.
        ReportDataFixture::SetUp();
        checksum = fileChecksum();
        listing = folderListing();
    }
    void expectUnchanged()
    {
        EXPECT_EQ(fileChecksum(), checksum);
        // The listing catches what the checksum cannot: a copy, an attached database or a journal
        // appears as a new file while the bytes of the original stay the same.
        EXPECT_EQ(folderListing(), listing);
    }
    QByteArray checksum;
    QStringList listing;
};

// Both messages are compared whole with sNameErr, so the curly quotes and the full stop, present
// in this one and absent in the next, matter.
const QString notAName = QStringLiteral("The Table or View ‘%1’ does not exist but is referenced in the report.");
const QString notAField = QStringLiteral("The field ‘%1’ does not exist but is referenced in the report");

TEST_F(CraftedReport, NamesTheSchemaLacksStopTheRunWithTheirMessage)
{
    struct Case {
        const char *name;
        BandQuery band;
        QString error;
    };
    // An error quotes the offending text as the report holds it. For an unknown table that is the
    // entire field, nosuch.x and not just nosuch. An ordering list is split first, so entries.note
    // passes and the subquery after the comma is the part named.
    const std::vector<Case> cases = {
        {"a table that ends one statement and starts another",
         {QStringLiteral("Body"), QString(), QString(), 0, {QStringLiteral("entries; DROP TABLE entries.note")}},
         QString(notAName).arg(QStringLiteral("entries; DROP TABLE entries.note"))},
        {"an ordering subquery",
         {QStringLiteral("Body"), QString(), QStringLiteral("entries.note, (SELECT name FROM sqlite_master)"), 0,
          {QStringLiteral("entries.note")}},
         QString(notAField).arg(QStringLiteral("(SELECT name FROM sqlite_master)"))},
        {"a column that is an expression",
         {QStringLiteral("Body"), QString(), QString(), 0, {QStringLiteral("entries.note || (SELECT 1)")}},
         QString(notAField).arg(QStringLiteral("entries.note || (SELECT 1)"))},
        {"a group field of a missing table",
         {QStringLiteral("Break"), QStringLiteral("nosuch.x"), QString(), 0, {QStringLiteral("entries.note")}},
         QString(notAName).arg(QStringLiteral("nosuch.x"))},
    };
    for (const auto &c : cases) {
        for (bool connected : {true, false}) {
            // A fresh wrapper each time, because closing it and building the SQL both leave their
            // mark on it. Without a connection the names must still be checked, against what is
            // already loaded.
            auto w = loaded();
            if (!connected)
                w->Close();
            // SQL comes back even when a name is refused; the refusal shows in sNameErr alone,
            // which a caller has to look at before running the text.
            const QString sql = w->oDBInfo->UpdateSQLFromBands({c.band});
            EXPECT_EQ(w->oDBInfo->sNameErr, c.error) << c.name << " connected " << connected;
            // Were it run anyway, every name stands quoted: it fails or reads.
            if (connected) {
                w->SQLSelect(sql);
                expectUnchanged();
            }
        }
    }
}

TEST_F(CraftedReport, AKeyColumnFromTheFileIsCheckedAndQuoted)
{
    // Set up by hand so that the definition is read while no connection is open.
    auto w = std::make_shared<DBWrapper>(QStringLiteral("SQLite"));
    w->SetSQLiteDatabaseFile(path);
    // The hostile part is ForeignColumn in a key marked as entered by hand. It would close the ON
    // clause and add a condition that is true for all rows if it were written as it stands.
    auto definition = JSONItem::Parse(QStringLiteral(
        R"({"FileVersion": 2, "DBInfo": {"aroTablesViews": [
            {"Name": "entries", "Type": 0, "aroFields": [{"TableName": "entries", "FieldName": "activityId", "XojoType": "Integer", "DBMSType": "INTEGER"},
                                                         {"TableName": "entries", "FieldName": "note", "XojoType": "String", "DBMSType": "TEXT"}]},
            {"Name": "activities", "Type": 0, "aroFields": [{"TableName": "activities", "FieldName": "name", "XojoType": "String", "DBMSType": "TEXT"}]}],
          "aroForeignKeys": [{"ManualEntry": true, "Column": "activityId", "ForeignColumn": ") OR (1=1", "ForeignTable": "activities",
                              "name": "x", "Table": "entries"}]}})"));
    ASSERT_TRUE(w->LoadFromJSON(definition));
    // Takes one field from each table, which forces a join and so brings the foreign key into the
    // SQL.
    BandQuery body{QStringLiteral("Body"), QString(), QString(), 0,
                   {QStringLiteral("entries.note"), QStringLiteral("activities.name")}};
    // The order matters: the first pass needs the wrapper before it has ever connected, and the
    // second connects that same wrapper.
    for (bool connected : {false, true}) {
        if (connected) {
            ASSERT_TRUE(w->Connect());
        }
        const QString sql = w->oDBInfo->UpdateSQLFromBands({body});
        EXPECT_EQ(w->oDBInfo->sNameErr, QString(notAField).arg(QStringLiteral("activities.) OR (1=1")))
            << sql.toStdString();
        // Never read from a database, the model writes the ON clause without
        // encasement: the name stands as a quoted identifier.
        EXPECT_TRUE(sql.contains(QStringLiteral("ON entries.activityId = activities.\") OR (1=1\";")))
            << sql.toStdString();
    }
    w->SQLSelect(w->oDBInfo->UpdateSQLFromBands({body}));
    expectUnchanged();
}

TEST_F(CraftedReport, AValueIsOneLiteral)
{
    auto w = loaded();
    auto c = std::make_shared<QueryCondition>();
    c->Field = QStringLiteral("activities.name");
    c->Operator = QStringLiteral("=");
    c->Value = QStringLiteral("x' OR '1'='1");
    w->oDBInfo->aroQueryConditions = {c};
    BandQuery body{QStringLiteral("Body"), QString(), QString(), 0, {QStringLiteral("activities.id")}};
    const QString sql = w->oDBInfo->UpdateSQLFromBands({body});
    // Names are checked against the schema but values are not, so the odd text here raises no name
    // error.
    EXPECT_TRUE(w->oDBInfo->sNameErr.isEmpty());
    auto rows = w->SQLSelect(sql);
    // Had the quote inside the value ended the literal, OR '1'='1' would have been true for all
    // activities.
    ASSERT_TRUE(rows) << w->ErrorMessage().toStdString();
    // Only the activity really named so, not every row.
    ASSERT_EQ(rows->RecordCount(), 1);
    EXPECT_EQ(rows->IdxField(1).Int64Value(), 3);
    expectUnchanged();
}

TEST_F(CraftedReport, ReportStatementsWriteAndAttachNothing)
{
    auto w = loaded();
    const QString copy = folder + QStringLiteral("/copy.db");
    // VACUUM INTO and ATTACH could create the copy in the watched folder. The temporary table
    // would leave the file alone and is refused all the same. The last entry begins like a query,
    // so looking at the first word would not be enough to stop it.
    const QStringList refused = {
        QStringLiteral("DELETE FROM entries"),
        QStringLiteral("UPDATE entries SET note = 'z'"),
        QStringLiteral("VACUUM INTO '%1'").arg(copy),
        QStringLiteral("ATTACH DATABASE '%1' AS other").arg(copy),
        QStringLiteral("CREATE TEMP TABLE t (a)"),
        QStringLiteral("CREATE TABLE t (a)"),
        QStringLiteral("PRAGMA journal_mode = DELETE"),
        QStringLiteral("WITH x AS (SELECT 1) DELETE FROM entries"),
    };
    for (const QString &sql : refused) {
        // A refusal shows twice, as a null result and as an error on the wrapper.
        EXPECT_FALSE(w->SQLSelect(sql)) << sql.toStdString();
        EXPECT_TRUE(w->Error()) << sql.toStdString();
        expectUnchanged();
    }
    // Only the first statement of a text runs.
    auto rows = w->SQLSelect(QStringLiteral("SELECT 1; DELETE FROM entries"));
    // The text is accepted and its second statement is dropped without an error; the count of 3
    // below shows that the delete did not run.
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->IdxField(1).Int64Value(), 1);
    auto count = w->SQLSelect(QStringLiteral("SELECT count(*) FROM entries"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->IdxField(1).Int64Value(), 3);
    expectUnchanged();
}

// A clock that moves a second each time it is read: a query that keeps
// running sees its time run out without the test waiting for anything.
class RacingClock : public Clock {
public:
    QDateTime NowDateTime() const override { return QDateTime::fromMSecsSinceEpoch(m_us / 1000); }
    // Adds a second and returns the new time, so some sixty readings use up a limit of 60000 ms.
    // NowDateTime reads the same counter without moving it.
    qint64 Microseconds() const override { return m_us += 1000000; }

private:
    // Mutable because the const method above advances it, and atomic so that a step stays whole if
    // several threads read the clock.
    mutable std::atomic<qint64> m_us{0};
};

TEST_F(CraftedReport, EndlessQueriesStopAtTheLimitTheCancelFlagAndTheByteCap)
{
    auto w = loaded();
    // The recursion has no end condition, so nothing but a limit or the cancel flag can stop it.
    const QString endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c");
    // Already set before the query starts, so the stop does not depend on timing.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(w->SQLSelect(endless, &cancel));
    EXPECT_EQ(w->ErrorCode(), 9);
    // Cancelling and running out of time share code 9; the message is what tells them apart.
    EXPECT_EQ(w->ErrorMessage(), QStringLiteral("The query was cancelled"));

    RacingClock clock;
    Clock::SetInstance(&clock);
    EXPECT_FALSE(w->SQLSelect(endless));
    // Put back right after the query, before the checks, since the clock is a local object and
    // must not stay installed beyond this test.
    Clock::SetInstance(nullptr);
    EXPECT_EQ(w->ErrorCode(), 9);
    EXPECT_EQ(w->ErrorMessage(), QStringLiteral("The query took longer than 60000 ms"));

    // The limits are set on the SQLite class itself, not through the wrapper, hence the cast; it
    // gives null for any other kind of database.
    auto *sqlite = dynamic_cast<SQLiteReportDatabase *>(w->GetDB().get());
    ASSERT_TRUE(sqlite);
    ReadOnlyQueryLimits limits;
    // Lowers the byte cap alone; the other limits keep their defaults.
    limits.maxBytes = 64 * 1024;
    sqlite->SetReportQueryLimits(limits);
    // Eight copies of a table with three rows give 3 to the 8th, or 6561 rows of four notes, while
    // 65536 bytes leave about ten bytes a row.
    const QString cross = QStringLiteral("SELECT a.note, b.note, c.note, d.note FROM entries a, entries b, entries c, "
                                         "entries d, entries e, entries f, entries g, entries h");
    EXPECT_FALSE(w->SQLSelect(cross));
    EXPECT_EQ(w->ErrorCode(), 18);
    // Within the cap the same connection reads on.
    auto rows = w->SQLSelect(QStringLiteral("SELECT a.note FROM entries a, entries b"));
    ASSERT_TRUE(rows);
    // Three rows times three. The earlier refusal leaves no lasting error on the connection, and
    // the cap applies to each query anew.
    EXPECT_EQ(rows->RecordCount(), 9);
    expectUnchanged();
}

}  // namespace
