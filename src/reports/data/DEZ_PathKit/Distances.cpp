/*
 * Stores link counts from a root cell and walks them back into a trail. m_cells keeps the cells in
 * order of entry and m_index gives each cell's position there; entries are never removed, so
 * positions stay valid. The constructor enters the root first, and DijkstraPathTo relies on
 * finding it at index 0.
 */
#include "reports/data/DEZ_PathKit/Distances.h"

#include "reports/data/DEZ_PathKit/Cell.h"

namespace DEZ_PathKit {

Distances::Distances(const Cell *root) : m_root(root)
{
    SetDistance(root, 0);
}

qint64 Distances::GetDistance(const Cell *cell) const
{
    const auto it = m_index.constFind(cell);
    return it == m_index.cend() ? -1 : m_cells[size_t(*it)].second;
}

void Distances::SetDistance(const Cell *cell, qint64 distance)
{
    const auto it = m_index.constFind(cell);
    if (it != m_index.cend()) {
        m_cells[size_t(*it)].second = distance;
        return;
    }
    // The index is taken before the append, when the size is still the new cell's position.
    m_index.insert(cell, qsizetype(m_cells.size()));
    m_cells.emplace_back(cell, distance);
}

std::vector<const Cell *> Distances::GetCells() const
{
    std::vector<const Cell *> out;
    out.reserve(m_cells.size());
    for (const auto &entry : m_cells)
        out.push_back(entry.first);
    return out;
}

std::vector<qint64> Distances::ValuesToInteger() const
{
    std::vector<qint64> out;
    out.reserve(m_cells.size());
    for (const auto &entry : m_cells)
        out.push_back(entry.second);
    return out;
}

const Cell *Distances::Max() const
{
    const Cell *farthest = m_root;
    qint64 most = GetDistance(m_root);
    // Only a greater distance replaces the choice: for 0, 1, 2, 2 the third cell wins.
    for (const auto &[cell, distance] : m_cells)
        if (distance > most) {
            farthest = cell;
            most = distance;
        }
    return farthest;
}

qint64 Distances::MaxDistance() const
{
    return GetDistance(Max());
}

std::optional<Distances> Distances::PathTo(const Cell *goal) const
{
    const qint64 goalDistance = GetDistance(goal);
    if (goalDistance < 0)
        return std::nullopt;
    Distances trail(m_root);
    trail.SetDistance(goal, goalDistance);
    const Cell *current = goal;
    while (current != m_root) {
        const Cell *closer = nullptr;
        const qint64 here = GetDistance(current);
        for (const Cell *link : current->GetLinks()) {
            const qint64 d = GetDistance(link);
            // Cells never reached give -1 and are skipped. Each step must lower the distance, so
            // the walk cannot circle.
            if (d >= 0 && d < here) {
                closer = link;
                break;
            }
        }
        // With a link A to B but none back, B is reached at distance 1, yet the walk from B ends
        // here.
        if (!closer)
            return std::nullopt;
        // On the last step this is the root, which is already entered and so keeps its first
        // place.
        trail.SetDistance(closer, GetDistance(closer));
        current = closer;
    }
    return trail;
}

}  // namespace DEZ_PathKit
