/*
 * Builds the links of a join graph and finds shortest chains of tables through it. SetLinks fills
 * one cell's own links; a link back exists only once the partner's SetLinks has run too, or Link
 * was called with `both`. Distances searches outward from a cell, and DijkstraPathTo has the
 * result walk back from the goal, which needs links in that direction. Links are plain pointers,
 * so the cells must outlive the graph's use.
 */
#include "reports/data/DEZ_PathKit/Cell.h"

#include "platform/Text.h"
#include "reports/data/DEZ_PathKit/Distances.h"
#include "reports/data/DID_UdadezodEro/ForeignKey.h"
#include "reports/model/mStrings.h"

#include <QRandomGenerator>
#include <algorithm>

namespace DEZ_PathKit {

Cell::Cell(const QString &table) : Table(table)
{
}

void Cell::SetLinks(const QHash<QString, Cell *> &cells,
                    const std::vector<std::shared_ptr<DID_UdadezodEro::ForeignKey>> &keys, QStringList *warnings)
{
    for (const auto &k : keys) {
        if (!k)
            continue;
        QString partner;
        // A key from a table to itself takes this branch and links the cell to itself; searches
        // ignore that link, as the cell already has a distance.
        if (TextEquals(k->Table, Table))
            partner = k->ForeignTable;
        else if (TextEquals(k->ForeignTable, Table))
            partner = k->Table;
        else
            continue;
        // The lookup is exact, so the map's keys must be folded the same way.
        Cell *const other = cells.value(partner.toCaseFolded(), nullptr);
        if (!other) {
            if (warnings)
                *warnings << mStrings::This_report_uses_a_table(QString()) + QLatin1Char(' ') + partner + EndOfLine() +
                                 mStrings::which_is_not_present_in(QString());
            continue;
        }
        Link(other, false);
    }
}

std::vector<const Cell *> Cell::GetLinks() const
{
    return {m_links.begin(), m_links.end()};
}

Distances Cell::Distances() const
{
    DEZ_PathKit::Distances result(this);
    std::vector<const Cell *> frontier{this};
    while (!frontier.empty()) {
        std::vector<const Cell *> next;
        for (const Cell *cell : frontier) {
            const qint64 distance = result.GetDistance(cell);
            // Setting the distance also marks the cell as seen, so it is queued once. With links
            // A-B, A-C, B-D and C-D, D gets 2 through B and is passed over when C reaches it.
            for (const Cell *link : cell->m_links)
                if (result.GetDistance(link) < 0) {
                    result.SetDistance(link, distance + 1);
                    next.push_back(link);
                }
        }
        frontier = std::move(next);
    }
    return result;
}

void Cell::Link(Cell *cell, bool both)
{
    if (!cell)
        return;
    // Keeping the first place matters: among equally short chains, PathTo follows the earliest
    // link.
    if (std::find(m_links.begin(), m_links.end(), cell) == m_links.end())
        m_links.push_back(cell);
    // Passing false stops the two cells from calling each other without end.
    if (both)
        cell->Link(this, false);
}

void Cell::Unlink(Cell *cell, bool both)
{
    if (!cell)
        return;
    m_links.erase(std::remove(m_links.begin(), m_links.end(), cell), m_links.end());
    if (both)
        cell->Unlink(this, false);
}

bool Cell::Linked(const Cell *cell) const
{
    return cell && std::find(m_links.begin(), m_links.end(), cell) != m_links.end();
}

std::vector<const Cell *> Cell::Neighbors() const
{
    return {};
}

const Cell *Cell::RandomNeighbor() const
{
    const auto neighbors = Neighbors();
    if (neighbors.empty())
        return nullptr;
    // bounded excludes its upper limit, so the index stays within the list; the empty list has
    // returned above.
    return neighbors[size_t(QRandomGenerator::global()->bounded(qint64(neighbors.size())))];
}

std::vector<const Cell *> Cell::UnlinkedNeighbors() const
{
    std::vector<const Cell *> out;
    for (const Cell *n : Neighbors())
        if (!Linked(n))
            out.push_back(n);
    return out;
}

std::vector<const Cell *> Cell::UnvisitedNeighbors() const
{
    std::vector<const Cell *> out;
    // A cell counts as visited once it has a link of its own.
    for (const Cell *n : Neighbors())
        if (n->m_links.empty())
            out.push_back(n);
    return out;
}

std::vector<const Cell *> Cell::VisitedNeighbors() const
{
    std::vector<const Cell *> out;
    for (const Cell *n : Neighbors())
        if (!n->m_links.empty())
            out.push_back(n);
    return out;
}

QStringList DijkstraPathTo(const Cell *start, const Cell *goal)
{
    if (!start || !goal)
        return {};
    const auto trail = start->Distances().PathTo(goal);
    if (!trail)
        return {};
    // For a chain A-B-C-D the trail holds A, D, C, B. The start is written first and the rest read
    // from the back down to index 1, giving A, B, C, D. When start and goal are the same, the loop
    // does not run.
    QStringList path{start->Table};
    const auto cells = trail->GetCells();
    for (size_t i = cells.size(); i > 1; --i)
        path << cells[i - 1]->Table;
    return path;
}

}  // namespace DEZ_PathKit
