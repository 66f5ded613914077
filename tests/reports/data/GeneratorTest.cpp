/*
 * Checks the SQL text that Generator assembles from fields, tables, joins, conditions, grouping,
 * ordering and a limit. The parts may be added in any order; SQL() puts them into statement order
 * and can change the stored terms while doing so, which is why several cases render twice or look
 * at the terms afterwards. The smaller classes that each write one part are also tested alone,
 * because their quoting depends on their own DatabaseType and EngineFieldEncasement. SQLIdentifier
 * decides which names may stand bare.
 */
#include "platform/Date.h"
#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/SQLiteReportDatabase.h"
#include "reports/data/SQLGeneratorQMR/Generator.h"
#include "reports/data/SQLGeneratorQMR/SQLEscape.h"
#include "reports/data/SQLGeneratorQMR/cInvalidValueException.h"

#include <gtest/gtest.h>

using namespace SQLGeneratorQMR;

namespace {

// Gives the generator its SQLite connection, from which it takes DatabaseType 3.
std::shared_ptr<DID_UdadezodEro::Database> sqlite()
{
    return std::make_shared<DID_UdadezodEro::SQLiteReportDatabase>();
}

// Joins with EndOfLine(), so the expected texts follow the same line ending as the generator.
QString lines(std::initializer_list<const char *> parts)
{
    QStringList out;
    for (const char *p : parts)
        out << QString::fromUtf8(p);
    return out.join(EndOfLine());
}

// A bare column reference, without alias or function, as joins and orderings take it.
FieldInfoRef term(const QString &t, const QString &f)
{
    return std::make_shared<FieldInfo>(t, f, QString(), QString());
}

TEST(Generator, WorkedExampleGivesTheEightLines)
{
    Generator g(sqlite());
    EXPECT_EQ(g.DatabaseType, 3);
    // Conditions, ordering and limit are added before any field, yet the statement comes out in
    // SQL order. The value is the text "3", so it is written as '3' in quotes.
    g.AddSimpleWhere(QStringLiteral("entries"), QStringLiteral("activityId"), Variant(QStringLiteral("3")), 0, 0);
    g.AddOrderBy(QStringLiteral("entries"), QStringLiteral("dateTime"), true);
    g.AddLimit(10);
    g.AddField(QStringLiteral("entries"), QStringLiteral("dateTime"), QStringLiteral("entries.dateTime"), QString());
    g.AddField(QStringLiteral("activities"), QStringLiteral("name"), QStringLiteral("activities.name"), QString());
    auto joins = std::make_shared<JoinInfoList>();
    // Join type 0 gives INNER JOIN. The FROM line takes its tables from the join, and no AddTable
    // call is needed.
    joins->push_back(std::make_shared<JoinInfo>(term("entries", "activityId"), term("activities", "id"), 0));
    g.SetJoinArray(joins);
    EXPECT_EQ(g.SQL(), lines({"SELECT", "'entries'.'dateTime' AS 'entries.dateTime', ",
                              "'activities'.'name' AS 'activities.name'",
                              "FROM entries INNER JOIN activities ON entries.activityId = activities.id",
                              "WHERE 'entries'.'activityId' = '3'", "ORDER BY ", "entries.dateTime DESC", "LIMIT 10;"}));
    // Rendering again changes nothing: aliases were distinct, no LIKE term.
    EXPECT_EQ(g.SQL(), g.SQL());
}

TEST(Generator, StatementShapes)
{
    // The fill function receives a new generator, and the expected text is the whole statement,
    // including line ends and the closing semicolon.
    struct Case {
        const char *name;
        std::function<void(Generator &)> fill;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"empty", [](Generator &) {}, lines({"SELECT", "*", "FROM ;"})},
        {"one table", [](Generator &g) { g.AddTable(QStringLiteral("entries")); }, lines({"SELECT", "*", "FROM entries;"})},
        {"two tables, first spelling kept",
         [](Generator &g) {
             g.AddTable(QStringLiteral("entries"));
             g.AddTable(QStringLiteral("activities"));
             // Differs from the first table only in case, so it is not added again and the first
             // spelling stays.
             g.AddTable(QStringLiteral("Entries"));
         },
         lines({"SELECT", "*", "FROM entries, activities;"})},
        {"OR condition and first logic hidden",
         [](Generator &g) {
             g.AddTable(QStringLiteral("t"));
             // The last argument is the logic, where 1 means OR. Nothing precedes the first
             // condition, so its OR is not written and it gets no parentheses of its own.
             g.AddSimpleWhere(QStringLiteral("t"), QStringLiteral("a"), Variant(QStringLiteral("x")), 0, 1);
             // Operator 2 is written as >, and the integer 2 stays without quotes. From the second
             // condition on, each one is wrapped in parentheses.
             g.AddSimpleWhere(QStringLiteral("t"), QStringLiteral("b"), Variant(qint64(2)), 2, 1);
         },
         lines({"SELECT", "*", "FROM t", "WHERE 't'.'a' = 'x'", "OR ('t'.'b' > 2)"}) + QLatin1Char(';')},
        {"grouping before ordering",
         [](Generator &g) {
             g.AddTable(QStringLiteral("t"));
             // Grouping columns share one line and are quoted, while the ordering column below is
             // written bare as t.a.
             g.AddGroupBy(QStringLiteral("t"), QStringLiteral("a"));
             g.AddGroupBy(QStringLiteral("t"), QStringLiteral("b"));
             g.AddOrderBy(QStringLiteral("t"), QStringLiteral("a"), false);
         },
         lines({"SELECT", "*", "FROM t", "GROUP BY ", "'t'.'a', 't'.'b'", "ORDER BY ", "t.a;"})},
        {"limits: zero, negative, last wins",
         [](Generator &g) {
             g.AddTable(QStringLiteral("t"));
             g.AddLimit(5);
             // A negative limit counts as 0, and 0 means no LIMIT line. As the last call wins, the
             // earlier 5 is gone too.
             g.AddLimit(-3);
         },
         lines({"SELECT", "*", "FROM t;"})},
        {"last limit wins",
         [](Generator &g) {
             g.AddTable(QStringLiteral("t"));
             g.AddLimit(5);
             g.AddLimit(50);
         },
         lines({"SELECT", "*", "FROM t", "LIMIT 50;"})},
    };
    for (const auto &c : cases) {
        Generator g(sqlite());
        c.fill(g);
        EXPECT_EQ(g.SQL(), c.expected) << c.name;
    }
}

