/*
 * Checks the SQL statement a report model builds from its bands and conditions, and runs many of
 * these statements against the fixture's file to compare the rows. A test loads a wrapper, sets
 * aroQueryConditions, passes bands to UpdateSQLFromBands and reads sErr and sNameErr afterwards.
 * Each build leaves its errors and relations in the model, so they have to be read before the next
 * one. The later tests cover date and number comparisons, longer join chains, and the check of
 * field names against the live database.
 */
#include "ReportDataFixture.h"

#include "core/DatabaseLockedElsewhere.h"
#include "reports/data/DID_UdadezodEro/SQLiteReportDatabase.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintField.h"

#include <QRegularExpression>

using namespace DID_UdadezodEro;

namespace {

class ReportQuery : public ReportDataFixture {
protected:
    // Joins with the same line ending the builder uses, so that whole statements can be compared.
    static QString lines(const QStringList &parts) { return parts.join(EndOfLine()); }

    // andOr stays empty for the first condition, which has nothing before it to be joined to.
    static QueryConditionRef condition(const QString &field, const QString &op, const QString &value,
                                       const QString &andOr = QString())
    {
        auto c = std::make_shared<QueryCondition>();
        c->Field = field;
        c->Operator = op;
        c->Value = value;
        c->AndOr = andOr;
        return c;
    }

    // The first column of every row the statement gives.
    static QStringList column(DBWrapper &w, const QString &sql)
    {
        // ASSERT cannot be used in a function that returns a value. A failed statement is
        // therefore recorded with its text, and the empty list lets the test go on.
        QStringList out;
        auto rows = w.SQLSelect(sql);
        EXPECT_TRUE(rows) << w.ErrorMessage().toStdString() << "\n" << sql.toStdString();
        if (!rows)
            return out;
        // Columns are counted from 1 in IdxField.
        for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
            out << rows->IdxField(1).StringValue();
        return out;
    }

