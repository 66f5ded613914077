// The readers of the server kinds against a scripted connection: the
// statements they send, the values they bind (no name is ever part of the
// statement text), what they read back and how they fail.
#include "ScriptedDatabase.h"
#include "platform/ColumnTypes.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/ReportDataNotifier.h"
#include "reports/model/QMR_Database.h"

#include <gtest/gtest.h>

using namespace DID_UdadezodEro;

namespace {

// A name that would break any statement it were pasted into.
const QString hostileName = QStringLiteral("it's \"odd\" \\ ; DROP TABLE x; --");

// Keeps list order and repeated names, so comparing its result with a literal list checks the
// order of the fields as well as which ones are there.
QStringList fieldNames(const TableViewInfo &t)
{
    QStringList out;
    for (const auto &f : t.ListFields())
        out << f->FieldName;
    return out;
}

// Builds a table by hand, without a connection, to give the declared type passes something to fill
// in. Each field starts with the marker type "before", so a field that a pass left alone can be
// told from one it set, and a failed pass shows as no change at all.
std::shared_ptr<TableViewInfo> tableWith(const QString &name, const QStringList &fields)
{
    auto t = std::make_shared<TableViewInfo>();
    t->Name = name;
    for (const QString &f : fields) {
        auto field = std::make_shared<FieldInfo>();
        field->TableName = name;
        field->FieldName = f;
        field->DBMSType = QStringLiteral("before");
        t->ManualAddField(field);
    }
    return t;
}

// Looks for two pieces of hostileName in each recorded statement, so it proves something only when
// the table under test bears that name. With no recorded calls it passes trivially, which is why
// the callers first assert that one call was made. The ODBC pass can't use it, because there the
// quoted name is rightly part of the statement.
void expectNoOutsideText(const ScriptedDatabase &db)
{
    for (const auto &c : db.calls) {
        EXPECT_FALSE(c.sql.contains(QStringLiteral("odd"))) << c.sql.toStdString();
        EXPECT_FALSE(c.sql.contains(QStringLiteral("DROP"))) << c.sql.toStdString();
    }
}

}  // namespace

