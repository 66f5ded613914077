/*
 * Checks the records behind a report's query: foreign keys, the relations and joins found through
 * them, and the filter conditions. Keys are made by hand and put in a list, a graph built from the
 * same keys is set on that list, and a relation then searches the graph and turns the path into
 * join steps. Records are also written as JSON and read back, with the text compared exactly, so
 * member names and their order count. Rows are given in memory, without a database file.
 */
#include "platform/RecordSet.h"
#include "platform/RuntimeException.h"
#include "reports/data/DEZ_PathKit/PathGraph.h"
#include "reports/data/DID_UdadezodEro/ForeignKey.h"
#include "reports/data/DID_UdadezodEro/ForeignKeyList.h"
#include "reports/data/DID_UdadezodEro/Join.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"
#include "reports/data/DID_UdadezodEro/Relations.h"

#include <gtest/gtest.h>

using namespace DID_UdadezodEro;

namespace {

// Takes the columns as well, because the join texts and the JSON compared below are made from
// them.
ForeignKeyRef key(const QString &table, const QString &column, const QString &foreignTable, const QString &foreignColumn)
{
    auto k = std::make_shared<ForeignKey>();
    k->Table = table;
    k->Column = column;
    k->ForeignTable = foreignTable;
    k->ForeignColumn = foreignColumn;
    k->CreateName();
    return k;
}

// Puts the whole key in one string, so a single comparison covers it. The last part is "M" for a
// manual entry and "-" otherwise.
QString fields(const ForeignKey &k)
{
    return QStringList({k.Table, k.Column, k.ForeignTable, k.ForeignColumn, k.Name, k.ManualEntry ? "M" : "-"}).join('|');
}

TEST(ForeignKeyRecord, Constructors)
{
    // The text is split at " -> " and each side at its dots. Surplus parts do not reach the fields
    // but stay in the name, where every arrow becomes " = ": "a.b.x -> c.d" has column b and the
    // name "a.b.x = c.d".
    EXPECT_EQ(fields(ForeignKey(QStringLiteral("a.b -> c.d"), true)), QStringLiteral("a|b|c|d|a.b = c.d|-"));
    EXPECT_EQ(fields(ForeignKey(QStringLiteral("a.b.x -> c.d"), false)), QStringLiteral("a|b|c|d|a.b.x = c.d|-"));
    EXPECT_EQ(fields(ForeignKey(QStringLiteral("a.b -> c.d -> e.f"), false)),
              QStringLiteral("a|b|c|d|a.b = c.d = e.f|-"));
    // The spaces round the arrow are part of the separator. Without them, or without a dot on one
    // side, there are too few parts and the constructor throws rather than leaving a half-filled
    // key.
    EXPECT_THROW(ForeignKey(QStringLiteral("a.b->c.d"), false), OutOfBoundsException);
    EXPECT_THROW(ForeignKey(QStringLiteral("ab -> c.d"), false), OutOfBoundsException);
    ForeignKey empty;
    empty.CreateName();
    EXPECT_EQ(empty.Name, QStringLiteral(". = ."));

    RecordSet row({"table_name", "column_name", "foreign_table_name", "foreign_column_name"},
                  {{DatabaseField("table_name", "t"), DatabaseField("column_name", "c"),
                    DatabaseField("foreign_table_name", "ft"), DatabaseField("foreign_column_name", "fc")}});
    // A key read from a database row builds its name itself and does not count as a manual entry.
    EXPECT_EQ(fields(ForeignKey(row)), QStringLiteral("t|c|ft|fc|t.c = ft.fc|-"));

    auto built = key("entries", "activityId", "activities", "id");
    built->ManualEntry = true;
    EXPECT_EQ(built->ToJSON()->ToString(),
              QStringLiteral(R"({"ManualEntry":true,"Column":"activityId","ForeignColumn":"id","ForeignTable":"activities","name":"entries.activityId = activities.id","Table":"entries"})"));
    EXPECT_EQ(fields(ForeignKey(built->ToJSON())), fields(*built));
    EXPECT_EQ(fields(*built->Clone()), fields(*built));
    // Members that are absent leave their fields empty. The name is taken from the JSON and not
    // rebuilt, so it stays empty although table and column are known.
    EXPECT_EQ(fields(ForeignKey(JSONItem::Parse(QStringLiteral(R"({"Table": "t", "Column": "c"})")))),
              QStringLiteral("t|c||||-"));
}

TEST(Relation, TheBuiltInKeyBothWays)
{
    auto keys = std::make_shared<ForeignKeyList>();
    keys->Items = {key("entries", "activityId", "activities", "id")};
    QStringList warnings;
    // The list and the graph must hold the same keys: the graph gives the order of the tables, and
    // the key between two neighbours supplies the columns of the step.
    keys->SetGraph(std::make_shared<DEZ_PathKit::PathGraph>(
        DEZ_PathKit::PathGraph::Build({"entries", "activities"}, keys->Items, &warnings)));
    EXPECT_TRUE(warnings.isEmpty());

    Relations forward(keys);
    ASSERT_TRUE(forward.LazyLoadRelation(QStringLiteral("entries"), QStringLiteral("activities")));
    ASSERT_EQ(forward.GetJoins().size(), 1u);
    const auto &step = *forward.GetJoins()[0];
    // A step's Table is the table being reached and ForeignTable the one it is reached from,
    // whichever of them holds the key. Type 1 marks a step that starts at the table holding the
    // key, here entries with its activityId.
    EXPECT_EQ(step.ToJSON()->ToString(),
              QStringLiteral(R"({"Column":"id","ForeignColumn":"activityId","ForeignTable":"entries","Table":"activities","Type":1})"));
    auto info = step.GetJoinInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->MakeJoin(true), QStringLiteral("entries LEFT JOIN activities ON entries.activityId = activities.id"));
    EXPECT_EQ(step.GetTable(), QStringLiteral("entries"));
    EXPECT_EQ(step.GetJoin(), QStringLiteral("entries On activities"));

