/*
 * Checks how a report's database description is written as JSON text and read back into a model. A
 * definition goes into DBWrapper::LoadFromJSON, which fills oDBInfo from its "DBInfo" key or
 * converts older top-level keys, and ToJSON writes the model out again, so comparing two texts
 * stands in for comparing two models. Some cases call FromJSON on a bare DBInfo instead. Covered
 * are the exact output, defaults and trimming, the older form, values of the wrong type and
 * randomly damaged text.
 */
#include "ReportDataFixture.h"

#include "platform/RuntimeException.h"

#include <QRandomGenerator>

using namespace DID_UdadezodEro;

namespace {

class Description : public ReportDataFixture {};

// Makes the JSON array of column names that a schema dictionary holds for one table.
JSONItemRef names(std::initializer_list<const char *> list)
{
    auto a = JSONItem::NewArray();
    for (const char *n : list)
        a->Append(Variant(QString::fromUtf8(n)));
    return a;
}

TEST_F(Description, AReportsDescriptionRoundTripsWhatItUses)
{
    auto w = loaded();
    // Writing keeps the spaces around key and value; reading drops them. That is why the second
    // comparison below swaps in the trimmed pair before comparing.
    w->Constants()->SetValue(QStringLiteral("  Company "), QStringLiteral(" Acme  "));
    w->Constants()->SetValue(QStringLiteral("Year"), QStringLiteral("2026"));
    // The two fields belong to different tables, so the band needs a join, and the expected text
    // holds it as the relation entries_activities.
    BandQuery body{QStringLiteral("Body"), QString(), QString(), 0,
                   {QStringLiteral("entries.duration"), QStringLiteral("activities.name")}};
    w->oDBInfo->UpdateSQLFromBands({body});
    auto schema = std::make_shared<Dictionary>();
    // With false as its second argument, ToJSON takes tables and columns from this dictionary. The
    // band uses activities.name, but it is not listed here, so it is absent from the text. The
    // order given here does not show either: duration, note, activityId come out as activityId,
    // duration, note.
    schema->SetValue(QStringLiteral("entries"), Variant(names({"duration", "note", "activityId"})));
    schema->SetValue(QStringLiteral("activities"), Variant(names({"id"})));
    const JSONItemRef description = w->oDBInfo->ToJSON(schema, false);
    const QString text = description->ToString();
    EXPECT_EQ(text,
              QStringLiteral(
                  R"({"aroTablesViews":[{"Name":"activities","Type":0,"aroFields":[{"TableName":"activities","FieldName":"id","XojoType":"Integer","DBMSType":"INTEGER"}]},)"
                  R"({"Name":"entries","Type":0,"aroFields":[{"TableName":"entries","FieldName":"activityId","XojoType":"Integer","DBMSType":"INTEGER"},)"
                  R"({"TableName":"entries","FieldName":"duration","XojoType":"Double","DBMSType":"REAL"},)"
                  R"({"TableName":"entries","FieldName":"note","XojoType":"String","DBMSType":"TEXT"}]}],)"
                  R"("aroForeignKeys":[{"ManualEntry":false,"Column":"activityId","ForeignColumn":"id","ForeignTable":"activities","name":"entries.activityId = activities.id","Table":"entries"}],)"
                  R"("aroRelations":[{"Name":"entries_activities","aroJoins":[{"Column":"id","ForeignColumn":"activityId","ForeignTable":"entries","Table":"activities","Type":1}]}],)"
                  R"("Constants":[{"key":"  Company ","value":" Acme  "},{"key":"Year","value":"2026"}]})"));

    // The second wrapper starts without the fixture's data, so whatever it writes must have come
    // from the text.
    DBWrapper back(QStringLiteral("SQLite"));
    auto definition = JSONItem::NewObject();
    definition->SetValue(QStringLiteral("FileVersion"), Variant(2));
    definition->SetValue(QStringLiteral("DBInfo"), Variant(JSONItem::Parse(text)));
    ASSERT_TRUE(back.LoadFromJSON(definition));
    EXPECT_EQ(back.oDBInfo->ToJSON(schema, false)->ToString(),
              QString(text).replace(QStringLiteral(R"({"key":"  Company ","value":" Acme  "})"),
                                    QStringLiteral(R"({"key":"Company","value":"Acme"})")));
    // Asserted rather than expected, because the next line indexes the list and must not run when
    // it is empty.
    ASSERT_EQ(back.oDBInfo->aroRelations.size(), 1u);
    // Compares pointers, not contents: the relation has to share the wrapper's own key list, so
    // that both see the same keys.
    EXPECT_EQ(back.oDBInfo->aroRelations[0]->ForeignKeys().get(), back.ForeignKeys().get());
    // The graph is rebuilt from what was read: the stored chain is found.
    Relations r(back.ForeignKeys());
    EXPECT_TRUE(r.LazyLoadRelation(QStringLiteral("activities"), QStringLiteral("entries")));
}

TEST_F(Description, EmptyListsNullConstantsAndTheWholeSchema)
{
    // Empty lists are written as {} and not as [], and a missing dictionary as null, while an
    // existing but empty one gives {}.
    DBInfo empty;
    EXPECT_EQ(empty.ToJSON(nullptr, false)->ToString(),
              QStringLiteral(R"({"aroTablesViews":{},"aroForeignKeys":{},"aroRelations":{},"Constants":null})"));
    empty.dictConstants = std::make_shared<Dictionary>();
    EXPECT_EQ(empty.ToJSON(nullptr, true)->ToString(),
              QStringLiteral(R"({"aroTablesViews":{},"aroForeignKeys":{},"aroRelations":{},"Constants":{}})"));
    // Each of the three spellings has to leave an existing, empty dictionary, so callers can use
    // it without a null check, and must not stop the tables from being read.
    for (const char *constants : {"null", "{}", "[]"}) {
        DBInfo m;
        m.FromJSON(JSONItem::Parse(QStringLiteral(R"({"Constants": %1, "aroTablesViews": [{"Name": "t"}]})")
                                       .arg(QString::fromLatin1(constants))));
        ASSERT_TRUE(m.dictConstants);
        EXPECT_EQ(m.dictConstants->Count(), 0);
        EXPECT_EQ(m.ListTables().size(), 1u);
    }
    // The blank key is dropped. " a " is trimmed to a with the value 1, then "A" matches it
    // regardless of case and replaces the value with 2. The entry without a value stays as an
    // empty text, which leaves two keys.
    DBInfo trimmed;
    trimmed.FromJSON(JSONItem::Parse(QStringLiteral(
        R"({"Constants": [{"key": "  ", "value": "x"}, {"key": " a ", "value": " 1 "}, {"key": "A", "value": "2"}, {"key": "b"}]})")));
    EXPECT_EQ(trimmed.dictConstants->Count(), 2);
    EXPECT_EQ(trimmed.dictConstants->Value(QStringLiteral("a")).StringValue(), QStringLiteral("2"));
    EXPECT_EQ(trimmed.dictConstants->Value(QStringLiteral("b")).StringValue(), QString());

    auto w = loaded();
    const QString whole = w->oDBInfo->ToJSON(nullptr, true)->ToString();
    EXPECT_TRUE(whole.contains(QStringLiteral(R"("Name":"customer_totals","Type":1)"))) << whole.toStdString();
    // Without a schema and without the request for the whole model, no table is selected, even
    // though the model has some.
    EXPECT_EQ(w->oDBInfo->ToJSON(nullptr, false)->Child(QStringLiteral("aroTablesViews"))->Count(), 0);
}

TEST_F(Description, TheOldestFormIsAddedInTextOrder)
{
    // Column b is written before a, and zeta before alpha, so sorting anywhere on the way would
    // show in the list below.
    DBWrapper w(QStringLiteral("SQLite"));
    auto definition = JSONItem::Parse(QStringLiteral(
        R"({"Tables": {"zeta": {"b": "Integer", "a": "String"}, "alpha": {}},
            "View": {"week": {"total": "Double"}},
            "Relations": [{"Table": "zeta", "Column": "b", "ForeignTable": "alpha", "ForeignColumn": "id", "name": "n"}]})"));
    // False does not mean that nothing was read: the older keys are converted, but the result is
    // true only when "DBInfo" is present.
    EXPECT_FALSE(w.LoadFromJSON(definition));
    QStringList seen;
    for (const auto &t : w.ListTablesAndViews()) {
        seen << t->Name + QLatin1Char('/') + QString::number(t->Type);
        for (const auto &f : t->ListFields())
            seen << f->TableName + QLatin1Char('.') + f->FieldName + QLatin1Char(':') + f->XojoType + QLatin1Char(':') +
                        f->DBMSType;
    }
    // The older form has one type text per column, which ends up in both XojoType and DBMSType.
    // Tables get type 0, views type 1.
    EXPECT_EQ(seen, QStringList({"zeta/0", "zeta.b:Integer:Integer", "zeta.a:String:String", "alpha/0", "week/1",
                                 "week.total:Double:Double"}));
    ASSERT_EQ(w.ForeignKeys()->Items.size(), 1u);
    EXPECT_EQ(w.ForeignKeys()->Items[0]->Name, QStringLiteral("n"));
    // Converting twice adds twice; a "DBInfo" then replaces everything.
    EXPECT_FALSE(w.LoadFromJSON(definition));
    EXPECT_EQ(w.ListTablesAndViews().size(), 6u);
    // The definition still holds "Tables", yet the model ends up empty, so "DBInfo" takes
    // precedence and the older keys are not converted as well.
    definition->SetValue(QStringLiteral("DBInfo"), Variant(JSONItem::NewObject()));
    EXPECT_TRUE(w.LoadFromJSON(definition));
    EXPECT_TRUE(w.ListTablesAndViews().empty());
    // Version 2 converts nothing.
    auto v2 = JSONItem::Parse(QStringLiteral(R"({"FileVersion": 2, "Tables": {"t": {"a": "String"}}})"));
    EXPECT_FALSE(w.LoadFromJSON(v2));
    EXPECT_TRUE(w.ListTablesAndViews().empty());
    EXPECT_THROW(w.LoadFromJSON(nullptr), NilObjectException);
}

TEST_F(Description, WrongShapesNameTheirKeyAndChangeNothing)
{
    // The key is the one that the message has to show in double quotes, which is the innermost
    // wrong one and not its parent.
    struct Case {
        const char *json;
        const char *key;
    };
    // Besides wrong types, the rows cover a number too large for an integer (1e300) and a column
    // whose DBMSType is absent. The row with both "Type": "x" and "aroFields": 3 expects aroFields
    // to be named.
    const Case cases[] = {
        {R"({"DBInfo": {"aroTablesViews": "x"}})", "aroTablesViews"},
        {R"({"DBInfo": {"aroTablesViews": [1]}})", "aroTablesViews"},
        {R"({"DBInfo": {"aroTablesViews": {"a": 1}}})", "aroTablesViews"},
        {R"({"DBInfo": {"aroTablesViews": [{"Name": [1]}]}})", "Name"},
        {R"({"DBInfo": {"aroTablesViews": [{"Type": "x", "Name": "t", "aroFields": 3}]}})", "aroFields"},
        {R"({"DBInfo": {"aroTablesViews": [{"Type": 1e300}]}})", "Type"},
        {R"({"DBInfo": {"aroTablesViews": [{"aroFields": [{"TableName": "t", "FieldName": "f", "XojoType": "S"}]}]}})",
         "DBMSType"},
        {R"({"DBInfo": {"aroForeignKeys": [{"ManualEntry": "yes"}]}})", "ManualEntry"},
        {R"({"DBInfo": {"aroRelations": [{"aroJoins": [{"Type": true}]}]}})", "Type"},
        {R"({"DBInfo": {"aroRelations": [{"aroJoins": 7}]}})", "aroJoins"},
        {R"({"DBInfo": {"Constants": [{"key": {}}]}})", "key"},
        {R"({"DBInfo": []})", "DBInfo"},
        {R"({"DBInfo": 4})", "DBInfo"},
        {R"({"Tables": {"t": 3}})", "t"},
        {R"({"Tables": {"t": {"a": {}}}})", "a"},
        {R"({"Relations": {"x": 1}})", "Relations"},
    };
    for (const auto &c : cases) {
        // A new model for each case keeps a change made by one row from hiding in the snapshot of
        // the next.
        auto w = loaded();
        const QString before = w->oDBInfo->ToJSON(nullptr, true)->ToString();
        try {
            w->LoadFromJSON(JSONItem::Parse(QString::fromUtf8(c.json)));
            ADD_FAILURE() << "no exception for " << c.json;
        } catch (const RuntimeException &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"%1\"").arg(QString::fromLatin1(c.key))))
                << c.json << " -> " << e.Message().toStdString();
        }
        // A load that throws halfway must leave the former model complete, so new content may
        // replace it only once everything has been read.
        EXPECT_EQ(w->oDBInfo->ToJSON(nullptr, true)->ToString(), before) << c.json;
    }
    // A version-0 text under a field is read as text; a number under a text key too.
    DBInfo m;
    // The number 12 becomes the name "12", and the text "1" counts as type 1, which makes the
    // entry a view.
    m.FromJSON(JSONItem::Parse(QStringLiteral(R"({"aroTablesViews": [{"Name": 12, "Type": "1"}]})")));
    ASSERT_EQ(m.ListViews().size(), 1u);
    EXPECT_EQ(m.ListViews()[0]->Name, QStringLiteral("12"));
}