TEST(Generator, NoLimitWithoutAnSQLiteConnectionAndNothingForOtherStatements)
{
    // Without a connection the type stays 0, and the limit of 10 is left out because LIMIT is
    // written only for a known database type.
    Generator g(nullptr);
    EXPECT_EQ(g.DatabaseType, 0);
    g.AddTable(QStringLiteral("t"));
    g.AddLimit(10);
    EXPECT_EQ(g.SQL(), lines({"SELECT", "*", "FROM t;"}));
    // Only statement type 0 is rendered here; with 1 the result is an empty string, although a
    // table is set.
    g.StatementType = 1;
    EXPECT_EQ(g.SQL(), QString());
}

TEST(Generator, RepeatedFieldsAndTablesOfTheSelectList)
{
    Generator g(sqlite());
    g.AddField(QStringLiteral("entries"), QStringLiteral("a"), QStringLiteral("x"), QString());
    // Table, column and alias match the first entry except for case, so the call adds nothing.
    g.AddField(QStringLiteral("ENTRIES"), QStringLiteral("A"), QStringLiteral("X"), QString());
    EXPECT_EQ(g.FieldCount(), 1);
    // A different alias or a different function makes a new entry, even for the same column. These
    // two calls therefore raise the count from 1 to 3.
    g.AddField(QStringLiteral("entries"), QStringLiteral("a"), QStringLiteral("y"), QString());
    g.AddField(QStringLiteral("entries"), QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("sum"));
    EXPECT_EQ(g.FieldCount(), 3);
    g.AddField(QStringLiteral("activities"), QStringLiteral("n"), QStringLiteral("n"), QString());
    g.AddField(QStringLiteral("entries"), QStringLiteral("b"), QStringLiteral("b"), QString());
    // Tables are listed once, in the order in which the fields first mention them.
    EXPECT_EQ(g.GetTables(), QStringList({QStringLiteral("entries"), QStringLiteral("activities")}));
}

