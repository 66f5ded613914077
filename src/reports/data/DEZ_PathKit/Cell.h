#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace DID_UdadezodEro {
class ForeignKey;
}

namespace DEZ_PathKit {

class Distances;

// One table or view of a join graph and the cells that foreign keys link it
// to. The cells of a built graph are handed out const: a graph never changes
// once searches may see it. Link and Unlink serve cells a caller owns.
class Cell {
public:
    explicit Cell(const QString &table);
    Cell(const Cell &) = delete;
    Cell &operator=(const Cell &) = delete;

    // Adds a link for each key naming this table on either side, in key
    // order, to the partner's cell in `cells` (case-folded name -> cell); a
    // partner already linked keeps its first place. A partner without a cell
    // adds no link and one warning text.
    void SetLinks(const QHash<QString, Cell *> &cells,
                  const std::vector<std::shared_ptr<DID_UdadezodEro::ForeignKey>> &keys, QStringList *warnings);

    // The linked cells in link order.
    std::vector<const Cell *> GetLinks() const;
    // Breadth-first: every cell connected to this one with its least number
    // of links from it.
    DEZ_PathKit::Distances Distances() const;

    // Links `cell` (and, when `both`, this cell back from it). Linking a cell
    // already linked changes nothing.
    void Link(Cell *cell, bool both);
    void Unlink(Cell *cell, bool both);
    bool Linked(const Cell *cell) const;

    // A schema's cells keep no neighbour list (they are linked, not placed on
    // a grid): the list is empty, so its random pick is none and the three
    // filters are empty.
    std::vector<const Cell *> Neighbors() const;
    const Cell *RandomNeighbor() const;
    std::vector<const Cell *> UnlinkedNeighbors() const;
    std::vector<const Cell *> UnvisitedNeighbors() const;
    std::vector<const Cell *> VisitedNeighbors() const;

    const QString Table;

private:
    std::vector<Cell *> m_links;
};

// The table names of a shortest chain from `start` to `goal`, both included,
// the start first; empty when no chain joins them.
QStringList DijkstraPathTo(const Cell *start, const Cell *goal);

}  // namespace DEZ_PathKit