// Mutations of a valid description (seeded, so a failure repeats) end in a
// model or in one of the family's exceptions; the sanitizers watch the rest.
TEST_F(Description, MutatedDescriptionsEndInAModelOrAClearException)
{
    auto w = loaded();
    BandQuery body{QStringLiteral("Body"), QString(), QString(), 0,
                   {QStringLiteral("entries.duration"), QStringLiteral("activities.name")}};
    w->oDBInfo->UpdateSQLFromBands({body});
    w->Constants()->SetValue(QStringLiteral("k"), QStringLiteral("v"));
    const QString valid = w->oDBInfo->ToJSON(nullptr, true)->ToString();
    QRandomGenerator random(20261217);
    // Mostly characters with a meaning in JSON, so that many edits hit structure, numbers,
    // literals or escapes. The backslash is doubled, so the text holds the single characters of
    // the escape and not an accented letter.
    const QString alphabet = QStringLiteral("{}[]\",:0123456789.-eE truefalsn\\u00e9ABaro");
    int models = 0, errors = 0;
    for (int round = 0; round < 400; ++round) {
        QString text = valid;
        // One to four edits remove at most 32 characters, far fewer than the text has, so it never
        // becomes empty and the bound for the position stays above zero.
        const int edits = 1 + int(random.bounded(4));
        for (int e = 0; e < edits; ++e) {
            const int at = int(random.bounded(text.size()));
            switch (random.bounded(3)) {
            case 0: text.remove(at, 1 + int(random.bounded(8))); break;
            case 1: text.insert(at, alphabet[int(random.bounded(alphabet.size()))]); break;
            default: text[at] = alphabet[int(random.bounded(alphabet.size()))];
            }
        }
        try {
            auto definition = JSONItem::NewObject();
            definition->SetValue(QStringLiteral("FileVersion"), Variant(2));
            definition->SetValue(QStringLiteral("DBInfo"), Variant(JSONItem::Parse(text)));
            DBWrapper target(QStringLiteral("SQLite"));
            target.LoadFromJSON(definition);
            // Loading alone is not enough: the model that was read must also survive being queried
            // and written before it counts.
            target.oDBInfo->UpdateSQLFromBands({body});
            target.oDBInfo->ToJSON(nullptr, true);
            ++models;
        } catch (const RuntimeException &) {
            ++errors;
        }
    }
    // Both outcomes have to occur, otherwise the edits were too harsh or too mild to exercise one
    // of the paths.
    EXPECT_GT(models, 0);
    EXPECT_GT(errors, 0);
}

}  // namespace