TEST(Generator, TableAliasesForRepeatedJoinsAreDeclared)
{
    Generator g(sqlite());
    g.AddField(QStringLiteral("entries"), QStringLiteral("x"), QStringLiteral("entries.x"), QString());
    g.AddField(QStringLiteral("activities"), QStringLiteral("id"), QStringLiteral("activities.id"), QString());
    g.AddField(QStringLiteral("activities"), QStringLiteral("name"), QStringLiteral("activities.name"), QString());
    auto joins = std::make_shared<JoinInfoList>();
    // The same table is joined three times, so the second and third need names of their own, or
    // the ON conditions could not tell them apart. The third is spelled differently to show that
    // case does not matter when repeats are found.
    joins->push_back(std::make_shared<JoinInfo>(term("entries", "a1"), term("activities", "id"), 1));
    joins->push_back(std::make_shared<JoinInfo>(term("entries", "a2"), term("activities", "id"), 1));
    joins->push_back(std::make_shared<JoinInfo>(term("entries", "a3"), term("Activities", "id"), 1));
    g.SetJoinArray(joins);
    // Rendered before the checks below, which read the aliases from the stored joins and fields.
    const QString sql = g.SQL();
    EXPECT_EQ((*joins)[1]->Field2->TableAlias, QStringLiteral("activities1"));
    // The alias is the join's own spelling plus a running number, hence the capital A here.
    EXPECT_EQ((*joins)[2]->Field2->TableAlias, QStringLiteral("Activities2"));
    // The selected column activities.id matches the joined column in the repeated joins and ends
    // up with the last alias. activities.name matches none of them, keeps an empty alias and so
    // refers to the first join.
    EXPECT_EQ(g.aroFields[1]->TableAlias, QStringLiteral("Activities2"));
    EXPECT_EQ(g.aroFields[2]->TableAlias, QString());
    EXPECT_TRUE(sql.contains(QStringLiteral("LEFT JOIN activities AS activities1 ON entries.a2 = activities1.id")))
        << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("'Activities2'.'id' AS 'activities.id'")));
}

TEST(Generator, DuplicateAliasPass)
{
    // Rendering rewrites the stored aliases, so the lists give their state after the first and
    // after the second call.
    struct Case {
        QStringList in;
        QStringList first;
        QStringList second;
    };
    // The results fit a pass that compares each alias with the later ones and appends 1 to those
    // that are equal. For x, x, x the first makes both others x1, then the second turns the third
    // into x11. For x1, x, x the last becomes x1 only after the first entry was compared, so that
    // match is found in the second rendering.
    const std::vector<Case> cases = {
        {{"x", "x", "x"}, {"x", "x1", "x11"}, {"x", "x1", "x11"}},
        {{"", "", ""}, {"", "1", "11"}, {"", "1", "11"}},
        {{"x1", "x", "x"}, {"x1", "x", "x1"}, {"x1", "x", "x11"}},
        {{"Name", "name"}, {"Name", "name1"}, {"Name", "name1"}},
    };
    for (const auto &c : cases) {
        Generator g(sqlite());
        // Numbers the columns so that the entries differ in more than their alias.
        int i = 0;
        for (const QString &alias : c.in)
            g.aroFields.push_back(std::make_shared<FieldInfo>(QStringLiteral("t"), QString::number(i++), alias, QString()));
        auto aliases = [&] {
            QStringList out;
            for (const auto &f : g.aroFields)
                out << f->FieldAlias;
            return out;
        };
        // Called for its effect on the aliases; the text itself is not used.
        g.SQL();
        EXPECT_EQ(aliases(), c.first) << c.in.join(',').toStdString();
        g.SQL();
        EXPECT_EQ(aliases(), c.second) << c.in.join(',').toStdString();
    }
}