    // The values of a band are its type, group field, order, limit and field names. orders.total
    // stands in all three bands on purpose: the statement must fetch it once.
    static std::vector<BandQuery> customerBands()
    {
        BandQuery breakBand{QStringLiteral("Break"), QStringLiteral("customers.name"), QString(), 0,
                            {QStringLiteral("customers.name"), QStringLiteral("orders.total")}};
        BandQuery body{QStringLiteral("Body"), QString(), QStringLiteral("orders.placed DESC"), 50,
                       {QStringLiteral("orders.placed"), QStringLiteral("orders.total")}};
        BandQuery trailer{QStringLiteral("Trailing"), QStringLiteral("customers.name"), QString(), 0,
                          {QStringLiteral("orders.total")}};
        return {breakBand, body, trailer};
    }
};

TEST_F(ReportQuery, TheCustomerExampleAsNineLinesWithANumericTotal)
{
    auto w = loaded();
    w->oDBInfo->aroQueryConditions = {condition(QStringLiteral("orders.total"), QStringLiteral(">"), QStringLiteral("0"))};
    const QString sql = w->oDBInfo->UpdateSQLFromBands(customerBands());
    // Columns appear in the order they are first met: name and total from the break band, then
    // placed from the body. The group field leads the ORDER BY, ahead of the body's own order,
    // because rows of one group must arrive together. The limit is the body's.
    EXPECT_EQ(sql, lines({"SELECT", "'customers'.'name' AS 'customers.name', ", "'orders'.'total' AS 'orders.total', ",
                          "'orders'.'placed' AS 'orders.placed'",
                          "FROM customers LEFT JOIN orders ON 'customers'.'id' = 'orders'.'customer_id'",
                          "WHERE 'orders'.'total' > 0", "ORDER BY ", "customers.name, orders.placed DESC", "LIMIT 50;"}));
    EXPECT_TRUE(w->oDBInfo->sErr.isEmpty());
    EXPECT_TRUE(w->oDBInfo->sNameErr.isEmpty());
    ASSERT_EQ(w->oDBInfo->aroRelations.size(), 1u);
    EXPECT_EQ(w->oDBInfo->aroRelations[0]->Name, QStringLiteral("customers_orders"));
    // Ann's order of 0 is filtered out by a numeric comparison.
    EXPECT_EQ(column(*w, sql), QStringList({"Ann", "Bob", "Cy"}));
    auto rows = w->SQLSelect(sql);
    ASSERT_TRUE(rows);
    // Fields are found by the alias, which is the full dotted name. The row set already stands on
    // its first row, Ann's order of 5.
    EXPECT_EQ(rows->Field(QStringLiteral("orders.total")).DoubleValue(), 5.0);

    // The same model with kind 0 writes the ON clause bare.
    w->oDBInfo->SetDatabaseType(0);
    const QString bare = w->oDBInfo->UpdateSQLFromBands(customerBands());
    EXPECT_TRUE(bare.contains(QStringLiteral("FROM customers LEFT JOIN orders ON customers.id = orders.customer_id")))
        << bare.toStdString();
    EXPECT_EQ(column(*w, bare), QStringList({"Ann", "Bob", "Cy"}));
}

TEST_F(ReportQuery, TheReportsOwnBandsGiveTheSameStatement)
{
    using namespace DEZ_PrintKit;
    // Builds a real print band with one field item per name, taking its values in the same order
    // as a BandQuery.
    auto band = [](const char *type, const char *groupBy, const char *orderBy, qint64 limit,
                   std::initializer_list<const char *> fields) {
        auto b = std::make_shared<PrintBand>();
        b->BandType = QString::fromLatin1(type);
        b->GroupBy = QString::fromLatin1(groupBy);
        b->SetOrderBy(QString::fromLatin1(orderBy));
        b->Limit = limit;
        for (const char *name : fields) {
            auto f = std::make_shared<PrintField>();
            f->FieldName = QString::fromLatin1(name);
            b->AppendItem(f);
        }
        return b;
    };
    // The group field is fetched from the break band even without an item,
    // and the trailer's fields come with it.
    const std::vector<PrintBandRef> bands = {band("Break", "customers.name", "", 0, {}),
                                             band("Body", "", "orders.placed DESC", 50, {"orders.placed", "orders.total"}),
                                             band("Trailing", "customers.name", "", 0, {"orders.total"})};
    auto w = loaded();
    w->oDBInfo->aroQueryConditions = {condition(QStringLiteral("orders.total"), QStringLiteral(">"), QStringLiteral("0"))};
    // The column order has to match as well: customers.name from the group, orders.total from the
    // trailer, then orders.placed from the body, just as in customerBands().
    EXPECT_EQ(w->oDBInfo->UpdateSQL(bands), w->oDBInfo->UpdateSQLFromBands(customerBands()));
    QString message;
    EXPECT_FALSE(w->CheckForMissingFields(bands, message));
    // A null band raises an exception; it is not skipped.
    const std::vector<PrintBandRef> broken = {band("Body", "", "", 0, {"orders.total"}), nullptr};
    EXPECT_THROW(w->oDBInfo->UpdateSQL(broken), NilObjectException);
    // One letter too many in the column name is enough to be reported, with the name as the report
    // spells it.
    const std::vector<PrintBandRef> missing = {band("Body", "", "", 0, {"orders.totals"})};
    EXPECT_TRUE(w->CheckForMissingFields(missing, message));
    EXPECT_EQ(message, QStringLiteral("The field ‘orders.totals’ does not exist but is referenced in the report"));
}

TEST_F(ReportQuery, OneTableNoBandsAndMissingChains)
{
    auto w = loaded();
    // Without bands there is no table to name, so the FROM clause is empty. The text is only
    // compared here, not run.
    EXPECT_EQ(w->oDBInfo->UpdateSQLFromBands({}), lines({"SELECT", "*", "FROM ;"}));
    EXPECT_TRUE(w->oDBInfo->aroRelations.empty());
    // Two fields of the same table need no relation and no join.
    BandQuery one{QStringLiteral("Body"), QString(), QString(), 0,
                  {QStringLiteral("entries.note"), QStringLiteral("entries.duration")}};
    const QString sql = w->oDBInfo->UpdateSQLFromBands({one});
    EXPECT_TRUE(sql.endsWith(QStringLiteral("FROM entries;"))) << sql.toStdString();
    EXPECT_EQ(column(*w, sql), QStringList({"a", "b", "c"}));

    // No key joins entries and customers: the error is set once per text and
    // told once, the statement lists both tables.
    BandQuery two{QStringLiteral("Body"), QString(), QString(), 0,
                  {QStringLiteral("entries.note"), QStringLiteral("customers.name")}};
    for (int i = 0; i < 2; ++i) {
        const QString cross = w->oDBInfo->UpdateSQLFromBands({two});
        EXPECT_EQ(w->oDBInfo->sErr, QStringLiteral("Could not find relation info for entries and customers"));
        EXPECT_TRUE(cross.contains(QStringLiteral("FROM entries, customers"))) << cross.toStdString();
    }
    // The parts are message, explanation and log line. The explanation is empty, hence the two
    // bars in a row.
    EXPECT_EQ(takeNotices(), QStringList({"Could not find relation info for entries and customers||"
                                          "Could not find relation info for entries and customers"}));
    // A later build that finds its chains empties the error.
    w->oDBInfo->UpdateSQLFromBands({one});
    EXPECT_TRUE(w->oDBInfo->sErr.isEmpty());
}

TEST_F(ReportQuery, FiltersGiveTheRowsTheirTextSays)
{
    auto w = loaded();
    // Sorting by id makes the order of the result rows certain, so they can be compared as lists.
    BandQuery body{QStringLiteral("Body"), QStringLiteral("entries.id"), QString(), 0, {QStringLiteral("entries.id")}};
    body.OrderBy = QStringLiteral("entries.id");
    struct Case {
        const char *name;
        // A function rather than a list, because the conditions need their brackets and flags set
        // after they are made.
        std::function<QueryConditionList()> conditions;
        QStringList rows;
        QStringList whereLines;
    };
    const std::vector<Case> cases = {
        {"a AND (b OR c)",
         [] {
             // Only entry 1 has a duration above 50 and the note a or b. Without the brackets AND
             // would bind first, and entry 2, with 30 minutes and the note b, would come back too.
             auto a = condition(QStringLiteral("entries.duration"), QStringLiteral(">"), QStringLiteral("50"));
             auto b = condition(QStringLiteral("entries.note"), QStringLiteral("="), QStringLiteral("a"), "AND");
             auto c = condition(QStringLiteral("entries.note"), QStringLiteral("="), QStringLiteral("b"), "OR");
             b->Leading = 1;
             c->Trailing = 1;
             return QueryConditionList{a, b, c};
         },
         {"1"},
         {"WHERE 'entries'.'duration' > 50", "AND (('entries'.'note' = 'a')", "OR ('entries'.'note' = 'b'))"}},
        {"x AND y? OR z?, both left out",
         [] {
             // A left-out term is replaced by one that changes nothing for its connective: true
             // after AND, false after OR. Were the last term true as well, all three entries would
             // be returned.
             auto x = condition(QStringLiteral("entries.note"), QStringLiteral("="), QStringLiteral("a"));
             auto y = condition(QStringLiteral("entries.duration"), QStringLiteral("="), QStringLiteral("?"), "AND");
             auto z = condition(QStringLiteral("entries.activityId"), QStringLiteral("Contains"), QStringLiteral("?"), "OR");
             for (const auto &c : {y, z})
                 c->bIsRuntime = c->bOptionalSelect = true;
             return QueryConditionList{x, y, z};
         },
         {"1"},
         {"WHERE 'entries'.'note' = 'a'", "AND (1 = 1)", "OR (1 = 0)"}},
        {"everything left out",
         [] {
             // The first condition has no connective and becomes true when left out, so the filter
             // lets every entry through.
             auto y = condition(QStringLiteral("entries.duration"), QStringLiteral("="), QStringLiteral("?"));
             y->bIsRuntime = y->bOptionalSelect = true;
             return QueryConditionList{y};
         },
         {"1", "2", "3"},
         {"WHERE (1 = 1)"}},
        {"a group left out whole, beside a kept term",
         [] {
             // The group hangs on an OR and must add nothing, so both of its terms become false.
             // The second one does too, although it is joined by AND inside the group.
             auto x = condition(QStringLiteral("entries.note"), QStringLiteral("="), QStringLiteral("c"));
             auto y = condition(QStringLiteral("entries.duration"), QStringLiteral("="), QStringLiteral("?"), "OR");
             auto z = condition(QStringLiteral("entries.note"), QStringLiteral("="), QStringLiteral("?"), "AND");
             for (const auto &c : {y, z})
                 c->bIsRuntime = c->bOptionalSelect = true;
             y->Leading = 1;
             z->Trailing = 1;
             return QueryConditionList{x, y, z};
         },
         {"3"},
         {"WHERE 'entries'.'note' = 'c'", "OR ((1 = 0)", "AND (1 = 0))"}},
        {"a run-time answer",
         [] {
             // The answer in Tag takes the place of the "?". With 60 the entries of 60 and 90
             // minutes remain and the one of 30 drops out.
             auto y = condition(QStringLiteral("entries.duration"), QStringLiteral(">="), QStringLiteral("?"));
             y->bIsRuntime = true;
             y->Tag = Variant(qint64(60));
             return QueryConditionList{y};
         },
         {"1", "3"},
         {"WHERE 'entries'.'duration' >= 60"}},
    };
    for (const auto &c : cases) {
        w->oDBInfo->aroQueryConditions = c.conditions();
        const QString sql = w->oDBInfo->UpdateSQLFromBands({body});
        const QStringList all = sql.split(EndOfLine());
        const int at = all.indexOf(QRegularExpression(QStringLiteral("^WHERE .*")));
        // Stops the test when there is no WHERE line, since the slice below needs a valid start.
        ASSERT_GE(at, 0) << c.name;
        // Conditions take one line each, so the slice is as long as the list of expected lines.
        EXPECT_EQ(all.mid(at, c.whereLines.size()), c.whereLines) << c.name << "\n" << sql.toStdString();
        EXPECT_EQ(column(*w, sql), c.rows) << c.name;
    }
    // The answer is used, never stored over the report's "?".
    EXPECT_EQ(w->oDBInfo->aroQueryConditions[0]->Value, QStringLiteral("?"));
}

TEST_F(ReportQuery, ADateOnlyAnswerMeansTheWholeDayOfDateTimeText)
{
    // entries.dateTime holds "2026-01-01 09:00:00", "2026-01-01 10:00:00",
    // "2026-01-02 09:00:00"; orders.placed holds date text.
    auto w = loaded();
    BandQuery entries{QStringLiteral("Body"), QString(), QStringLiteral("entries.id"), 0, {QStringLiteral("entries.id")}};
    BandQuery orders{QStringLiteral("Body"), QString(), QStringLiteral("orders.id"), 0, {QStringLiteral("orders.id")}};
    struct Case {
        const char *field;
        const char *op;
        const char *value;
        bool runtime;
        QStringList rows;
    };
    // Compared as plain text, "2026-01-01 09:00:00" is greater than "2026-01-01", and "<=" would
    // lose both entries of that day. Read as a whole day, the comparison keeps entries 1 and 2.
    const Case cases[] = {
        {"entries.dateTime", "<=", "2026-01-01", true, {"1", "2"}},
        {"entries.dateTime", "<=", "2026-01-01", false, {"1", "2"}},
        {"entries.dateTime", ">", "2026-01-01", true, {"3"}},
        {"entries.dateTime", "=", "2026-01-02", true, {"3"}},
        {"entries.dateTime", "<", "2026-01-02", true, {"1", "2"}},
        {"entries.dateTime", ">=", "2026-01-02", true, {"3"}},
        // Month ends roll over into the next month.
        {"entries.dateTime", "<=", "2025-12-31", true, {}},
        {"entries.dateTime", ">", "2025-12-31", true, {"1", "2", "3"}},
        // A date-time answer compares as it stands.
        {"entries.dateTime", "<=", "2026-01-01 09:30:00", true, {"1"}},
        // Date text columns give what they gave before.
        {"orders.placed", "<=", "2026-01-02", true, {"1", "3"}},
        {"orders.placed", ">", "2026-01-02", true, {"2", "4"}},
        {"orders.placed", "=", "2026-01-03", true, {"2"}},
    };
    for (const Case &c : cases) {
        // An asked condition stores "?" and carries its value in Tag; a stored one holds the value
        // itself. Both ways must lead to the same rows.
        auto condition_ = condition(QString::fromLatin1(c.field), QString::fromLatin1(c.op),
                                    c.runtime ? QStringLiteral("?") : QString::fromLatin1(c.value));
        condition_->bIsRuntime = c.runtime;
        if (c.runtime)
            condition_->Tag = Variant(QString::fromLatin1(c.value));
        w->oDBInfo->aroQueryConditions = {condition_};
        // The band has to be on the table of the condition, as a second table would bring a join
        // into the statement.
        const bool onEntries = QString::fromLatin1(c.field).startsWith(QStringLiteral("entries"));
        EXPECT_EQ(column(*w, w->oDBInfo->UpdateSQLFromBands({onEntries ? entries : orders})), c.rows)
            << c.field << ' ' << c.op << ' ' << c.value;
    }
}

TEST_F(ReportQuery, EveryComparisonWithADateOnlyAnswerTakesOrLeavesTheWholeDay)
{
    {
        // The table is added before loaded() is called, so that the schema read there already
        // contains it.
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        ASSERT_TRUE(db.Connect());
        // The rows sit on both edges of 30 November: one second before it, its first second,
        // midday, its last second and the first second of December. The NULL row must not appear
        // in any result, as SQL comparisons with NULL are not true.
        ASSERT_TRUE(db.SQLExecute(QStringLiteral(
            "CREATE TABLE stamps (id INTEGER PRIMARY KEY, stamp TEXT);"
            "INSERT INTO stamps VALUES (1, '2026-11-29 23:59:59'), (2, '2026-11-30 00:00:00'),"
            " (3, '2026-11-30 12:00:00'), (4, '2026-11-30 23:59:59'), (5, '2026-12-01 00:00:00'), (6, NULL);")))
            << db.ErrorMessage().toStdString();
        db.Close();
    }
    auto w = loaded();
    BandQuery stamps{QStringLiteral("Body"), QString(), QStringLiteral("stamps.id"), 0, {QStringLiteral("stamps.id")}};
    struct Case {
        const char *op;
        QStringList rows;
    };
    // The day's first second, its midday and its last second go together.
    const Case cases[] = {
        {"=", {"2", "3", "4"}},  {"<>", {"1", "5"}},          {"<", {"1"}},
        {"<=", {"1", "2", "3", "4"}}, {">", {"5"}}, {">=", {"2", "3", "4", "5"}},
    };
    // The day runs from 2026-11-30 00:00:00 up to, but not including, 2026-12-01 00:00:00. So "<="
    // still takes row 4, ">" starts at row 5, and "<>" leaves rows 1 and 5.
    for (const Case &c : cases) {
        for (const bool runtime : {true, false}) {
            auto asked = condition(QStringLiteral("stamps.stamp"), QString::fromLatin1(c.op),
                                   runtime ? QStringLiteral("?") : QStringLiteral("2026-11-30"));
            asked->bIsRuntime = runtime;
            if (runtime)
                asked->Tag = Variant(QStringLiteral("2026-11-30"));
            w->oDBInfo->aroQueryConditions = {asked};
            EXPECT_EQ(column(*w, w->oDBInfo->UpdateSQLFromBands({stamps})), c.rows)
                << c.op << (runtime ? " asked" : " stored");
        }
    }
    // "<>" keeps its place among other conditions.
    w->oDBInfo->aroQueryConditions = {condition(QStringLiteral("stamps.stamp"), QStringLiteral("<>"), QStringLiteral("2026-11-30")),
                                      condition(QStringLiteral("stamps.id"), QStringLiteral("="), QStringLiteral("3"),
                                                QStringLiteral("OR"))};
    // Rows 1 and 5 lie outside the day, and the OR brings back row 3 from inside it.
    EXPECT_EQ(column(*w, w->oDBInfo->UpdateSQLFromBands({stamps})), (QStringList{"1", "3", "5"}));
    w->oDBInfo->aroQueryConditions = {condition(QStringLiteral("stamps.id"), QStringLiteral(">"), QStringLiteral("1")),
                                      condition(QStringLiteral("stamps.stamp"), QStringLiteral("<>"), QStringLiteral("2026-11-30"),
                                                QStringLiteral("AND"))};
    // Of the rows after the first, only row 5 lies outside the day; row 6 has no stamp to compare.
    EXPECT_EQ(column(*w, w->oDBInfo->UpdateSQLFromBands({stamps})), QStringList{"5"});
    // A date-time answer and a date text column compare as they stand.
    w->oDBInfo->aroQueryConditions = {
        condition(QStringLiteral("stamps.stamp"), QStringLiteral("<>"), QStringLiteral("2026-11-30 12:00:00"))};
    // With a time given, the one equal stamp, row 3, is left out, while the other stamps of the
    // same day stay.
    EXPECT_EQ(column(*w, w->oDBInfo->UpdateSQLFromBands({stamps})), (QStringList{"1", "2", "4", "5"}));
    BandQuery orders{QStringLiteral("Body"), QString(), QStringLiteral("orders.id"), 0, {QStringLiteral("orders.id")}};
    w->oDBInfo->aroQueryConditions = {condition(QStringLiteral("orders.placed"), QStringLiteral("<>"), QStringLiteral("2026-01-02"))};
    // The column holds bare dates, so only order 3, placed on that very day, is left out.
    EXPECT_EQ(column(*w, w->oDBInfo->UpdateSQLFromBands({orders})), (QStringList{"1", "2", "4"}));
}

TEST_F(ReportQuery, AViewsSumComparesAsANumber)
{
    auto w = loaded();
    BandQuery body{QStringLiteral("Body"), QString(), QString(), 0, {QStringLiteral("customer_totals.name")}};
    struct Case {
        const char *op;
        const char *value;
        QStringList rows;
    };
    // The sums are 5, 12.5 and 3. SQLite ranks any number below any text, so against a text
    // literal ">" would find nobody, and compared as texts "12.5" would come before "5". A value
    // that is no number simply finds no rows.
    const Case cases[] = {
        {">", "5", {"Bob"}},       {">=", "5", {"Ann", "Bob"}}, {"=", "3", {"Cy"}},
        {"<>", "3", {"Ann", "Bob"}}, {"<", "5", {"Cy"}},         {"=", "x", {}},
    };
    for (const auto &c : cases) {
        w->oDBInfo->aroQueryConditions = {
            condition(QStringLiteral("customer_totals.total"), QString::fromLatin1(c.op), QString::fromLatin1(c.value))};
        EXPECT_EQ(column(*w, w->oDBInfo->UpdateSQLFromBands({body})), c.rows) << c.op << c.value;
    }
    // Text columns keep text literals: the note "1" is not the number 1.
    w->oDBInfo->aroQueryConditions = {condition(QStringLiteral("entries.note"), QStringLiteral("="), QStringLiteral("1"))};
    BandQuery notes{QStringLiteral("Body"), QString(), QString(), 0, {QStringLiteral("entries.note")}};
    // Only the text of the statement matters here, so it is not run.
    EXPECT_TRUE(w->oDBInfo->UpdateSQLFromBands({notes}).contains(QStringLiteral("'entries'.'note' = '1'")));
}

TEST_F(ReportQuery, ThreeTableChainsShareTheirFirstStep)
{
    auto w = loaded();
    // Links the two halves of the schema, which otherwise have no key between them. No note equals
    // a customer's name, so the joined customer and order columns are NULL, and the test is about
    // the joins.
    auto key = std::make_shared<ForeignKey>();
    key->Table = QStringLiteral("entries");
    key->Column = QStringLiteral("note");
    key->ForeignTable = QStringLiteral("customers");
    key->ForeignColumn = QStringLiteral("name");
    key->ManualEntry = true;
    key->CreateName();
    w->ForeignKeysAppend(key);
    // The graph is rebuilt after the key is added, so that the search knows the new link.
    w->oDBInfo->BuildPathingCells();
    BandQuery body{QStringLiteral("Body"), QString(), QStringLiteral("entries.id"), 0,
                   {QStringLiteral("activities.name"), QStringLiteral("orders.total"), QStringLiteral("entries.id")}};
    // The path to orders runs over activities, entries, customers and orders, while the path to
    // entries is its first step. That step belongs to both relations but must be joined only once,
    // which gives three joins for two relations.
    const QString sql = w->oDBInfo->UpdateSQLFromBands({body});
    EXPECT_TRUE(sql.contains(lines({"FROM activities LEFT JOIN entries ON 'activities'.'id' = 'entries'.'activityId'",
                                    "LEFT JOIN customers ON 'entries'.'note' = 'customers'.'name'",
                                    "LEFT JOIN orders ON 'customers'.'id' = 'orders'.'customer_id'"})))
        << sql.toStdString();
    EXPECT_TRUE(w->oDBInfo->sErr.isEmpty());
    EXPECT_EQ(w->oDBInfo->aroRelations.size(), 2u);
    // A LEFT JOIN keeps the activity without entries (its id sorts first).
    EXPECT_EQ(column(*w, sql), QStringList({"x' OR '1'='1", "Code", "Mail", "Code"}));
}

}  // namespace

