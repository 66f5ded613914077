/*
 * Checks the shortest-path search over graphs whose cells are tables and whose links come from
 * foreign keys. A graph is built from table names and keys; a search outward from one cell gives
 * distances, and a walk back from the target over ever closer links gives the path. The order of
 * the keys settles which of two equally short paths wins, so it is part of what is asserted. Cells
 * linked by hand and two loaded models with separate graphs follow.
 */
#include "ReportDataFixture.h"

#include "reports/data/DEZ_PathKit/Cell.h"
#include "reports/data/DEZ_PathKit/Distances.h"
#include "reports/data/DEZ_PathKit/PathGraph.h"
#include "reports/data/DID_UdadezodEro/ForeignKey.h"
#include "reports/data/DID_UdadezodEro/ForeignKeyList.h"
#include "reports/data/DID_UdadezodEro/Relations.h"

#include <gtest/gtest.h>

using namespace DEZ_PathKit;
using DID_UdadezodEro::ForeignKey;
using DID_UdadezodEro::ForeignKeyRef;

namespace {

// The columns are fixed because these graphs depend on the table names alone. CreateName comes
// last, as it builds the name from the four fields.
ForeignKeyRef key(const QString &table, const QString &foreignTable)
{
    auto k = std::make_shared<ForeignKey>();
    k->Table = table;
    k->Column = QStringLiteral("ref");
    k->ForeignTable = foreignTable;
    k->ForeignColumn = QStringLiteral("id");
    k->CreateName();
    return k;
}

QStringList names(const std::vector<const Cell *> &cells)
{
    QStringList out;
    for (const Cell *c : cells)
        out << (c ? c->Table : QStringLiteral("<none>"));
    return out;
}

QList<qint64> values(const std::vector<qint64> &v)
{
    return QList<qint64>(v.begin(), v.end());
}

TEST(PathCells, TheWorkedExamplesStepByStep)
{
    // The keys point in different directions (items holds both of its keys), yet customers reaches
    // products: a key links its two tables both ways.
    const PathGraph chain = PathGraph::Build({"customers", "orders", "items", "products"},
                                             {key("orders", "customers"), key("items", "orders"),
                                              key("items", "products")},
                                             nullptr);
    // Links stand in key order: the first key ties orders to customers, the second ties items to
    // orders.
    EXPECT_EQ(names(chain.CellOf("orders")->GetLinks()), QStringList({"customers", "items"}));
    const Distances measured = chain.CellOf("customers")->Distances();
    EXPECT_EQ(names(measured.GetCells()), QStringList({"customers", "orders", "items", "products"}));
    EXPECT_EQ(names(measured.KeysToCells()), names(measured.GetCells()));
    EXPECT_EQ(values(measured.ValuesToInteger()), QList<qint64>({0, 1, 2, 3}));
    EXPECT_EQ(measured.Max()->Table, QStringLiteral("products"));
    EXPECT_EQ(measured.MaxDistance(), 3);
    const auto trail = measured.PathTo(chain.CellOf("products"));
    ASSERT_TRUE(trail);
    EXPECT_EQ(trail->Root(), chain.CellOf("customers"));
    // The trail lists cells as they were entered, not in reading order: the root, then the target
    // at 3, then the walk back through items at 2 and orders at 1.
    EXPECT_EQ(names(trail->GetCells()), QStringList({"customers", "products", "items", "orders"}));
    EXPECT_EQ(values(trail->ValuesToInteger()), QList<qint64>({0, 3, 2, 1}));

    for (bool betaFirst : {false, true}) {
        std::vector<ForeignKeyRef> keys = {key("beta", "alpha"), key("gamma", "alpha")};
        // Both rounds have the same links and distances. Only the order of delta's two links
        // differs, and the walk back from delta takes the first one that is closer to the root.
        keys.push_back(betaFirst ? key("delta", "beta") : key("delta", "gamma"));
        keys.push_back(betaFirst ? key("delta", "gamma") : key("delta", "beta"));
        const PathGraph diamond = PathGraph::Build({"alpha", "beta", "gamma", "delta"}, keys, nullptr);
        const Distances d = diamond.CellOf("alpha")->Distances();
        EXPECT_EQ(values(d.ValuesToInteger()), QList<qint64>({0, 1, 1, 2}));
        // Equal maxima: the first in map order; a tie below the root's keeps the root.
        EXPECT_EQ(d.Max()->Table, QStringLiteral("delta"));
        const QString middle = betaFirst ? QStringLiteral("beta") : QStringLiteral("gamma");
        EXPECT_EQ(DijkstraPathTo(diamond.CellOf("alpha"), diamond.CellOf("delta")),
                  QStringList({"alpha", middle, "delta"}));
    }
}

TEST(PathCells, EdgeCasesOfTheSearch)
{
    QStringList warnings;
    const PathGraph g = PathGraph::Build(
        {"A", "B", "C", "Self", "Lone", "b"},
        {key("a", "b"), key("b", "a"), key("A", "B"), key("self", "SELF"), key("Self", "A"), key("c", "gone"),
         key("c", "gone"), key("ghost", "gone"), key("c", "b")},
        &warnings);
    // "b" replaces "B" at its place, spelled as the later entry.
    EXPECT_EQ(names(g.Cells()), QStringList({"A", "b", "C", "Self", "Lone"}));
    // The two equal keys from c to gone warn once each. The key from ghost adds no warning, since
    // its own table is not in the list either.
    EXPECT_EQ(warnings.size(), 2);
    for (const QString &w : warnings)
        EXPECT_EQ(w, QStringLiteral("This report uses a table named gone\nwhich is not present in the database schema."));
    // Three keys between a and b leave one link each way; the self key links the cell to itself.
    EXPECT_EQ(g.Links("a"), QStringList({"b", "Self"}));
    EXPECT_EQ(g.Links("self"), QStringList({"Self", "A"}));

    struct {
        const char *from, *to;
        QStringList path;
    } cases[] = {
        {"a", "a", {"A"}},
        {"a", "B", {"A", "b"}},
        {"self", "c", {"Self", "A", "b", "C"}},
        {"c", "SELF", {"C", "b", "A", "Self"}},
        {"a", "lone", {}},
        {"a", "gone", {}},
    };
    // Names are matched without regard to case, and the path uses the graph's spelling: "a" to "B"
    // gives A, b. An unreachable table and an unknown one both give an empty path.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + "->" + c.to);
        EXPECT_EQ(g.DijkstraPathTo(c.from, c.to), c.path);
    }
    EXPECT_FALSE(g.CellOf("a")->Distances().PathTo(g.CellOf("lone")));
    // An isolated cell measures only itself, so it is its own farthest cell at distance 0.
    EXPECT_EQ(g.CellOf("lone")->Distances().MaxDistance(), 0);
    EXPECT_EQ(g.CellOf("lone")->Distances().Max(), g.CellOf("lone"));
}