TEST(FieldTerm, NamesEntriesAndConditions)
{
    FieldInfo f(QStringLiteral("t"), QStringLiteral("c"), QString(), QString());
    EXPECT_EQ(f.FullName(), QStringLiteral("'t'.'c'"));
    // An empty table name is still quoted as '' while encasement is set. Once it is cleared, the
    // name and its dot both disappear.
    FieldInfo noTable(QString(), QStringLiteral("c"), QString(), QString());
    EXPECT_EQ(noTable.FullName(), QStringLiteral("''.'c'"));
    noTable.EngineFieldEncasement.clear();
    EXPECT_EQ(noTable.FullName(), QStringLiteral("c"));
    f.EngineFieldEncasement.clear();
    EXPECT_EQ(f.FullName(), QStringLiteral("t.c"));

    // The quote inside the alias is doubled, so a'b becomes 'a''b' and the literal does not end
    // early.
    EXPECT_EQ(FieldInfo(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("a'b"), QString()).SQLFields("'"),
              QStringLiteral("'t'.'c' AS 'a''b'"));
    EXPECT_EQ(FieldInfo(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("sum")).SQLFields("'"),
              QStringLiteral("sum('t'.'c') AS 's'"));
    EXPECT_EQ(FieldInfo(QStringLiteral("t"), QStringLiteral("c"), QString(), QStringLiteral("max")).SQLFields("'"),
              QStringLiteral("max('t'.'c')"));

    struct Case {
        eClauseOp op;
        Variant value;
        QString expected;
    };
    // Operator 1 searches inside a text but compares a number with =. Operators 7, 8 and 11 use
    // LIKE patterns, the first and last of them for numbers too. Operators 9 and 10 test for NULL
    // and ignore the value. With =, the type of the value decides about quotes: the text "42" gets
    // them, the number 42 does not, and true becomes 1.
    const std::vector<Case> cases = {
        {0, Variant(QStringLiteral("x")), QStringLiteral("'t'.'c' = 'x'")},
        {1, Variant(QStringLiteral("ab")), QStringLiteral("'t'.'c' LIKE '%ab%'")},
        {1, Variant(5), QStringLiteral("'t'.'c' = 5")},
        {7, Variant(12), QStringLiteral("'t'.'c' LIKE '12%'")},
        {8, Variant(QStringLiteral("z")), QStringLiteral("'t'.'c' LIKE '%z'")},
        {9, Variant(QStringLiteral("z")), QStringLiteral("'t'.'c' IS NULL")},
        {10, Variant(0), QStringLiteral("'t'.'c' IS NOT NULL")},
        {11, Variant(QStringLiteral("2026-11-30")), QStringLiteral("'t'.'c' NOT LIKE '2026-11-30%'")},
        {11, Variant(7), QStringLiteral("'t'.'c' NOT LIKE '7%'")},
        // A code outside the table writes no operator.
        {12, Variant(QStringLiteral("v")), QStringLiteral("'t'.'c'  'v'")},
        {0, Variant(QStringLiteral("42")), QStringLiteral("'t'.'c' = '42'")},
        {0, Variant(42), QStringLiteral("'t'.'c' = 42")},
        {0, Variant(2.5), QStringLiteral("'t'.'c' = 2.5")},
        {0, Variant(4.0), QStringLiteral("'t'.'c' = 4")},
        {0, Variant(true), QStringLiteral("'t'.'c' = 1")},
        {0, Variant(false), QStringLiteral("'t'.'c' = 0")},
        {0, Variant(QStringLiteral("it's")), QStringLiteral("'t'.'c' = 'it''s'")},
        // A double quote stays one: doubling it would compare with another text.
        {0, Variant(QStringLiteral("a\"b")), QStringLiteral("'t'.'c' = 'a\"b'")},
        {0, Variant(Date(2026, 3, 4, 5, 6, 7)), QStringLiteral("'t'.'c' = '2026-03-04 05:06:07'")},
    };
    for (const auto &c : cases) {
        // A new term for each row, because MakeWhere can change the value it is given.
        FieldInfo w(QStringLiteral("t"), QStringLiteral("c"), QString(), QString());
        w.Clause = c.op;
        w.Value = c.value;
        EXPECT_EQ(w.MakeWhere(false), c.expected) << c.expected.toStdString();
    }
    FieldInfo p(QStringLiteral("t"), QStringLiteral("c"), QString(), QString());
    p.Value = Variant(QStringLiteral("x"));
    EXPECT_EQ(p.MakeWhere(true), QStringLiteral("( 't'.'c' = 'x' )"));
    FieldInfo mysql(QStringLiteral("t"), QStringLiteral("c"), QString(), QString());
    // Type 2 escapes with backslashes instead of doubling: the quote becomes \' and the single
    // backslash becomes two.
    mysql.DatabaseType = 2;
    mysql.Value = Variant(QStringLiteral("a'b\\c"));
    EXPECT_EQ(mysql.MakeWhere(false), QStringLiteral("'t'.'c' = 'a\\'b\\\\c'"));
    // A value that was never set throws, even for 9 and 10, which do not write it. This is why the
    // rows for IS NULL and IS NOT NULL above carry a placeholder value.
    for (eClauseOp op : {0, 9, 10}) {
        FieldInfo nil(QStringLiteral("t"), QStringLiteral("c"), QString(), QString());
        nil.Clause = op;
        EXPECT_THROW(nil.MakeWhere(false), cInvalidValueException);
    }
    FieldInfo like(QStringLiteral("t"), QStringLiteral("c"), QString(), QString());
    like.Clause = 1;
    like.Value = Variant(QStringLiteral("ab"));
    // The first call stores the wildcards in the value, so the second adds another pair: ab
    // becomes %ab% and then %%ab%%. A LIKE term should be rendered only once.
    like.MakeWhere(false);
    EXPECT_EQ(like.MakeWhere(false), QStringLiteral("'t'.'c' LIKE '%%ab%%'"));
}