namespace {

TEST_F(ReportQuery, TheLiveCheckSeesTheSchemaChange)
{
    auto w = loaded();
    // With an open connection the names are checked against the database itself, not only against
    // the schema loaded earlier.
    ASSERT_TRUE(w->Connect());
    BandQuery body{QStringLiteral("Body"), QString(), QString(), 0, {QStringLiteral("entries.project")}};
    w->oDBInfo->UpdateSQLFromBands({body});
    EXPECT_EQ(w->oDBInfo->sNameErr,
              QStringLiteral("The field ‘entries.project’ does not exist but is referenced in the report"));
    {
        // A separate connection changes the table, so the wrapper is not told about it and its
        // schema is not loaded again.
        SQLiteDatabase other;
        other.SetDatabaseFile(path);
        ASSERT_TRUE(other.Connect());
        ASSERT_TRUE(other.SQLExecute(QStringLiteral("ALTER TABLE entries ADD COLUMN project TEXT")));
    }
    // The same band now passes, so the earlier failure was not kept as an answer.
    w->oDBInfo->UpdateSQLFromBands({body});
    EXPECT_TRUE(w->oDBInfo->sNameErr.isEmpty()) << w->oDBInfo->sNameErr.toStdString();
    // Another file behind the same connection object is read afresh.
    w->Close();
    const QString second = folder + QStringLiteral("/second.db");
    {
        SQLiteDatabase other;
        other.SetDatabaseFile(second);
        ASSERT_TRUE(other.CreateDatabaseFile());
        // This entries table has only an id. The field project exists in the first file alone, so
        // an answer remembered from there would wrongly let the name pass.
        ASSERT_TRUE(other.SQLExecute(QStringLiteral("CREATE TABLE entries (id INTEGER PRIMARY KEY)")));
    }
    w->SetSQLiteDatabaseFile(second);
    ASSERT_TRUE(w->Connect());
    w->oDBInfo->UpdateSQLFromBands({body});
    EXPECT_FALSE(w->oDBInfo->sNameErr.isEmpty());
}

}  // namespace