// The lookup ignores case and goes by the leading word, so both timestamp spellings give Timestamp
// whatever follows. "double" is the exception: it counts only together with "precision" and is
// Unknown alone. Array notations such as "integer[]" and the empty string also end as Unknown
// instead of borrowing the element type.
TEST(ServerKindReaders, PostgresTypeNamesByTheirFirstWord)
{
    const struct {
        const char *name;
        const char *type;
    } cases[] = {
        {"character varying", "String"},
        {"timestamp without time zone", "Timestamp"},
        {"timestamp with time zone", "Timestamp"},
        {"time with time zone", "Time"},
        {"double precision", "Double"},
        {"DOUBLE PRECISION", "Double"},
        {"double", "Unknown"},
        {"INTEGER", "Integer"},
        {"int", "Integer"},
        {"in2", "Integer"},
        {"serial4", "Integer"},
        {"bigint", "Integer"},
        {"int64", "Integer"},
        {"bool", "Boolean"},
        {"date", "Date"},
        {"numeric", "Double"},
        {"money", "Double"},
        {"float4", "Double"},
        {"json", "String"},
        {"uuid", "String"},
        {"xml", "String"},
        {"ARRAY", "Unknown"},
        {"integer[]", "Unknown"},
        {"", "Unknown"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TableViewInfo::GetFieldType_Postgres(QString::fromLatin1(c.name)), QString::fromLatin1(c.type))
            << c.name;
}

// Runs one scenario through three member function pointers, since the passes differ in catalog and
// bound value but must treat the fields alike. Each pass works on a table whose fields already
// exist and may change nothing but their DBMSType.
TEST(ServerKindReaders, DeclaredTypePassesBindTheNameAndSetOnlyKnownFields)
{
    // PostgreSQL parses the text cast to regclass as an identifier, so the bound value must itself
    // be a quoted identifier: outer quotes added and inner ones doubled, turning "odd" into
    // ""odd"". Bound bare, the name would be folded to lower case or rejected. The other two
    // catalogs compare the name as plain data and take it unchanged.
    const QString quotedIdentifier = QStringLiteral("\"it's \"\"odd\"\" \\ ; DROP TABLE x; --\"");
    // In each case answeredBy is the piece of statement text that selects the scripted answer, and
    // shape lists the fragments the statement must contain. The ORDER BY fragments and the filter
    // on dropped columns belong to the contract of the reader, not just to its wording.
    const struct {
        const char *kind;
        void (TableViewInfo::*pass)(Database &);
        const char *answeredBy;
        QStringList columns;
        QString bound;
        QStringList shape;
    } cases[] = {
        {"Informix", &TableViewInfo::GetDBMS_Informix, "syscolumns", {"colname", "coltype"}, hostileName,
         {"FROM syscolumns", "systables.tabname = ?", "ORDER BY syscolumns.colno"}},
        {"MySQL", &TableViewInfo::GetDBMS_MySQL, "information_schema.columns", {"column_name", "column_type"},
         hostileName, {"table_schema = DATABASE()", "table_name = ?", "ORDER BY ordinal_position"}},
        {"PostgreSQL", &TableViewInfo::GetDBMS_PostgreSQL, "pg_attribute", {"column_name", "Type"}, quotedIdentifier,
         {"format_type(atttypid, atttypmod)", "CAST(? AS regclass)", "attnum > 0", "NOT attisdropped",
          "ORDER BY attnum"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // The three fields cover three outcomes against the rows below: "id" matches exactly,
        // "Amount" matches the reported "amount" only if case is ignored, and "untouched" has no
        // row at all.
        auto t = tableWith(hostileName, {QStringLiteral("id"), QStringLiteral("Amount"), QStringLiteral("untouched")});
        ScriptedDatabase db;
        db.Answer(QString::fromLatin1(c.answeredBy),
                  ScriptedDatabase::Rows(c.columns, {{Variant(QStringLiteral("id")), Variant(QStringLiteral("int(11) unsigned"))},
                                                     {Variant(QStringLiteral("gone")), Variant(QStringLiteral("text"))},
                                                     {Variant(QStringLiteral("amount")), Variant(QStringLiteral("decimal(10,2)"))}}));
        ((*t).*(c.pass))(db);
        // An ASSERT, because the next lines index calls[0]. Its failure leaves the whole test, so
        // the remaining server kinds are then not tried.
        ASSERT_EQ(db.calls.size(), 1u);
        EXPECT_EQ(db.calls[0].values, QList<Variant>{Variant(c.bound)});
        for (const QString &part : c.shape)
            EXPECT_TRUE(db.calls[0].sql.contains(part)) << db.calls[0].sql.toStdString() << " lacks " << part.toStdString();
        expectNoOutsideText(db);
        // The whole type text as reported; a row without a field is skipped.
        EXPECT_EQ(t->LookupField(QStringLiteral("id"))->DBMSType, QStringLiteral("int(11) unsigned"));
        EXPECT_EQ(t->LookupField(QStringLiteral("Amount"))->DBMSType, QStringLiteral("decimal(10,2)"));
        EXPECT_EQ(t->LookupField(QStringLiteral("untouched"))->DBMSType, QStringLiteral("before"));
        // The list itself must stay as it was: the reported column "gone" is not added, and
        // "Amount" keeps its own spelling although the server wrote "amount".
        EXPECT_EQ(fieldNames(*t), (QStringList{"id", "Amount", "untouched"}));

        // A failed statement changes nothing.
        auto failing = tableWith(QStringLiteral("t"), {QStringLiteral("id")});
        // A second connection and a fresh table, so neither the earlier answer nor the types
        // already set can hide a change made on the failure path. The pass is expected to return
        // quietly, without raising.
        ScriptedDatabase broken;
        broken.Fail(QString::fromLatin1(c.answeredBy), QStringLiteral("no such table"));
        ((*failing).*(c.pass))(broken);
        EXPECT_EQ(failing->LookupField(QStringLiteral("id"))->DBMSType, QStringLiteral("before"));
    }
}

// The ODBC pass asks no catalog. It selects from the table itself with a condition that is never
// true and reads the types off the columns of the empty row set, so it works from type codes
// instead of declared type texts such as "decimal(10,2)".
TEST(ServerKindReaders, OdbcPassNamesColumnTypesAndLogsEachColumn)
{
    auto t = tableWith(hostileName, {QStringLiteral("id"), QStringLiteral("picture"), QStringLiteral("stamp"),
                                     QStringLiteral("kept")});
    ScriptedDatabase db;
    // The answer has columns and type codes but no rows. "extra" is a column without a field and
    // "kept" a field without a column, so both kinds of mismatch are covered in one pass.
    db.Answer(QStringLiteral("WHERE 1 = 0"),
              ScriptedDatabase::Rows({"id", "picture", "stamp", "extra"}, {},
                                     {ColumnTypes::Integer, ColumnTypes::Byte, ColumnTypes::TimeStamp, 5}));
    // GoogleTest allows one stderr capture at a time, so every capture must be ended by
    // GetCapturedStderr before the next one starts. Output written between the two calls is
    // compared as a whole, so any additional line printed by the pass breaks the test.
    testing::internal::CaptureStderr();
    t->GetDBMS_ODBC(db);
    const QString log = QString::fromUtf8(testing::internal::GetCapturedStderr());
    // The log follows the columns of the result, not the fields of the table: "extra" is listed
    // although no field takes its type, and "kept" is missing. The rule closes the list.
    EXPECT_EQ(log, QStringLiteral("id\npicture\nstamp\nextra\n-------------------\n"));
    ASSERT_EQ(db.calls.size(), 1u);
    // A table name cannot be bound: it is one quoted identifier.
    EXPECT_EQ(db.calls[0].sql, QStringLiteral("SELECT * FROM \"it's \"\"odd\"\" \\ ; DROP TABLE x; --\" WHERE 1 = 0"));
    EXPECT_TRUE(db.calls[0].values.isEmpty());
    EXPECT_EQ(t->LookupField(QStringLiteral("id"))->DBMSType, QStringLiteral("integer"));
    EXPECT_EQ(t->LookupField(QStringLiteral("picture"))->DBMSType, QStringLiteral("Other"));
    EXPECT_EQ(t->LookupField(QStringLiteral("stamp"))->DBMSType, QStringLiteral("TimeStamp"));
    EXPECT_EQ(t->LookupField(QStringLiteral("kept"))->DBMSType, QStringLiteral("before"));

    // No row set: only the rule. A failed statement: nothing at all.
    ScriptedDatabase empty;
    // A statement that succeeds without a row set is a different case from one that fails: the
    // first still prints the closing rule, the second returns before it. The two captures below
    // keep these paths apart.
    empty.Answer(QStringLiteral("WHERE 1 = 0"), nullptr);
    testing::internal::CaptureStderr();
    t->GetDBMS_ODBC(empty);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("-------------------\n"));
    ScriptedDatabase broken;
    broken.Fail(QStringLiteral("WHERE 1 = 0"), QStringLiteral("denied"));
    auto other = tableWith(QStringLiteral("t"), {QStringLiteral("id")});
    testing::internal::CaptureStderr();
    other->GetDBMS_ODBC(broken);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string());
    EXPECT_EQ(other->LookupField(QStringLiteral("id"))->DBMSType, QStringLiteral("before"));
}

// The Informix reader creates the fields itself, unlike the declared type pass, which only fills
// in existing ones. It turns each numeric coltype into a type name, asks OkayToAddField about each
// column and keeps the order in which the catalog delivered them.
TEST(ServerKindReaders, InformixCatalogMapsCodesKeepsOrderAndAsksTheModel)
{
    // Codes 256 above a base code must give the type of the base code: 258 is 256 + 2 and gives
    // Integer just as 2 does. A reader comparing the raw number would miss both such entries.
    // Codes without a mapping, such as 63, still produce a field, with the type Unknown.
    const struct {
        qint64 code;
        const char *type;
    } codes[] = {
        {2, "Integer"},   {258, "Integer"}, {17, "Integer"}, {52, "Unknown"}, {0, "String"},   {256 + 13, "String"},
        {1, "Integer"},   {3, "Double"},    {5, "Double"},   {8, "Double"},   {7, "Date"},     {10, "Timestamp"},
        {9, "Null"},      {11, "Byte"},     {12, "String"},  {45, "Boolean"}, {41, "Boolean"}, {14, "Unknown"},
        {43, "String"},   {18, "Integer"},  {63, "Unknown"},
    };
    std::vector<std::vector<Variant>> rows;
    QStringList expectedNames;
    // The 21 codes get the names c99 down to c79. All have two digits, so sorting them as text
    // would exactly reverse the list.
    for (size_t i = 0; i < std::size(codes); ++i) {
        // Names descending, so a sorted list would show.
        const QString name = QStringLiteral("c%1").arg(99 - int(i));
        rows.push_back({Variant(name), Variant(codes[i].code)});
        expectedNames << name;
    }
    // The refused column comes last, so the accepted fields keep the same index as their entry in
    // codes and the loop further down can pair the two lists by position.
    rows.push_back({Variant(QStringLiteral("refused")), Variant(qint64(2))});
    ScriptedDatabase db;
    db.Answer(QStringLiteral("FROM syscolumns"), ScriptedDatabase::Rows({"colname", "coltype"}, rows));
    DBInfo info;
    QStringList asked;
    // Records each question before answering it. The count checked later is therefore 22, the
    // refused column included, while the table ends up with 21 fields.
    info.OkayToAddField = [&](const QString &table, const QString &field) {
        asked << table + QLatin1Char('.') + field;
        return field != QStringLiteral("refused");
    };
    TableViewInfo t;
    t.Name = hostileName;
    t.GetFieldSchema_Informix(db, info);
    ASSERT_EQ(db.calls.size(), 1u);
    EXPECT_EQ(db.calls[0].values, QList<Variant>{Variant(hostileName)});
    expectNoOutsideText(db);
    EXPECT_EQ(fieldNames(t), expectedNames);
    EXPECT_EQ(asked.size(), int(rows.size()));
    for (size_t i = 0; i < std::size(codes); ++i) {
        const auto &f = t.ListFields()[i];
        EXPECT_EQ(f->XojoType, QString::fromLatin1(codes[i].type)) << codes[i].code;
        EXPECT_EQ(f->TableName, hostileName);
        // Reading the schema leaves the declared type empty. DBMSType is filled by the separate
        // GetDBMS_Informix pass, which needs these fields to exist first because it adds none.
        EXPECT_TRUE(f->DBMSType.isEmpty());
    }

    // A failed Informix catalog statement leaves an empty table and raises nothing. The PostgreSQL
    // reader in the next test throws in the same situation, so callers can't treat the two alike.
    TableViewInfo quiet;
    ScriptedDatabase broken;
    broken.Fail(QStringLiteral("FROM syscolumns"), QStringLiteral("gone"));
    quiet.GetFieldSchema_Informix(broken, info);
    EXPECT_TRUE(quiet.ListFields().empty());
}

// Covers the reader that reports failure by exception. Its message must carry both the server's
// text and the statement, so that whoever reads it can see which query was refused.
TEST(ServerKindReaders, PostgresCatalogRaisesOnFailureWithTheStatement)
{
    ScriptedDatabase db;
    db.Answer(QStringLiteral("information_schema.columns"),
              ScriptedDatabase::Rows({"column_name", "data_type"},
                                     {{Variant(QStringLiteral("zeta")), Variant(QStringLiteral("character varying"))},
                                      {Variant(QStringLiteral("alpha")), Variant(QStringLiteral("timestamp with time zone"))},
                                      {Variant(QStringLiteral("alpha")), Variant(QStringLiteral("integer[]"))}}));
    DBInfo info;
    info.OkayToAddField = [](const QString &, const QString &) { return true; };
    TableViewInfo t;
    t.Name = hostileName;
    t.GetFieldSchema_Postgres(db, info);
    ASSERT_EQ(db.calls.size(), 1u);
    // Compared in full because the exception text below repeats the same statement. It filters by
    // table name alone, without a schema, and has no ORDER BY, so the fields come in whatever
    // order the server delivers them.
    EXPECT_EQ(db.calls[0].sql,
              QStringLiteral("SELECT column_name, data_type FROM information_schema.columns WHERE table_name = ?"));
    EXPECT_EQ(db.calls[0].values, QList<Variant>{Variant(hostileName)});
    // Same-named tables of two schemas both contribute, in catalog order.
    EXPECT_EQ(fieldNames(t), (QStringList{"zeta", "alpha", "alpha"}));
    // Checked by index, since a lookup by name could not tell the two "alpha" fields apart. Their
    // differing types, Timestamp and Unknown, show that the second row did not overwrite the
    // first.
    EXPECT_EQ(t.ListFields()[0]->XojoType, QStringLiteral("String"));
    EXPECT_EQ(t.ListFields()[1]->XojoType, QStringLiteral("Timestamp"));
    EXPECT_EQ(t.ListFields()[2]->XojoType, QStringLiteral("Unknown"));

    ScriptedDatabase broken;
    broken.Fail(QStringLiteral("information_schema.columns"), QStringLiteral("permission denied"));
    TableViewInfo failed;
    failed.Name = QStringLiteral("t");
    // Written out instead of EXPECT_THROW because the message has to be examined. The expected
    // text is the server's message, a line break, six spaces and then the statement with its
    // placeholder; the bound table name does not appear in it.
    try {
        failed.GetFieldSchema_Postgres(broken, info);
        ADD_FAILURE() << "no exception";
    } catch (const QMR_Database::DatabaseException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("permission denied\n      SELECT column_name, data_type FROM "
                                              "information_schema.columns WHERE table_name = ?"));
    }
    // The failure strikes before any field is added, so a caller that catches the exception holds
    // an empty table and not a half-read one.
    EXPECT_TRUE(failed.ListFields().empty());
}