TEST(FieldTerm, CompareIgnoresCaseAndConditionParts)
{
    FieldInfo a(QStringLiteral("t"), QStringLiteral("Col"), QStringLiteral("x"), QString());
    FieldInfo b(QStringLiteral("T"), QStringLiteral("col"), QStringLiteral("X"), QString());
    // The value belongs to the condition and not to the selected column, so it must not affect the
    // comparison.
    b.Value = Variant(3);
    EXPECT_EQ(a.Operator_Compare(&b), 0);
    FieldInfo c(QStringLiteral("t"), QStringLiteral("Col"), QStringLiteral("x"), QStringLiteral("sum"));
    EXPECT_EQ(a.Operator_Compare(&c), -1);
    // A null argument counts as different and is not dereferenced.
    EXPECT_EQ(a.Operator_Compare(nullptr), -1);
}

TEST(JoinTerm, JoinsOrderingTablesAndLimits)
{
    JoinInfo j(term("a", "x"), term("b", "y"), 1);
    j.DatabaseType = 3;
    EXPECT_EQ(j.MakeJoin(true), QStringLiteral("a LEFT JOIN b ON 'a'.'x' = 'b'.'y'"));
    // Without a database type the join clears the encasement of both its fields, so the columns
    // come out bare. The change remains in the terms after the call, as the two checks below show.
    JoinInfo k(term("a", "x"), term("b", "y"), 1);
    EXPECT_EQ(k.MakeJoin(true), QStringLiteral("a LEFT JOIN b ON a.x = b.y"));
    EXPECT_TRUE(k.Field1->EngineFieldEncasement.isEmpty());
    EXPECT_TRUE(k.Field2->EngineFieldEncasement.isEmpty());
    JoinInfo later(term("a", "x"), term("b", "y"), 0);
    // With false the left table is left out, which is the form for a join that follows another in
    // the same FROM line.
    EXPECT_EQ(later.MakeJoin(false), QStringLiteral("INNER JOIN b ON a.x = b.y"));
    // An unknown join type writes no keyword, which leaves two spaces between the tables.
    JoinInfo odd(term("a", "x"), term("b", "y"), 7);
    EXPECT_EQ(odd.MakeJoin(true), QStringLiteral("a  b ON a.x = b.y"));

    OrderBy o(term("t", "c"), true);
    EXPECT_EQ(o.GetOrderBy(), QStringLiteral("t.c DESC"));
    OrderBy o3(term("t", "c"), true);
    o3.DatabaseType = 3;
    EXPECT_EQ(o3.GetOrderBy(), QStringLiteral("'t'.'c' DESC"));

    TableInfo t(QStringLiteral("t"));
    EXPECT_EQ(t.GetTableName(), QStringLiteral("t"));
    t.DatabaseType = 3;
    EXPECT_EQ(t.GetTableName(), QStringLiteral("'t'"));

    // Limit and offset are clamped to 0 separately; a negative value in one leaves the other as it
    // was.
    LimitOffset l1(-5, 3);
    EXPECT_EQ(l1.Limit, 0);
    EXPECT_EQ(l1.Offset, 3);
    LimitOffset l2(10, -1);
    EXPECT_EQ(l2.Limit, 10);
    EXPECT_EQ(l2.Offset, 0);
}

