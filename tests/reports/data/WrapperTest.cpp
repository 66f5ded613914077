/*
 * Checks what DBWrapper shows its callers over a SQLite database: lookups by table.field name, the
 * schema menus, the report on missing fields and the copy made for a run. Most checks start from
 * loaded(), which supplies a wrapper with its schema read, so the expected names, counts and types
 * depend on the tables of the fixture. Notices are drained with takeNotices() before a test
 * expects none. The last test follows a whole run: the designer's wrapper is cloned, then the copy
 * builds its SQL, connects and reads on a worker thread.
 */
#include "ReportDataFixture.h"

#include "platform/RuntimeException.h"
#include "reports/data/DID_UdadezodEro/SQLiteReportDatabase.h"

#include <QThread>

using namespace DID_UdadezodEro;

namespace {

class Wrapper : public ReportDataFixture {};

// Flattens a menu into one text per item, parents before their children, so nested menus can be
// compared as plain lists. Two blanks stand for each level, the name goes in square brackets and
// the tag in braces: a field under a table reads "  id [customers.id] {object}". A tag that is
// neither text nor object is left out, as on the separator "-".
QStringList rows(const MenuItemRef &menu, int depth = 0)
{
    QStringList out;
    for (const auto &child : menu->Children()) {
        QString line = QString(depth * 2, QLatin1Char(' ')) + child->Text;
        if (!child->Name.isEmpty())
            line += QStringLiteral(" [") + child->Name + QLatin1Char(']');
        if (child->Tag.IsText())
            line += QStringLiteral(" {") + child->Tag.StringValue() + QLatin1Char('}');
        else if (child->Tag.IsObject())
            line += QStringLiteral(" {object}");
        out << line << rows(child, depth + 1);
    }
    return out;
}

// Begins with a kind that has no database behind it. The constructor then gives a notice instead
// of throwing; later, Prepare returns nothing, while Connect and Host throw because they need the
// missing object.
TEST_F(Wrapper, KindsLookupsBindTypesAndSettings)
{
    DBWrapper pg(QStringLiteral("PostgreSQL"));
    EXPECT_EQ(takeNotices(), QStringList({"Database type not supported at this time||Database type not supported at this time"}));
    EXPECT_FALSE(pg.GetDB());
    EXPECT_FALSE(pg.Prepare(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(pg.PrepareCube(QStringLiteral("x")).IsNil());
    EXPECT_THROW(pg.Connect(), NilObjectException);
    EXPECT_THROW(pg.Host(), NilObjectException);
    EXPECT_EQ(pg.SQLiteDataSource(), QStringLiteral("SQLite,"));
    EXPECT_EQ(DBWrapper(QStringLiteral("ODBC")).ConnectionString(), QStringLiteral("ODBC,,"));
    // Discards the notice of the ODBC wrapper, so the check after loaded() sees only what loading
    // itself raises.
    takeNotices();

    auto w = loaded();
    EXPECT_TRUE(takeNotices().isEmpty());
    struct Case {
        const char *name;
        qint64 bind;
        bool valid;
        const char *declared;
    };
    // Names match without regard to case. "entries.note.x" shows that the lookups and the validity
    // test differ: its first two parts still find a type, yet the name is invalid because it has
    // three. The view column has no declared type and falls back to the bind code 3.
    const Case cases[] = {
        {"entries.duration", 2, true, "REAL"},    {"ENTRIES.ACTIVITYID", 101, true, "INTEGER"},
        {"entries.note", 3, true, "TEXT"},        {"activities.name", 3, true, "VARCHAR(20)"},
        {"entries.nosuch", -1, false, ""},        {"nosuch.note", -1, false, ""},
        {"entries", -1, false, ""},               {"entries.note.x", 3, false, "TEXT"},
        {"customer_totals.total", 3, true, ""},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(w->BindType(name), c.bind) << c.name;
        EXPECT_EQ(w->IsValidTableFieldName(name), c.valid) << c.name;
        EXPECT_EQ(w->GetDBMSDataType(name), QString::fromLatin1(c.declared)) << c.name;
    }
    // Without a database the answer is 0, which differs from the -1 for a name that isn't found.
    // Callers have to tell the two apart.
    w->oDBInfo->SetDatabase(nullptr);
    EXPECT_EQ(w->oDBInfo->FindBindType(QStringLiteral("entries"), QStringLiteral("note")), 0);

    // SQLite has no host or port, so the setters are accepted without effect and the getters keep
    // returning an empty text and 0.
    w->SetHost(QStringLiteral("h"));
    EXPECT_EQ(w->Host(), QString());
    w->SetPort(5432);
    EXPECT_EQ(w->Port(), 0);
    EXPECT_TRUE(w->Prepare(QStringLiteral("SELECT 1")));
    const QString source = w->ConnectionString();
    EXPECT_TRUE(source.startsWith(QStringLiteral("SQLite,")));
    EXPECT_EQ(DBWrapper::DecodeSQLiteDataSource(source), QFileInfo(path).absoluteFilePath());
    // Long paths break every 76 characters; the decoder ignores the breaks.
    const QString deep = folder + QStringLiteral("/") + QString(120, QLatin1Char('d')) + QStringLiteral(".db");
    w->SetSQLiteDatabaseFile(deep);
    const QString longSource = w->SQLiteDataSource();
    // mid(7) skips the prefix "SQLite,", which is seven characters long, so that only the encoded
    // path is measured. The 120 letters in the file name make it long enough for at least one
    // break.
    for (const QString &line : longSource.mid(7).split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 76);
    EXPECT_TRUE(longSource.contains(QLatin1Char('\n')));
    EXPECT_EQ(DBWrapper::DecodeSQLiteDataSource(longSource), deep);

    auto constants = w->Constants();
    EXPECT_EQ(w->Constants().get(), constants.get());
    // ResetSchema empties the key list but leaves HasForeignKeys set. It takes ForeignKeysClear to
    // lower the flag too.
    w->ForeignKeysAppend(std::make_shared<ForeignKey>());
    w->ResetSchema();
    EXPECT_TRUE(w->HasForeignKeys);
    EXPECT_TRUE(w->ForeignKeys()->Items.empty());
    w->ForeignKeysClear();
    EXPECT_FALSE(w->HasForeignKeys);
}

TEST_F(Wrapper, MenusFollowTheSchema)
{
    auto w = loaded();
    const QStringList whole = rows(w->BuildSchemaMenu());
    EXPECT_EQ(whole.mid(0, 4), QStringList({"-", "customers {object}", "  id [customers.id] {object}",
                                            "  name [customers.name] {object}"}));
    EXPECT_EQ(whole.size(), 1 + 5 + 2 + 4 + 2 + 5 + 3);
    // The result follows the order of the schema, not of the request. With false, a bare table
    // name gives just its heading; with true, as in the next call, it brings all its fields. An
    // unknown field still shows its table, an unknown table shows nothing, and an empty request
    // leaves only the separator.
    EXPECT_EQ(rows(w->BuildSchemaMenu({"entries.note", "orders.nosuch", "nosuch.x", "activities"}, false)),
              QStringList({"-", "orders {object}", "activities {object}", "entries {object}",
                           "  note [entries.note] {object}"}));
    EXPECT_EQ(rows(w->BuildSchemaMenu({"activities"}, true)),
              QStringList({"-", "activities {object}", "  id [activities.id] {object}",
                           "  name [activities.name] {object}"}));
    EXPECT_EQ(rows(w->BuildSchemaMenu({}, true)), QStringList({"-"}));
    const QStringList compact = rows(w->BuildSchemaMenuCompact());
    EXPECT_EQ(compact.first(), QStringLiteral("Tables"));
    EXPECT_TRUE(compact.contains(QStringLiteral("Views")));
    EXPECT_TRUE(compact.contains(QStringLiteral("    total [customer_totals.total] {Unknown}")));
    EXPECT_TRUE(compact.contains(QStringLiteral("  customers")));
    DBWrapper empty(QStringLiteral("SQLite"));
    EXPECT_EQ(empty.BuildSchemaMenuCompact()->Count(), 0);
    EXPECT_EQ(rows(BuildAggregateMenu()), QStringList({"", "avg", "count", "max", "min", "sum"}));

    struct Case {
        qint64 code;
        const char *kind;
        const char *type;
    };
    // Code 7 shows why the kind is passed along: it gives an empty text for MySQL, "real" for
    // PostgreSQL and "double" for sqlite. Codes without a type of their own, such as 0, give
    // "Other".
    const Case cases[] = {{7, "MySQL", ""},       {7, "PostgreSQL", "real"}, {7, "sqlite", "double"},
                          {13, "ODBC", "double"}, {15, "sqlite", "Other"},   {19, "x", "integer"},
                          {18, "", "varchar"},    {10, "", "TimeStamp"},     {12, "", "Boolean"},
                          {8, "", "Date"},        {9, "", "Time"},           {0, "", "Other"}};
    for (const auto &c : cases)
        EXPECT_EQ(fieldTypeIntegerToDatabaseColumnType(c.code, QString::fromLatin1(c.kind)), QString::fromLatin1(c.type))
            << c.code << c.kind;
}

TEST_F(Wrapper, MissingFieldsAreToldInBandOrder)
{
    auto w = loaded();
    QString message = QStringLiteral("unchanged");
    EXPECT_FALSE(w->CheckForMissingFields(std::vector<BandQuery>{}, message));
    // None of these names counts as missing. The first differs only in case, the second belongs to
    // a view, and the last two don't have the form table.field and are passed over. The message
    // must then stay as the caller left it.
    BandQuery ok{QStringLiteral("Body"), QString(), QString(), 0,
                 {QStringLiteral("ENTRIES.Note"), QStringLiteral("customer_totals.total"), QStringLiteral("a.b.c"),
                  QStringLiteral("bare")}};
    EXPECT_FALSE(w->CheckForMissingFields({ok}, message));
    EXPECT_EQ(message, QStringLiteral("unchanged"));
    BandQuery field{QStringLiteral("Body"), QString(), QString(), 0, {QStringLiteral("entries.gone")}};
    BandQuery table{QStringLiteral("Body"), QString(), QString(), 0, {QStringLiteral("gone.note")}};
    // The first missing name in band order decides the message, so swapping the bands changes it
    // from the field to the table. The message about a missing table still quotes the full name,
    // "gone.note".
    EXPECT_TRUE(w->CheckForMissingFields({ok, field, table}, message));
    EXPECT_EQ(message, QStringLiteral("The field ‘entries.gone’ does not exist but is referenced in the report"));
    EXPECT_TRUE(w->CheckForMissingFields({table, field}, message));
    EXPECT_EQ(message, QStringLiteral("The Table or View ‘gone.note’ does not exist but is referenced in the report."));
}

TEST_F(Wrapper, ARunsCopyIsItsOwnAndReadsOnly)
{
    auto w = loaded();
    auto condition = std::make_shared<QueryCondition>();
    condition->Field = QStringLiteral("entries.duration");
    condition->Operator = QStringLiteral(">");
    condition->Value = QStringLiteral("40");
    w->oDBInfo->aroQueryConditions = {condition};
    w->Constants()->SetValue(QStringLiteral("k"), QStringLiteral("v"));
    BandQuery body{QStringLiteral("Body"), QString(), QStringLiteral("entries.id"), 0,
                   {QStringLiteral("entries.id"), QStringLiteral("activities.name")}};
    // Taken before the copy is made and before the designer's keys are cleared. It is the text the
    // run must reproduce later from its own data.
    const QString designed = w->oDBInfo->UpdateSQLFromBands({body});

    auto run = w->Clone();
    EXPECT_NE(run->oDBInfo.get(), w->oDBInfo.get());
    EXPECT_NE(run->ForeignKeys().get(), w->ForeignKeys().get());
    EXPECT_NE(run->oDBInfo->aroQueryConditions[0].get(), condition.get());
    EXPECT_EQ(run->Constants()->Value(QStringLiteral("k")).StringValue(), QStringLiteral("v"));
    EXPECT_EQ(run->oDBInfo->DatabaseType(), 3);
    ASSERT_EQ(run->oDBInfo->aroRelations.size(), 1u);
    // The copied relation has to point to the keys of the copy. If it still pointed to the
    // designer's list, clearing that list below would take away the path between entries and
    // activities.
    EXPECT_EQ(run->oDBInfo->aroRelations[0]->ForeignKeys().get(), run->ForeignKeys().get());
    EXPECT_FALSE(run->GetDB()->IsConnected());
    // The designer clears its keys; the run still finds its chain, on a
    // worker thread, reading only.
    w->ForeignKeysClear();
    w->oDBInfo->BuildPathingCells();
    QString sql;
    QStringList ids;
    // The lambda writes to locals of the test by reference, so wait() must return before they are
    // read or the thread is deleted.
    QThread *t = QThread::create([&] {
        sql = run->oDBInfo->UpdateSQLFromBands({body});
        if (run->Connect())
            if (auto rs = run->SQLSelect(sql))
                for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext())
                    ids << rs->IdxField(1).StringValue();
        run->SQLExecute(QStringLiteral("DELETE FROM entries"));
    });
    t->start();
    t->wait();
    delete t;
    EXPECT_EQ(sql, designed);
    EXPECT_EQ(ids, QStringList({"1", "3"}));
    // The DELETE sent by the run has to fail, and the count of 3 taken through the designer's
    // connection confirms that no row was lost. The run itself listed two of the three entries,
    // since the condition on duration was copied with it.
    EXPECT_TRUE(run->Error());
    auto count = w->SQLSelect(QStringLiteral("SELECT count(*) FROM entries"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->IdxField(1).Int64Value(), 3);
}

}  // namespace