// The helper takes the connection as an argument and so needs no DBInfo or wrapper. The bound
// values are optional: the first call passes one, the later calls leave them out.
TEST(ServerKindReaders, RaiseOnErrorWorksOnAnyConnection)
{
    ScriptedDatabase db;
    db.Answer(QStringLiteral("FROM good"), ScriptedDatabase::Rows({"n"}, {{Variant(qint64(7))}}));
    db.Fail(QStringLiteral("FROM bad"), QStringLiteral("syntax error"));
    const RecordSetRef rows =
        QMR_Database::SQLSelectRaiseOnError(db, QStringLiteral("SELECT n FROM good WHERE k = ?"), {Variant(hostileName)});
    ASSERT_TRUE(rows);
    // The column was delivered as "n" and is asked for as "N", so finding the value 7 also shows
    // that field lookup ignores case.
    EXPECT_EQ(rows->Field(QStringLiteral("N")).Int64Value(), 7);
    EXPECT_EQ(db.calls.back().values, QList<Variant>{Variant(hostileName)});
    // Each call is judged by its own error state: a failure raises, a later success does not.
    EXPECT_THROW(QMR_Database::SQLSelectRaiseOnError(db, QStringLiteral("SELECT n FROM bad")),
                 QMR_Database::DatabaseException);
    // Uses the connection that has just failed. If the helper looked at an error left over from
    // the previous call, this good statement would raise too.
    EXPECT_NO_THROW(QMR_Database::SQLSelectRaiseOnError(db, QStringLiteral("SELECT n FROM good")));
}