TEST(SQLIdentifier, BareOnlyWhatSQLiteReadsAsAPlainName)
{
    struct Case {
        const char *in;
        const char *out;
    };
    // A name stays bare if it starts with a letter or underscore, continues with letters, digits
    // or underscores and is no keyword in any case. Otherwise it is put in double quotes and inner
    // ones are doubled: a"b becomes "a""b". An empty name stays empty, without quotes.
    const Case cases[] = {
        {"entries", "entries"},
        {"_x9", "_x9"},
        {"select", "\"select\""},
        {"Order", "\"Order\""},
        {"9lives", "\"9lives\""},
        {"my table", "\"my table\""},
        {"entries; DROP TABLE entries", "\"entries; DROP TABLE entries\""},
        {"a\"b", "\"a\"\"b\""},
        {"(SELECT 1)", "\"(SELECT 1)\""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SQLIdentifier(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Names from report files reach the FROM, JOIN and ORDER BY text only
    // through it.
    JoinInfo j(term("entries; DROP TABLE entries", "x"), term("order", ") OR (1=1"), 1);
    // Each odd name stays a single quoted identifier, including the column with its parentheses,
    // while the plain x needs no quotes.
    EXPECT_EQ(j.MakeJoin(true),
              QStringLiteral("\"entries; DROP TABLE entries\" LEFT JOIN \"order\" ON \"entries; DROP TABLE entries\".x = "
                             "\"order\".\") OR (1=1\""));
}

TEST(Generator, GroupingIsWrittenWhenItNests)
{
    // Each pair gives the extra opening and closing parentheses of one condition. The columns are
    // named a to d, so at most four pairs fit.
    auto build = [](std::vector<std::pair<qint64, qint64>> groups) {
        Generator g(sqlite());
        g.AddTable(QStringLiteral("t"));
        const char *names[] = {"a", "b", "c", "d"};
        for (size_t i = 0; i < groups.size(); ++i) {
            // The third condition is joined with OR, the others with AND, so where the parentheses
            // stand changes the meaning. The returned term is the stored one, and counts set on it
            // afterwards still reach the statement.
            auto w = g.AddSimpleWhere(QStringLiteral("t"), QString::fromLatin1(names[i]), Variant(qint64(i)), 0,
                                      i == 2 ? 1 : 0);
            w->Leading = groups[i].first;
            w->Trailing = groups[i].second;
        }
        return g.SQL();
    };
    // The group opens before b and closes after c, which gives a AND (b OR c). The extra
    // parentheses come on top of the pair around each later condition.
    EXPECT_EQ(build({{0, 0}, {1, 0}, {0, 1}}),
              lines({"SELECT", "*", "FROM t", "WHERE 't'.'a' = 0", "AND (('t'.'b' = 1)", "OR ('t'.'c' = 2))"}) +
                  QLatin1Char(';'));
    // Here the group spans the first two conditions and gives (a AND b) OR c.
    EXPECT_EQ(build({{1, 0}, {0, 1}, {0, 0}}),
              lines({"SELECT", "*", "FROM t", "WHERE ('t'.'a' = 0", "AND ('t'.'b' = 1))", "OR ('t'.'c' = 2)"}) +
                  QLatin1Char(';'));
    // Counts that do not pair up are left out altogether.
    const QString flat = lines({"SELECT", "*", "FROM t", "WHERE 't'.'a' = 0", "AND ('t'.'b' = 1)", "OR ('t'.'c' = 2)"}) +
                         QLatin1Char(';');
    // The totals agree, but the group would close after a, before it is opened at b.
    EXPECT_EQ(build({{0, 1}, {1, 0}, {0, 0}}), flat);
    // Opened once and never closed.
    EXPECT_EQ(build({{1, 0}, {0, 0}, {0, 0}}), flat);
    // Negative counts are not taken as parentheses.
    EXPECT_EQ(build({{-2, 0}, {0, 0}, {0, -1}}), flat);
    // These counts do pair up, so it is their size that has them left out.
    EXPECT_EQ(build({{5000, 0}, {0, 0}, {0, 5000}}), flat);
}

}  // namespace
