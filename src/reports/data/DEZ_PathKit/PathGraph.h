#pragma once

#include "reports/data/DEZ_PathKit/Cell.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace DID_UdadezodEro {
class ForeignKey;
}

namespace DEZ_PathKit {

// The join graph of one schema: a cell per table or view, linked along the
// foreign keys. A graph never changes once built; a rebuild makes a new one
// that replaces the old under the owner's lock, so a search keeps the graph
// it started with.
class PathGraph {
public:
    PathGraph() = default;
    PathGraph(PathGraph &&) = default;
    PathGraph &operator=(PathGraph &&) = default;

    // One cell per name (a repeated name keeps one cell, at its first place,
    // as a map keyed by name does), linked along the keys in key order. A
    // key whose one table has a cell and whose other has none adds no link
    // and one warning text in `warnings`, in the order the cells meet them.
    static PathGraph Build(const QStringList &tableNames,
                           const std::vector<std::shared_ptr<DID_UdadezodEro::ForeignKey>> &keys,
                           QStringList *warnings);

    bool HasCell(const QString &name) const { return m_index.contains(name.toCaseFolded()); }
    int CellCount() const { return int(m_cells.size()); }
    // The cell of a table or view (letter case ignored), or none.
    const Cell *CellOf(const QString &name) const { return m_index.value(name.toCaseFolded(), nullptr); }
    // The cells in the order of the schema's list.
    std::vector<const Cell *> Cells() const;
    // The names of a shortest chain of cells from `start` to `goal`, both
    // included, each spelled as the schema spells it; empty when either has
    // no cell or no chain joins them. Breadth-first: every link counts one;
    // walking back, the first link (in link order) one step closer wins.
    QStringList DijkstraPathTo(const QString &start, const QString &goal) const;
    // The names linked to a cell, in link order.
    QStringList Links(const QString &name) const;

private:
    std::vector<std::unique_ptr<Cell>> m_cells;
    QHash<QString, Cell *> m_index;  // case-folded name -> cell
};

}  // namespace DEZ_PathKit
