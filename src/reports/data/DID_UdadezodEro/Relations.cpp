/*
 * Turns the shortest path between two tables in the foreign-key graph into a chain of join steps,
 * and reads and writes that chain as JSON. LazyLoadRelation gets the path and BuildJoinArray finds
 * the key behind each neighbouring pair, appending to whatever aroJoins already holds.
 */
#include "reports/data/DID_UdadezodEro/Relations.h"

#include "platform/Text.h"
#include "reports/data/DEZ_PathKit/PathGraph.h"
#include "reports/data/DID_UdadezodEro/RecordJSON.h"

namespace DID_UdadezodEro {

// A null list is replaced by an empty one, so the other methods can dereference aroForeignKeys
// without a test.
Relations::Relations(ForeignKeyListRef keys) : aroForeignKeys(keys ? std::move(keys) : std::make_shared<ForeignKeyList>())
{
}

Relations::Relations(const JSONItemRef &record, ForeignKeyListRef keys) : Relations(std::move(keys))
{
    RecordJSON::RequireRecord(record, QStringLiteral("relation"));
    Name = RecordJSON::Text(record, QStringLiteral("Name"));
    for (const auto &element : RecordJSON::Objects(record, QStringLiteral("aroJoins")))
        aroJoins.push_back(std::make_shared<Join>(element));
}

bool Relations::LazyLoadRelation(const QString &fromTable, const QString &toTable)
{
    // Held until BuildJoinArray returns, since that method reads Items and takes no lock itself.
    std::lock_guard lock(aroForeignKeys->Mutex());
    const auto graph = aroForeignKeys->Graph();
    if (graph->HasCell(fromTable) && graph->HasCell(toTable))
        BuildJoinArray(graph->DijkstraPathTo(fromTable, toTable));
    return !aroJoins.empty();
}

// Takes its own copy of the path and consumes it from the front: A, B, C is handled as A-B, then
// B-C. A path of fewer than two tables adds nothing.
void Relations::BuildJoinArray(QStringList path)
{
    while (path.size() >= 2) {
        const QString earlier = path[0];
        const QString joined = path[1];
        for (const auto &key : aroForeignKeys->Items) {
            // In both branches the step's Table is the newly reached table and ForeignTable the
            // one before it; Type tells which side owns the key. With a key Orders.CustomerId to
            // Customers.Id, going from Orders to Customers gives Type 1 and Table Customers, the
            // way back Type 2 and Table Orders.
            if (TextEquals(key->Table, earlier) && TextEquals(key->ForeignTable, joined)) {
                auto step = std::make_shared<Join>();
                step->Type = 1;
                step->Table = key->ForeignTable;
                step->Column = key->ForeignColumn;
                step->ForeignTable = key->Table;
                step->ForeignColumn = key->Column;
                aroJoins.push_back(step);
                break;
            }
            if (TextEquals(key->Table, joined) && TextEquals(key->ForeignTable, earlier)) {
                auto step = std::make_shared<Join>();
                step->Type = 2;
                step->Table = key->Table;
                step->Column = key->Column;
                step->ForeignTable = key->ForeignTable;
                step->ForeignColumn = key->ForeignColumn;
                aroJoins.push_back(step);
                break;
            }
        }
        path.removeFirst();
    }
}

JSONItemRef Relations::ToJSON() const
{
    auto item = JSONItem::NewObject();
    item->SetValue(QStringLiteral("Name"), Name);
    auto joins = JSONItem::NewObject();
    for (const auto &step : aroJoins)
        joins->Append(Variant(step->ToJSON()));
    item->SetValue(QStringLiteral("aroJoins"), Variant(joins));
    return item;
}

}  // namespace DID_UdadezodEro
