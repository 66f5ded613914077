/*
 * Checks the WHERE terms that a QueryCondition writes, first as text and then by running them. One
 * condition has two forms: ConditionString with the value written in, and PreparedString with a
 * question mark whose value comes from PreparedValue. Tables of cases compare the forms as text,
 * and the fixture test runs both against a real database file and expects equal row counts. The
 * last test covers CheckGrouping, which refuses a list of conditions whose parentheses nest too
 * deep or are too many.
 */
#include "ReportDataFixture.h"

#include "platform/Date.h"
#include "platform/RecordSet.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLitePreparedStatement.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"

#include <gtest/gtest.h>

using namespace DID_UdadezodEro;

namespace {

// Fields not named here, such as bIsRuntime and Tag, keep their defaults; the run-time cases set
// those two afterwards.
QueryCondition condition(const QString &field, const QString &type, const QString &op, const QString &value,
                         qint64 leading = 0, qint64 trailing = 0)
{
    QueryCondition c;
    c.Field = field;
    c.Type = type;
    c.Operator = op;
    c.Value = value;
    c.Leading = leading;
    c.Trailing = trailing;
    return c;
}

// Empty literal and prepared texts mean that the condition writes no term. The bound value can be
// filled all the same, as for a Blob compared with 1, so it does not tell whether there is a term.
struct TextCase {
    const char *type;
    const char *op;
    const char *value;
    const char *literal;   // ConditionString()
    const char *prepared;  // PreparedString()
    const char *bound;     // PreparedValue()
};

// Operator x field-type group, on the field orders.placed.
const TextCase kTextCases[] = {
    // quoted group
    {"SQLite|String", "=", "Ann", "orders.placed = 'Ann'", "orders.placed = ?", "Ann"},
    {"SQLite|Timestamp", ">=", "2026-01-02 00:00:00", "orders.placed >= '2026-01-02 00:00:00'", "orders.placed >= ?",
     "2026-01-02 00:00:00"},
    {"SQLite|Text", "<>", "a", "orders.placed <> 'a'", "orders.placed <> ?", "a"},
    {"SQLite|Boolean", "=", "True", "orders.placed = 'True'", "orders.placed = ?", "True"},
    {"SQLite|Byte", "<", "7", "orders.placed < '7'", "orders.placed < ?", "7"},
    {"SQLite|unknown", "<=", "z", "orders.placed <= 'z'", "orders.placed <= ?", "z"},
    // a quote in the value is doubled, so the literal stays one value
    {"SQLite|String", "=", "O'Brien", "orders.placed = 'O''Brien'", "orders.placed = ?", "O'Brien"},
    {"MySQL|String", "=", "a\\", "orders.placed = 'a\\\\'", "orders.placed = ?", "a\\"},
    // numeric group
    {"SQLite|Integer", "<>", "5", "orders.placed <> 5", "orders.placed <> ?", "5"},
    {"SQLite|Double", ">", "-1.5e3", "orders.placed > -1.5e3", "orders.placed > ?", "-1.5e3"},
    {"SQLite|int64", "=", "12", "orders.placed = 12", "orders.placed = ?", "12"},
    // not a number: written as text rather than as SQL
    {"SQLite|Int32", "=", "1 OR 1=1", "orders.placed = '1 OR 1=1'", "orders.placed = ?", "1 OR 1=1"},
    {"SQLite|Integer", "=", "&hFF", "orders.placed = '&hFF'", "orders.placed = ?", "&hFF"},
    // other group: parentheses only
    {"SQLite|Blob", "=", "1", "", "", "1"},
    {"SQLite|Binary", "=", "1", "", "", "1"},
    {"SQLite|MacPICT", "<", "1", "", "", "1"},
    {"SQLite|Null", "=", "1", "", "", "1"},
    {"SQLite", "=", "1", "", "", "1"},
    {"", "=", "1", "", "", "1"},
    // the pattern, null and In operators do not depend on the type
    {"SQLite|Integer", "Starts With", "Jo", "orders.placed Like 'Jo%'", "orders.placed Like ?", "Jo%"},
    {"SQLite|Blob", "contains", "o'b", "orders.placed Like '%o''b%'", "orders.placed Like ?", "%o'b%"},
    {"", "Ends With", "son", "orders.placed Like '%son'", "orders.placed Like ?", "%son"},
    {"SQLite|String", "Like", "A_%", "orders.placed Like 'A_%'", "orders.placed Like ?", "A_%"},
    {"SQLite|Blob", "Is Null", "ignored", "orders.placed Is Null", "orders.placed Is Null", ""},
    {"", "is not null", "", "orders.placed is not null", "orders.placed is not null", ""},
    {"SQLite|Blob", "In", "(1, 2)", "orders.placed In (1, 2)", "orders.placed In (?)", "(1, 2)"},
    {"SQLite|String", "in", "('a', 'b''c')", "orders.placed in ('a', 'b''c')", "orders.placed in (?)",
     "('a', 'b''c')"},
    // an In value that is not a list of literals becomes one text
    {"SQLite|Integer", "In", "(1) OR (1=1", "orders.placed In ('(1) OR (1=1')", "orders.placed In (?)",
     "(1) OR (1=1"},
    {"SQLite|Integer", "In", "(select id from customers)", "orders.placed In ('(select id from customers)')",
     "orders.placed In (?)", "(select id from customers)"},
    // ODBC's date escape only for FileMaker dates
    {"odbc|Date|FileMaker", "=", "2026-01-01", "orders.placed ={D '2026-01-01'}", "orders.placed = ?", "2026-01-01"},
    {"ODBC|Date|Other", "=", "2026-01-01", "orders.placed = '2026-01-01'", "orders.placed = ?", "2026-01-01"},
    {"sqlite|Date|FileMaker", "=", "2026-01-01", "orders.placed = '2026-01-01'", "orders.placed = ?", "2026-01-01"},
    // an operator the filter does not know writes no term
    {"SQLite|String", "OR 1=1 --", "x", "", "", "x"},
    {"SQLite|Integer", "; DELETE FROM orders", "1", "", "", "1"},
};

// The part of the type after the first bar picks the group, whatever its letter case: Integer
// writes 5 bare, String writes 'Ann' in quotes, and Blob writes nothing for a comparison. A
// numeric type does not suffice for bare output, as the value must be a plain number too: 1 OR 1=1
// and &hFF are quoted even for integers.
TEST(ConditionText, OperatorByFieldTypeGroup)
{
    for (const TextCase &c : kTextCases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.op + " / " + c.value);
        const QueryCondition q = condition("orders.placed", c.type, c.op, c.value);
        // The escaping follows the database named first in the type. For MySQL a backslash is
        // doubled, since a single one would escape the closing quote and let the literal run on.
        EXPECT_EQ(q.ConditionString(), QString::fromUtf8(c.literal));
        // Operators keep the letter case they were given, so is not null stays in small letters,
        // while Starts With, Contains and Ends With all turn into Like.
        EXPECT_EQ(q.PreparedString(), QString::fromUtf8(c.prepared));
        // The question mark stands for the whole pattern, so the percent signs belong to the bound
        // value: Contains with o'b binds %o'b%. The quote stays single here, because doubling is
        // needed just inside a literal. The null tests drop their value and bind empty text.
        EXPECT_EQ(q.PreparedValue(), QString::fromUtf8(c.bound));
    }
}