// Four readers with different catalogs must behave alike from the caller's side: one statement
// sent, each name offered to OkayToAddTableView, and the accepted views added with their fields
// already loaded.
TEST(ServerKindReaders, ViewReadersSendTheirTextsAndAskForEachView)
{
    const struct {
        const char *kind;
        void (DBInfo::*reader)(Database &, TableViewList &);
        const char *sql;
        QStringList columns;
    } cases[] = {
        {"Informix", &DBInfo::GetViews_Informix,
         "select unique sysviews.tabid, systables.tabname from systables, sysviews where "
         "systables.tabid=sysviews.tabid order by systables.tabname",
         {"tabid", "tabname"}},
        {"MySQL", &DBInfo::GetViews_MySQL, "SHOW FULL TABLES WHERE TABLE_TYPE LIKE 'VIEW';",
         {"Tables_in_shop", "Table_type"}},
        {"ODBC", &DBInfo::GetViews_ODBC, "SELECT  name FROM    sys.objects WHERE   type = 'V' order by name",
         {"name"}},
        {"PostgreSQL", &DBInfo::GetViews_Postgres,
         "select viewname, definition from pg_catalog.pg_views where schemaname NOT IN ('pg_catalog', "
         "'information_schema') order by viewname;",
         {"viewname", "definition"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // Picks the column that holds the view name. Informix puts tabid first, so its last column
        // is taken; MySQL and PostgreSQL use the first of two; ODBC has just "name", which is also
        // the last. For MySQL this gives "Tables_in_shop", a heading that contains the database
        // name, so its reader can't depend on a fixed column name.
        const QString nameColumn = c.columns.size() == 2 && c.columns[0] != QStringLiteral("tabid") ? c.columns[0]
                                                                                                   : c.columns.last();
        // Fills the columns other than the name with "x". A reader that took its name from the
        // wrong column would offer "x", and the comparison of offered names would fail.
        auto row = [&](const QString &name) {
            std::vector<Variant> r;
            for (const QString &col : c.columns)
                r.push_back(Variant(col == nameColumn ? name : QStringLiteral("x")));
            return r;
        };
        ScriptedDatabase db;
        db.Answer(QString::fromLatin1(c.sql), ScriptedDatabase::Rows(c.columns, {row(QStringLiteral("sqlite_v")),
                                                                                 row(QStringLiteral("refused")),
                                                                                 row(QStringLiteral("totals"))}));
        // One answer serves the field request of every view, so each accepted view gets the single
        // field "sum". Its code 7 becomes Double here, whereas the Informix catalog codes map 7 to
        // Date: the two numberings must not be mixed.
        db.Answer(QStringLiteral("<field schema>"),
                  ScriptedDatabase::Rows({"ColumnName", "FieldType"}, {{Variant(QStringLiteral("sum")), Variant(qint64(7))}}));
        DBInfo info;
        QStringList offered;
        info.OkayToAddTableView = [&](const QString &name) {
            offered << name;
            return name != QStringLiteral("refused");
        };
        info.OkayToAddField = [](const QString &, const QString &) { return true; };
        TableViewList views;
        (info.*(c.reader))(db, views);
        // Statements() lists just the view query, although the fields were fetched as well. Field
        // schema requests are scripted under their own bracketed key and don't count as
        // statements.
        EXPECT_EQ(db.Statements(), QStringList{QString::fromLatin1(c.sql)});
        // Views pass no name test: "sqlite_v" is offered like any other.
        EXPECT_EQ(offered, (QStringList{"sqlite_v", "refused", "totals"}));
        // Three names were offered and one was refused, so two remain, in the order of the rows.
        // The refusal in the middle must not end the reading, or "totals" would be lost.
        ASSERT_EQ(views.size(), 2u);
        EXPECT_EQ(views[0]->Name, QStringLiteral("sqlite_v"));
        EXPECT_EQ(views[1]->Name, QStringLiteral("totals"));
        for (const auto &v : views) {
            EXPECT_EQ(v->Type, TableKind::View);
            ASSERT_EQ(v->ListFields().size(), 1u);
            EXPECT_EQ(v->ListFields()[0]->XojoType, QStringLiteral("Double"));
        }

        // A failed view query leaves the list empty and raises nothing, for all four kinds.
        ScriptedDatabase broken;
        broken.Fail(QString::fromLatin1(c.sql), QStringLiteral("no"));
        TableViewList none;
        (info.*(c.reader))(broken, none);
        EXPECT_TRUE(none.empty());
    }
}

// The readers differ in how they send the request and in which side they put first, but each
// appends to the vector it is given. The blocks use a fresh connection and a fresh list each, so
// that counts don't carry over.
TEST(ServerKindReaders, KeyReadersOfTheServerKinds)
{
    DBInfo info;
    // SQL Server: one statement over the database, the referenced side first.
    {
        ScriptedDatabase db;
        db.Answer(QStringLiteral("SYS.FOREIGN_KEYS"),
                  ScriptedDatabase::Rows({"PKTABLE_QUALIFIER", "TABLE_NAME", "COLUMN_NAME", "FOREIGN_TABLE_NAME",
                                          "FOREIGN_COLUMN_NAME"},
                                         {{Variant(QStringLiteral("shop")), Variant(QStringLiteral("customers")),
                                           Variant(QStringLiteral("id")), Variant(QStringLiteral("orders")),
                                           Variant(QStringLiteral("customer_id"))}}));
        std::vector<ForeignKeyRef> keys;
        info.GetForeignKeys_MSSQL(db, keys);
        const QStringList sent = db.Statements();
        ASSERT_EQ(sent.size(), 1);
        // The length, together with the start and the end, pins a long statement without repeating
        // it. An edit in the middle that adds or drops even one blank changes the 1425 and fails
        // here, so a deliberate change to the statement has to update this number.
        EXPECT_EQ(sent[0].size(), 1425);
        EXPECT_TRUE(sent[0].startsWith(QStringLiteral("Select PKTABLE_QUALIFIER = CONVERT(SYSNAME,DB_NAME()),  ")));
        EXPECT_TRUE(sent[0].endsWith(QStringLiteral("And C2.COLUMN_ID = K.PARENT_COLUMN_ID ")));
        ASSERT_EQ(keys.size(), 1u);
        // The name is put together from the row as table.column = foreign table.foreign column.
        // Here the referenced table comes first, giving "customers.id = orders.customer_id"; the
        // MySQL reader below names the same relation the other way round, as "orders.customer_id =
        // customers.id".
        EXPECT_EQ(keys[0]->Name, QStringLiteral("customers.id = orders.customer_id"));
        EXPECT_EQ(keys[0]->ForeignColumn, QStringLiteral("customer_id"));
        EXPECT_FALSE(keys[0]->ManualEntry);
    }
    // MySQL: the database name is bound, never written into the text.
    {
        ScriptedDatabase db;
        // Holds a quote and a backslash, both of which MySQL treats specially inside a string
        // literal. The value must arrive in the bindings exactly as it is, without any escaping
        // added.
        db.databaseName = QStringLiteral("sh'op\\");
        db.Answer(QStringLiteral("KEY_COLUMN_USAGE"),
                  ScriptedDatabase::Rows({"list_of_fks"}, {{Variant(QStringLiteral("orders.customer_id -> customers.id"))},
                                                           {Variant(QStringLiteral("orders.item_id -> items.id"))}}));
        std::vector<ForeignKeyRef> keys;
        info.GetForeignKeys_MySQL(db, keys);
        ASSERT_EQ(db.calls.size(), 1u);
        EXPECT_EQ(db.calls[0].values, QList<Variant>{Variant(QStringLiteral("sh'op\\"))});
        EXPECT_FALSE(db.calls[0].sql.contains(QStringLiteral("sh'op")));
        for (const char *part : {"CONCAT(table_name, '.', column_name, ' -> ', referenced_table_name, '.', "
                                 "referenced_column_name) AS list_of_fks",
                                 "REFERENCED_TABLE_SCHEMA = ?", "REFERENCED_TABLE_NAME IS NOT NULL",
                                 "ORDER BY TABLE_NAME, COLUMN_NAME"})
            EXPECT_TRUE(db.calls[0].sql.contains(QLatin1String(part))) << part;
        // Each row is one text that has to be taken apart again: "orders.item_id -> items.id"
        // splits at the arrow and the dots into table orders, column item_id, foreign table items
        // and column id, and the name is rebuilt with an equals sign.
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0]->Name, QStringLiteral("orders.customer_id = customers.id"));
        EXPECT_EQ(keys[1]->Table, QStringLiteral("orders"));
        EXPECT_EQ(keys[1]->ForeignTable, QStringLiteral("items"));
    }
    // PostgreSQL: one bound statement per table; an error on the third of
    // five ends the reading with the first two tables' keys.
    {
        ScriptedDatabase db;
        std::vector<std::vector<Variant>> tables;
        for (const char *t : {"a", "b", "c'3", "d", "e"})
            tables.push_back({Variant(QString::fromLatin1(t))});
        db.Answer(QStringLiteral("<table schema>"), ScriptedDatabase::Rows({"TableName"}, tables));
        // Fails only when the third name is bound, while the same statement with any other name
        // gets the answer scripted below. That row names table "t" whatever was asked, so the
        // tables can be told apart by their bound values but not by their keys.
        db.FailWhenBound(QStringLiteral("FOREIGN KEY"), Variant(QStringLiteral("c'3")), QStringLiteral("denied"));
        db.Answer(QStringLiteral("FOREIGN KEY"),
                  ScriptedDatabase::Rows({"constraint_name", "table_name", "column_name", "foreign_table_name",
                                          "foreign_column_name"},
                                         {{Variant(QStringLiteral("fk")), Variant(QStringLiteral("t")),
                                           Variant(QStringLiteral("p_id")), Variant(QStringLiteral("p")),
                                           Variant(QStringLiteral("id"))}}));
        std::vector<ForeignKeyRef> keys;
        info.GetForeignKeys_PostgreSQL(db, keys);
        QList<Variant> bound;
        // Keeps the key statements and skips other recorded calls. The values gathered show where
        // reading stopped: "c'3" was still asked, "d" and "e" were not.
        for (const auto &c : db.calls)
            if (c.sql.contains(QStringLiteral("FOREIGN KEY"))) {
                bound << c.values;
                EXPECT_TRUE(c.sql.endsWith(QStringLiteral("tc.table_name = ?")));
            }
        EXPECT_EQ(bound, (QList<Variant>{Variant(QStringLiteral("a")), Variant(QStringLiteral("b")),
                                         Variant(QStringLiteral("c'3"))}));
        // Two tables were answered with the same row and both results stay, so the reader does not
        // drop repeated keys. Keys read before the error are kept as well.
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0]->Name, QStringLiteral("t.p_id = p.id"));
    }
    // Informix reads no keys.
    {
        // Empty keys alone could also mean a query without rows. The check on the calls shows that
        // nothing was sent.
        ScriptedDatabase db;
        std::vector<ForeignKeyRef> keys;
        info.GetForeignKeys_Informix(db, keys);
        EXPECT_TRUE(keys.empty());
        EXPECT_TRUE(db.calls.empty());
    }
}