namespace {

TEST_F(ReportQuery, ALockedDatabaseIsToldAsBusyNotAsAMissingName)
{
    auto w = loaded();
    ASSERT_TRUE(w->Connect());
    // The lock helper works on the connection beneath the wrapper, so that is fetched first.
    const auto connection = std::dynamic_pointer_cast<SQLiteReportDatabase>(w->GetDB())->Connection();
    w->oDBInfo->aroQueryConditions
        = { condition(QStringLiteral("orders.total"), QStringLiteral(">"), QStringLiteral("0")) };
    // Built while the file is free, to be compared with the statement built under the lock.
    const QString free = w->oDBInfo->UpdateSQLFromBands(customerBands());
    ASSERT_TRUE(w->oDBInfo->sNameErr.isEmpty());
    const std::vector<BandQuery> missing { { QStringLiteral("Body"), QString(), QString(), 0,
        { QStringLiteral("entries.project") } } };
    {
        // The lock lasts until this block ends. The build after it must find the names readable
        // again and reset the flag.
        DatabaseLockedElsewhere other(connection, DatabaseLockedElsewhere::ReadsToo);
        // Under the lock a good name and a bad one cannot be told apart, so both sets of bands
        // report the lock and neither reports a missing field.
        for (const auto &bands : { customerBands(), missing }) {
            const QString sql = w->oDBInfo->UpdateSQLFromBands(bands);
            EXPECT_TRUE(w->oDBInfo->LastBuildLocked());
            EXPECT_EQ(w->oDBInfo->sNameErr, DBInfo::LockedMessage());
            // The names the model knows still give the statement they give
            // when the file is free (the total compared as a number).
            if (bands.size() == customerBands().size()) {
                // Three bands mark the customer report; the other set has a single band and no
                // statement to compare with.
                EXPECT_EQ(sql, free);
            }
        }
    }
    w->oDBInfo->UpdateSQLFromBands(missing);
    EXPECT_FALSE(w->oDBInfo->LastBuildLocked());
    // Once the file is free the real reason appears, so the busy message did not hide the missing
    // field for good.
    EXPECT_EQ(w->oDBInfo->sNameErr,
        QStringLiteral("The field ‘entries.project’ does not exist but is referenced in the report"));
}

} // namespace