TEST(ConditionText, ParenthesesMarkersNamesAndAnswers)
{
    // The counts are written as given, without balancing them, because a group may open in one
    // condition and close in a later one: 2 and 1 give ((t.a = 'v'). Negative counts write
    // nothing.
    struct {
        qint64 leading, trailing;
        const char *op;
        const char *literal;
        const char *prepared;
    } grouping[] = {
        {2, 1, "=", "((t.a = 'v')", "((t.a = ?)"},
        {0, 3, "Is Null", "t.a Is Null)))", "t.a Is Null)))"},
        {-2, 0, "=", "t.a = 'v'", "t.a = ?"},
        {1, -1, "Is Not Null", "(t.a Is Not Null", "(t.a Is Not Null"},
        {1, 1, "=", "(t.a = 'v')", "(t.a = ?)"},
    };
    for (const auto &g : grouping) {
        SCOPED_TRACE(g.literal);
        const QueryCondition q = condition("t.a", "SQLite|String", g.op, "v", g.leading, g.trailing);
        EXPECT_EQ(q.ConditionString(), QString::fromUtf8(g.literal));
        EXPECT_EQ(q.PreparedString(), QString::fromUtf8(g.prepared));
    }
    // A count set in memory beyond what a file may hold is written at that bound.
    const QueryCondition huge = condition("t.a", "SQLite|String", "=", "v", 1'000'000'000, 0);
    // Compares lengths: MaxGrouping opening parentheses plus the nine characters of the term, in
    // place of the billion asked for.
    EXPECT_EQ(huge.ConditionString().size(), QueryCondition::MaxGrouping + QStringLiteral("t.a = 'v'").size());

    // The window's marker in place of the value: quoted for a quoted field,
    // bare for a numeric one; an empty argument shows Value.
    EXPECT_EQ(condition("t.a", "SQLite|String", "=", "?").ConditionString(QStringLiteral("^1")),
              QStringLiteral("t.a = '^1'"));
    EXPECT_EQ(condition("t.a", "SQLite|Integer", ">", "?").ConditionString(QStringLiteral("^1")),
              QStringLiteral("t.a > ^1"));
    // The marker goes in bare, without parentheses or quotes, although any other value that is not
    // a list would be wrapped as one quoted text.
    EXPECT_EQ(condition("t.a", "SQLite|Integer", "In", "?").ConditionString(QStringLiteral("^1")),
              QStringLiteral("t.a In ^1"));
    EXPECT_EQ(condition("t.a", "SQLite|Integer", ">", "4").ConditionString(QString()), QStringLiteral("t.a > 4"));
    // A non-empty argument wins over the stored Value, so 9 is written and 4 is ignored.
    EXPECT_EQ(condition("t.a", "SQLite|Integer", ">", "4").ConditionString(QStringLiteral("9")),
              QStringLiteral("t.a > 9"));

    // Names go through the identifier writer: plain ones stay bare.
    EXPECT_EQ(condition("t.a) OR (1=1", "SQLite|String", "=", "v").ConditionString(),
              QStringLiteral("t.\"a) OR (1=1\" = 'v'"));
    // Both parts are SQL keywords and are quoted separately, with the dot left outside; quoting
    // the whole would name a single column with a dot in it.
    EXPECT_EQ(condition("order.group", "SQLite|Integer", "=", "1").PreparedString(),
              QStringLiteral("\"order\".\"group\" = ?"));
    EXPECT_EQ(condition("solo", "SQLite|Integer", "=", "1").ConditionString(), QStringLiteral("solo = 1"));

    // A run-time condition binds its answer, never its "?".
    struct {
        // The answer becomes text by the Variant rules, so true binds as True and a date in its
        // full form with the time. A missing answer binds as empty text.
        Variant tag;
        const char *op;
        const char *bound;
    } answers[] = {
        {Variant(qint64(42)), "=", "42"},     {Variant(), "=", ""},
        {Variant(true), "=", "True"},         {Variant(2.5), "Contains", "%2.5%"},
        {Variant(QStringLiteral("Jo")), "Starts With", "Jo%"},
        {Variant(Date(2026, 3, 4, 5, 6, 7)), ">", "2026-03-04 05:06:07"},
        {Variant(qint64(1)), "Is Null", ""},
    };
    for (const auto &a : answers) {
        SCOPED_TRACE(a.bound);
        QueryCondition q = condition("t.a", "SQLite|String", a.op, "?");
        // This flag makes PreparedValue read Tag in place of Value; Value holds a question mark
        // here, so mixing the two up would show in the result.
        q.bIsRuntime = true;
        q.Tag = a.tag;
        EXPECT_EQ(q.PreparedValue(), QString::fromUtf8(a.bound));
    }
}

// Both forms, run against the real file, select the same rows: the literal
// form means exactly what the bound value means, whatever the value holds,
// and nothing in the file changes.
class ConditionTextOnFile : public ReportDataFixture {};

TEST_F(ConditionTextOnFile, LiteralAndBoundFormsSelectTheSameRows)
{
    // Taken before the database is opened, so that changes made merely by connecting would count
    // as well.
    const QByteArray before = fileChecksum();
    SQLiteDatabase db;
    db.SetDatabaseFile(path);
    ASSERT_TRUE(db.Connect());

    struct {
        const char *field;
        const char *type;
        const char *op;
        const char *value;
        // Expected rows out of the three activities in the file. Comparing the two forms with each
        // other would not notice both being wrong in the same way.
        int rows;
    } cases[] = {
        {"activities.name", "SQLite|String", "=", "x' OR '1'='1", 1},
        {"activities.name", "SQLite|String", "=", "Code", 1},
        {"activities.name", "SQLite|String", "<>", "Code", 2},
        {"activities.name", "SQLite|String", "Contains", "' OR 1=1 --", 0},
        {"activities.name", "SQLite|String", "Starts With", "x'", 1},
        {"activities.name", "SQLite|String", "Ends With", "a'il", 0},
        {"activities.id", "SQLite|Integer", ">", "1", 2},
        {"activities.id", "SQLite|Integer", "=", "0 OR 1=1", 0},
        {"activities.id", "SQLite|Integer", ">", "2) OR (1=1", 0},
        {"activities.name", "SQLite|String", "Is Not Null", "'; DROP TABLE activities; --", 3},
        {"activities.name", "MySQL|String", "=", "Code\\", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.value);
        // One parenthesis on each side, so a value that managed to close the group early would
        // cause a syntax error or a different count.
        const QueryCondition q = condition(c.field, c.type, c.op, c.value, 1, 1);
        const QString base = QStringLiteral("SELECT count(*) AS n FROM activities WHERE ");

        const RecordSetRef literal = db.SQLSelect(base + q.ConditionString());
        ASSERT_FALSE(db.Error()) << db.ErrorMessage().toStdString() << " in " << q.ConditionString().toStdString();
        ASSERT_TRUE(literal);
        const qint64 literalRows = literal->IdxField(1).Int64Value();

        QList<Variant> values;
        // The null test has no placeholder and therefore runs with an empty list of values.
        if (q.PreparedString().contains(QLatin1Char('?')))
            values << Variant(q.PreparedValue());
        const RecordSetRef bound = db.SQLSelect(base + q.PreparedString(), values);
        ASSERT_FALSE(db.Error()) << db.ErrorMessage().toStdString();
        ASSERT_TRUE(bound);
        EXPECT_EQ(literalRows, bound->IdxField(1).Int64Value());
        // With id greater than the text 2) OR (1=1 the count is 0, since SQLite sorts numbers
        // before text that does not look like a number. Had the text been run as SQL, all three
        // rows would match.
        EXPECT_EQ(literalRows, c.rows);
    }

    // In lists: literals stay a list; anything else is one text value.
    struct {
        const char *value;
        int rows;
    } lists[] = {{"(1, 3)", 2}, {"('Code', 'Mail')", 0}, {"(1) OR (1=1", 0}, {"(1) UNION SELECT 1", 0}};
    // The list (1, 3) finds two ids. The two names stay a list, but no integer id equals a name.
    // The last two rows would find ids if their text ran as SQL, and as one quoted text they find
    // none.
    for (const auto &l : lists) {
        SCOPED_TRACE(l.value);
        const QString text = condition("activities.id", "SQLite|Integer", "In", l.value).ConditionString();
        const RecordSetRef rows = db.SQLSelect(QStringLiteral("SELECT count(*) FROM activities WHERE ") + text);
        ASSERT_FALSE(db.Error()) << db.ErrorMessage().toStdString() << " in " << text.toStdString();
        EXPECT_EQ(rows->IdxField(1).Int64Value(), l.rows);
    }
    // Closed before the checksum is taken, so anything written on closing is included.
    db.Close();
    EXPECT_EQ(fileChecksum(), before);
}

}  // namespace