    Relations back(keys);
    // The same key walked from the other end gives Type 2. The starting table is found although it
    // is asked for in capitals.
    ASSERT_TRUE(back.LazyLoadRelation(QStringLiteral("ACTIVITIES"), QStringLiteral("entries")));
    const auto &other = *back.GetJoins()[0];
    EXPECT_EQ(other.Type, 2);
    // Changed on a copy, so that the step inside the relation keeps its own kind for the round
    // trip below. Kind 3 puts the names of the ON clause in quotes.
    Join sqliteStep = other;
    sqliteStep.DatabaseType = 3;
    auto info2 = sqliteStep.GetJoinInfo();
    EXPECT_EQ(info2->MakeJoin(true),
              QStringLiteral("activities LEFT JOIN entries ON 'activities'.'id' = 'entries'.'activityId'"));
    EXPECT_EQ(other.GetJoin(), QStringLiteral("entries On activities.id = entries.activityId"));

    // Stored and read back with the same keys.
    back.Name = QStringLiteral("activities_entries");
    // The keys are handed over separately because the stored text holds only the relation's own
    // data. DatabaseType is not among a step's members, so a step read back has kind 0.
    Relations read(back.ToJSON(), keys);
    EXPECT_EQ(read.ToJSON()->ToString(), back.ToJSON()->ToString());
    EXPECT_EQ(read.GetJoins()[0]->DatabaseType, 0);
    // No steps stored as {} or []; a step of another type gives no join term.
    for (const char *joins : {"{}", "[]", "null"})
        EXPECT_TRUE(Relations(JSONItem::Parse(QStringLiteral(R"({"aroJoins": %1})").arg(joins)), keys).GetJoins().empty());
    Join odd(JSONItem::Parse(QStringLiteral(R"({"Type": 5})")));
    EXPECT_FALSE(odd.GetJoinInfo());
    EXPECT_EQ(odd.GetJoin(), QString());

    // A path from a table to itself holds one name and therefore no step to join, so it does not
    // count as a relation.
    Relations self(keys);
    EXPECT_FALSE(self.LazyLoadRelation(QStringLiteral("entries"), QStringLiteral("entries")));
    Relations unknown(keys);
    EXPECT_FALSE(unknown.LazyLoadRelation(QStringLiteral("entries"), QStringLiteral("nosuch")));
    // A list whose graph was never built finds no chain and raises nothing.
    Relations never(std::make_shared<ForeignKeyList>());
    EXPECT_FALSE(never.LazyLoadRelation(QStringLiteral("a"), QStringLiteral("b")));
}

TEST(PathSearch, ChainsDiamondsAndWarnings)
{
    QStringList warnings;
    auto chain = DEZ_PathKit::PathGraph::Build(
        {"customers", "orders", "items", "products"},
        {key("orders", "c", "customers", "id"), key("items", "o", "orders", "id"), key("items", "p", "products", "id")},
        &warnings);
    EXPECT_EQ(chain.DijkstraPathTo(QStringLiteral("customers"), QStringLiteral("PRODUCTS")),
              QStringList({"customers", "orders", "items", "products"}));
    EXPECT_EQ(chain.DijkstraPathTo(QStringLiteral("items"), QStringLiteral("items")), QStringList({"items"}));

    // Returns the path by value, so the graph can be a temporary. The flag changes only the order
    // of delta's two keys.
    auto diamond = [&](bool betaFirst) {
        std::vector<ForeignKeyRef> keys = {key("beta", "a", "alpha", "id"), key("gamma", "a", "alpha", "id")};
        if (betaFirst) {
            keys.push_back(key("delta", "b", "beta", "id"));
            keys.push_back(key("delta", "g", "gamma", "id"));
        } else {
            keys.push_back(key("delta", "g", "gamma", "id"));
            keys.push_back(key("delta", "b", "beta", "id"));
        }
        return DEZ_PathKit::PathGraph::Build({"alpha", "beta", "gamma", "delta"}, keys, nullptr)
            .DijkstraPathTo(QStringLiteral("alpha"), QStringLiteral("delta"));
    };
    // Both routes are two steps long, and the table of delta's first key wins the tie.
    EXPECT_EQ(diamond(false), QStringList({"alpha", "gamma", "delta"}));
    EXPECT_EQ(diamond(true), QStringList({"alpha", "beta", "delta"}));

    auto split = DEZ_PathKit::PathGraph::Build(
        {"a", "b", "c"},
        {key("a", "x", "b", "id"), key("a", "y", "gone", "id"), key("c", "z", "gone", "id"), key("a", "s", "a", "id"),
         key("nowhere", "q", "gone", "id"), key("A", "w", "B", "id")},
        &warnings);
    // The list is shared with the first build, so two entries also show that the chain above added
    // none. They come from a and c; the key of nowhere is passed over without a warning.
    EXPECT_EQ(warnings, QStringList({"This report uses a table named gone\nwhich is not present in the database schema.",
                                     "This report uses a table named gone\nwhich is not present in the database schema."}));
    EXPECT_EQ(split.Links(QStringLiteral("a")), QStringList({"b", "a"}));
    // The only thing a and c have in common is the absent table gone, which gets no cell and so
    // cannot connect them.
    EXPECT_TRUE(split.DijkstraPathTo(QStringLiteral("a"), QStringLiteral("c")).isEmpty());
    EXPECT_EQ(split.DijkstraPathTo(QStringLiteral("B"), QStringLiteral("A")), QStringList({"b", "a"}));
}