TEST(PathCells, OwnedCellsLinkUnlinkAndKeepNoNeighbours)
{
    // The second argument of Link and Unlink says whether the other direction is changed too.
    // Linking the same pair twice leaves one link.
    Cell a(QStringLiteral("a")), b(QStringLiteral("b")), c(QStringLiteral("c"));
    a.Link(&b, true);
    a.Link(&b, true);
    b.Link(&c, false);
    EXPECT_TRUE(a.Linked(&b));
    EXPECT_TRUE(b.Linked(&a));
    EXPECT_TRUE(b.Linked(&c));
    EXPECT_FALSE(c.Linked(&b));
    EXPECT_EQ(names(b.GetLinks()), QStringList({"a", "c"}));
    // c is reached, but the walk back from it finds no closer link (c links
    // nowhere): no path. Linked back, the chain is found.
    EXPECT_EQ(a.Distances().GetDistance(&c), 2);
    EXPECT_TRUE(DijkstraPathTo(&a, &c).isEmpty());
    // From c the search reaches nothing yet, so here the target itself is missing from the
    // distances.
    EXPECT_TRUE(DijkstraPathTo(&c, &a).isEmpty());
    c.Link(&b, false);
    EXPECT_EQ(DijkstraPathTo(&a, &c), QStringList({"a", "b", "c"}));
    EXPECT_EQ(DijkstraPathTo(&c, &a), QStringList({"c", "b", "a"}));
    Distances one = a.Distances();
    // With c at 1 its only link, b, is also at 1. No neighbour is closer to the root, so the walk
    // back stops and there is no trail.
    one.SetDistance(&c, 1);
    EXPECT_FALSE(one.PathTo(&c));

    a.Unlink(&b, true);
    EXPECT_FALSE(a.Linked(&b));
    EXPECT_FALSE(b.Linked(&a));
    EXPECT_TRUE(DijkstraPathTo(&a, &c).isEmpty());

    Distances set(&a);
    set.SetDistance(&b, 4);
    set.SetDistance(&c, 4);
    // Setting a cell again replaces its distance but keeps its place in the order, so b stays
    // ahead of c.
    set.SetDistance(&b, 2);
    EXPECT_EQ(names(set.GetCells()), QStringList({"a", "b", "c"}));
    EXPECT_EQ(values(set.ValuesToInteger()), QList<qint64>({0, 2, 4}));
    EXPECT_EQ(set.GetDistance(&b), 2);
    EXPECT_EQ(Distances(&b).GetDistance(&a), -1);
    EXPECT_EQ(set.Max(), &c);

    // b and c are still linked here: links do not count as neighbours in a plain cell.
    for (const Cell *cell : {&a, &b, &c}) {
        EXPECT_TRUE(cell->Neighbors().empty());
        EXPECT_EQ(cell->RandomNeighbor(), nullptr);
        EXPECT_TRUE(cell->UnlinkedNeighbors().empty());
        EXPECT_TRUE(cell->UnvisitedNeighbors().empty());
        EXPECT_TRUE(cell->VisitedNeighbors().empty());
    }
}

// Each model searches its own graph: rebuilding one after its keys changed
// leaves the other's chains in place, and a relation keeps the graph it was
// searching when a rebuild replaces it.
class PathModels : public ReportDataFixture {};

TEST_F(PathModels, TwoModelsKeepTheirOwnGraphs)
{
    auto first = loaded();
    auto second = loaded();
    // Holding the old graph keeps it usable after the rebuild puts another one in its place.
    const auto before = first->ForeignKeys()->Graph();
    first->ForeignKeysClear();
    EXPECT_TRUE(first->oDBInfo->BuildPathingCells().isEmpty());
    EXPECT_NE(first->ForeignKeys()->Graph(), before);
    EXPECT_EQ(before->DijkstraPathTo("customers", "orders"), QStringList({"customers", "orders"}));

    DID_UdadezodEro::Relations gone(first->ForeignKeys());
    EXPECT_FALSE(gone.LazyLoadRelation("customers", "orders"));
    DID_UdadezodEro::Relations kept(second->ForeignKeys());
    EXPECT_TRUE(kept.LazyLoadRelation("customers", "orders"));

    // A model never given a schema has an empty graph: no chain, no failure.
    DID_UdadezodEro::DBInfo never;
    EXPECT_EQ(never.ForeignKeys()->Graph()->CellCount(), 0);
    DID_UdadezodEro::Relations none(never.ForeignKeys());
    EXPECT_FALSE(none.LazyLoadRelation("customers", "orders"));
}

}  // namespace