TEST(ConditionGroupingTest, AFileMayNotNestTheConditionsWithoutBound)
{
    struct Case {
        const char *name;
        std::vector<std::pair<qint64, qint64>> groups;  // leading, trailing per condition
        const char *refusal;                            // empty: allowed
    };
    std::vector<std::pair<qint64, qint64>> hostile(100, {1000, 1000});
    std::vector<std::pair<qint64, qint64>> stairs;  // one deeper per condition, all closed at the end
    // Each of the 101 conditions opens one group and the last closes them all, so the depth
    // reaches 101 although no condition opens more than one. The depth therefore has to be carried
    // from condition to condition.
    for (int i = 0; i < 101; ++i)
        stairs.emplace_back(1, i == 100 ? 101 : 0);
    // Depth stays at 1 here, but 1001 groups in all pass the second bound of 1000.
    std::vector<std::pair<qint64, qint64>> manyShallow(1001, {1, 1});
    // Exactly 100 deep is allowed and 101 is not, even when the same condition closes them again,
    // so depth counts before the closing ones are taken off. The row of a hundred conditions
    // breaks both bounds and must be refused for its depth. Surplus closing parentheses are no
    // reason to refuse.
    const Case cases[] = {
        {"none", {{0, 0}, {0, 0}}, ""},
        {"a user's groups", {{2, 0}, {0, 1}, {1, 0}, {0, 2}}, ""},
        {"a hundred deep", {{100, 0}, {0, 100}}, ""},
        {"one condition too deep", {{101, 101}}, "nest more than 100 deep"},
        {"deeper step by step", stairs, "nest more than 100 deep"},
        {"a hundred conditions of a thousand", hostile, "nest more than 100 deep"},
        {"too many groups in all", manyShallow, "open more than 1000 groups"},
        {"more closed than opened", {{0, 50}, {100, 100}}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryConditionList list;
        for (const auto &[leading, trailing] : c.groups)
            list.push_back(std::make_shared<QueryCondition>(condition("t.a", "SQLite|String", "=", "v", leading, trailing)));
        if (QString::fromLatin1(c.refusal).isEmpty()) {
            EXPECT_NO_THROW(QueryCondition::CheckGrouping(list));
            continue;
        }
        // The message has to be read to tell which bound was hit, so the exception is caught by
        // hand.
        try {
            QueryCondition::CheckGrouping(list);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "not refused";
        } catch (const IllegalCastException &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.refusal))) << e.Message().toStdString();
        }
    }
}