TEST(QueryConditionRecord, GoldenTextDefaultsAndCopies)
{
    QueryCondition c;
    c.AndOr = QStringLiteral("AND");
    c.Field = QStringLiteral("entries.note");
    c.Operator = QStringLiteral("=");
    c.Type = QStringLiteral("SQLite|String");
    c.Value = QStringLiteral("?");
    c.bIsRuntime = true;
    c.sInterfaceType = QStringLiteral("User");
    c.Leading = 2;
    c.Trailing = 1;
    c.aroUserValues = {{"One", "1"}, {"Two", "2"}};
    c.bOptionalSelect = true;
    // Tag holds the run-time answer. It is not written to the JSON, so the golden text lacks it,
    // and only Clone carries it over.
    c.Tag = Variant(5);
    const QString golden = QStringLiteral(
        R"({"andOr":"AND","field":"entries.note","operator":"=","type":"SQLite|String","value":"?","isruntime":true,)"
        R"("interfacetype":"User","userlabel":"","min":"","max":"","leading":2,"Trailing":1,)"
        R"("userlist":[{"UserText":"One","UserTag":"1"},{"UserText":"Two","UserTag":"2"}],"query":"","optionalselect":true})");
    // Empty strings such as userlabel, min, max and query are still written. An empty userlist, by
    // contrast, is left out altogether, as the blank condition below shows.
    EXPECT_EQ(c.SerializeJSON()->ToString(), golden);
    EXPECT_EQ(QueryCondition(JSONItem::Parse(golden)).SerializeJSON()->ToString(), golden);

    QueryCondition blank(JSONItem::NewObject());
    EXPECT_EQ(blank.sInterfaceType, QStringLiteral("default"));
    EXPECT_FALSE(blank.SerializeJSON()->HasName(QStringLiteral("userlist")));

    auto copy = c.Clone();
    EXPECT_EQ(copy->SerializeJSON()->ToString(), golden);
    EXPECT_EQ(copy->Tag, Variant(5));
    // The copy has its own list: removing an entry there must leave the original with two.
    copy->aroUserValues.pop_back();
    EXPECT_EQ(c.aroUserValues.size(), 2u);

    // A member of the wrong kind is refused as a whole condition instead of being replaced by a
    // default. The counts of brackets are bounded too: 1001 throws, while 1000 is accepted below.
    for (const char *bad : {R"({"userlist": 3})", R"({"userlist": [1]})", R"({"leading": 1001})",
                            R"({"Trailing": "5000"})", R"({"isruntime": "yes"})", R"({"field": []})"})
        EXPECT_THROW(QueryCondition(JSONItem::Parse(QString::fromLatin1(bad))), IllegalCastException) << bad;
    EXPECT_EQ(QueryCondition(JSONItem::Parse(QStringLiteral(R"({"leading": 1000, "value": 12})"))).Value, "12");

    EXPECT_EQ(QueryCondition::TagText(Variant()), QString());
    EXPECT_EQ(QueryCondition::TagText(Variant(true)), QStringLiteral("True"));
    EXPECT_EQ(QueryCondition::TagText(Variant(2.5)), QStringLiteral("2.5"));
    // A whole number loses its decimals, so 60.0 is written as "60" and 2.5 stays as it is. An
    // empty Variant gives empty text.
    EXPECT_EQ(QueryCondition::TagText(Variant(60.0)), QStringLiteral("60"));
    EXPECT_EQ(QueryCondition::TagText(Variant(Date(2026, 1, 2, 3, 4, 5))), QStringLiteral("2026-01-02 03:04:05"));
}

}  // namespace