// Drives SchemaLoad from start to end over a kind that has a table reader but neither a view nor a
// key reader. The remaining stages must still run and report themselves, with nothing to add.
TEST(ServerKindReaders, LoadOnAServerConnectionReadsOnlyItsTables)
{
    ScriptedDatabase db;
    db.Answer(QStringLiteral("<table schema>"),
              ScriptedDatabase::Rows({"TableName"}, {{Variant(QStringLiteral("orders"))},
                                                     {Variant(QStringLiteral("sqlite_stat1"))},
                                                     {Variant(QStringLiteral("SSD_x"))}}));
    db.Answer(QStringLiteral("<field schema>"),
              ScriptedDatabase::Rows({"ColumnName", "FieldType"}, {{Variant(QStringLiteral("id")), Variant(qint64(3))}}));
    // The script is completed first and then moved into the shared pointer that SchemaLoad takes.
    // From here on the checks have to go through connection, since db has been moved from.
    auto connection = std::make_shared<ScriptedDatabase>(std::move(db));
    DBInfo info;
    info.SetDatabaseType(5);
    QStringList messages;
    // Collects the progress texts in order. A table is announced before it is judged, so
    // "sqlite_stat1" and "SSD_x" appear among the messages although neither ends up in the list,
    // and an empty text closes the sequence.
    info.Message = [&](const QString &m) { messages << m; };
    info.OkayToAddTableView = [](const QString &) { return true; };
    info.OkayToAddField = [](const QString &, const QString &) { return true; };
    info.SchemaLoad(connection, false);
    // Views and keys have no reader for this kind: no statement was sent.
    EXPECT_TRUE(connection->Statements().isEmpty());
    // Both callbacks accept everything, so it is the loader's own test of table names that drops
    // two of the three. Views get no such test, as the view readers show with "sqlite_v".
    ASSERT_EQ(info.ListTablesAndViews().size(), 1u);
    EXPECT_EQ(info.ListTables()[0]->Name, QStringLiteral("orders"));
    EXPECT_EQ(info.ListTables()[0]->ListFields()[0]->XojoType, QStringLiteral("Integer"));
    EXPECT_TRUE(info.ForeignKeys()->Items.empty());
    EXPECT_EQ(info.DatabaseType(), 5);
    EXPECT_EQ(messages, (QStringList{"Processing Tables...", "Processing orders", "Processing sqlite_stat1",
                                     "Processing SSD_x", "Processing Views...", "Processing Foreign Keys...",
                                     "Calculating Relationship Paths...", ""}));
}

