#pragma once

#include <QHash>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

namespace DEZ_PathKit {

class Cell;

// Distances counted in links from a root cell, kept in the order the cells
// were first entered (a search's walk back relies on that order).
class Distances {
public:
    explicit Distances(const Cell *root);

    const Cell *Root() const { return m_root; }
    // -1 for a cell not entered.
    qint64 GetDistance(const Cell *cell) const;
    // Replaces the distance of a cell already entered, keeping its place.
    void SetDistance(const Cell *cell, qint64 distance);
    std::vector<const Cell *> GetCells() const;
    std::vector<const Cell *> KeysToCells() const { return GetCells(); }
    std::vector<qint64> ValuesToInteger() const;
    // The farthest cell; the first of equal maxima, the root when none is
    // farther.
    const Cell *Max() const;
    qint64 MaxDistance() const;

    // The trail from `goal` back to the root: the root, the goal, then each
    // cell of the walk, each walking step taking the first link (in link
    // order) one link closer. None when the goal was not reached, or when a
    // step finds no closer link (links one way only).
    std::optional<Distances> PathTo(const Cell *goal) const;

private:
    const Cell *m_root;
    std::vector<std::pair<const Cell *, qint64>> m_cells;
    QHash<const Cell *, qsizetype> m_index;
};

}  // namespace DEZ_PathKit
