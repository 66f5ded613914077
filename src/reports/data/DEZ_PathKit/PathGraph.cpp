#include "reports/data/DEZ_PathKit/PathGraph.h"

#include "reports/data/DID_UdadezodEro/ForeignKey.h"

namespace DEZ_PathKit {

PathGraph PathGraph::Build(const QStringList &tableNames,
                           const std::vector<std::shared_ptr<DID_UdadezodEro::ForeignKey>> &keys,
                           QStringList *warnings)
{
    PathGraph graph;
    for (const QString &name : tableNames) {
        const QString key = name.toCaseFolded();
        auto cell = std::make_unique<Cell>(name);
        const auto it = graph.m_index.find(key);
        if (it != graph.m_index.end()) {
            // A map keyed by name: the later entry replaces the earlier one
            // in place, keeping its position.
            for (auto &slot : graph.m_cells)
                if (slot.get() == *it) {
                    *it = cell.get();
                    slot = std::move(cell);
                    break;
                }
            continue;
        }
        graph.m_index.insert(key, cell.get());
        graph.m_cells.push_back(std::move(cell));
    }
    for (auto &cell : graph.m_cells)
        cell->SetLinks(graph.m_index, keys, warnings);
    return graph;
}

std::vector<const Cell *> PathGraph::Cells() const
{
    std::vector<const Cell *> out;
    out.reserve(m_cells.size());
    for (const auto &cell : m_cells)
        out.push_back(cell.get());
    return out;
}

QStringList PathGraph::Links(const QString &name) const
{
    QStringList out;
    if (const Cell *cell = CellOf(name))
        for (const Cell *link : cell->GetLinks())
            out << link->Table;
    return out;
}

QStringList PathGraph::DijkstraPathTo(const QString &start, const QString &goal) const
{
    const Cell *s = CellOf(start);
    const Cell *g = CellOf(goal);
    if (!s || !g)
        return {};
    return DEZ_PathKit::DijkstraPathTo(s, g);
}

}  // namespace DEZ_PathKit