// Covers the wrapper's route to the MySQL keys: it needs a connection set beforehand, adds to the
// keys already held and copes with a refused statement without raising.
TEST(ServerKindReaders, WrapperReadsMySQLKeysWithTheNameBound)
{
    // Installs a handler that ignores notices. It is set through a static call and so outlives the
    // wrapper, which is why the test removes it again at the end.
    ReportDataNotifier::SetHandler([](const QString &, const QString &, const QString &) {});
    DBWrapper wrapper(QStringLiteral("MySQL"));
    EXPECT_THROW(wrapper.ForeignKeysMySQL(), NilObjectException);
    auto db = std::make_shared<ScriptedDatabase>();
    db->databaseName = QStringLiteral("shop' OR '1'='1");
    db->Answer(QStringLiteral("KEY_COLUMN_USAGE"),
               ScriptedDatabase::Rows({"list_of_fks"}, {{Variant(QStringLiteral("orders.customer_id -> customers.id"))}}));
    wrapper.SetDB(db);
    // Stands for a key entered by hand. Reading from the server must leave it in place, as the
    // same object and still first in the list.
    auto manual = std::make_shared<ForeignKey>(QStringLiteral("a.b -> c.d"), true);
    manual->ManualEntry = true;
    {
        // The list is shared and guarded by its own mutex. The block limits the lock to this one
        // insertion, so it is released before the reader runs.
        std::lock_guard lock(wrapper.ForeignKeys()->Mutex());
        wrapper.ForeignKeys()->Items.push_back(manual);
    }
    wrapper.ForeignKeysMySQL();
    ASSERT_EQ(db->calls.size(), 1u);
    EXPECT_EQ(db->calls[0].values, QList<Variant>{Variant(QStringLiteral("shop' OR '1'='1"))});
    EXPECT_FALSE(db->calls[0].sql.contains(QStringLiteral("shop")));
    const auto &items = wrapper.ForeignKeys()->Items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], manual);
    EXPECT_EQ(items[1]->Name, QStringLiteral("orders.customer_id = customers.id"));
    EXPECT_FALSE(items[1]->ManualEntry);
    // Reading the keys fills the list but leaves this flag alone, so the flag can't be used to
    // tell whether the list has entries.
    EXPECT_FALSE(wrapper.HasForeignKeys);

    auto broken = std::make_shared<ScriptedDatabase>();
    broken->Fail(QStringLiteral("KEY_COLUMN_USAGE"), QStringLiteral("denied"));
    // Replaces the connection while the keys stay. The failed read must neither empty the list nor
    // add to it, so both earlier keys are still counted.
    wrapper.SetDB(broken);
    wrapper.ForeignKeysMySQL();
    EXPECT_EQ(wrapper.ForeignKeys()->Items.size(), 2u);
    ReportDataNotifier::SetHandler(nullptr);
}

// Saves two conditions, builds new ones from the saved items and compares them with the originals.
// The order matters because AndOr links a condition to the one before it in the list.
TEST(ServerKindReaders, WhereConditionsAreSavedInListOrderAndReadBack)
{
    DBInfo info;
    // With no conditions the result is an empty object, not an empty array, so a reader has to
    // check IsArray before counting children.
    EXPECT_EQ(info.SaveWhereConditions()->ToString(), QStringLiteral("{}"));
    // The two conditions differ in each property compared below. The first has Leading 1 and the
    // second Trailing 1, and just the second has an OR and a runtime value, so a property that was
    // lost or swapped in saving would show in one of them.
    auto first = std::make_shared<QueryCondition>();
    first->Field = QStringLiteral("orders.total");
    first->Operator = QStringLiteral(">");
    first->Value = QStringLiteral("5");
    first->Leading = 1;
    auto second = std::make_shared<QueryCondition>();
    second->AndOr = QStringLiteral("OR");
    second->Field = QStringLiteral("customers.name");
    second->Operator = QStringLiteral("=");
    second->Value = QStringLiteral("?");
    second->bIsRuntime = true;
    second->sUserLabel = QStringLiteral("Name");
    second->Trailing = 1;
    info.aroQueryConditions = {first, second};
    const JSONItemRef list = info.SaveWhereConditions();
    ASSERT_TRUE(list->IsArray());
    ASSERT_EQ(list->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto &original = info.aroQueryConditions[size_t(i)];
        EXPECT_EQ(list->ChildAt(i)->ToString(), original->SerializeJSON()->ToString());
        // Rebuilds the condition from the saved item alone. Comparing the JSON texts, as the line
        // above does, would not notice a property that is written but not read back.
        const QueryCondition back(list->ChildAt(i));
        EXPECT_EQ(back.Field, original->Field);
        EXPECT_EQ(back.AndOr, original->AndOr);
        EXPECT_EQ(back.Value, original->Value);
        EXPECT_EQ(back.Leading, original->Leading);
        EXPECT_EQ(back.Trailing, original->Trailing);
        EXPECT_EQ(back.bIsRuntime, original->bIsRuntime);
    }
    // The stored description does not carry them.
    EXPECT_FALSE(info.ToJSON(nullptr, true)->ToString().contains(QStringLiteral("customers.name")));
}
