#include "reports/data/DEZ_PathKit/PathGraph.h"

#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/ForeignKey.h"
#include "reports/model/mStrings.h"

#include <algorithm>

namespace DEZ_PathKit {

PathGraph PathGraph::Build(const QStringList &tableNames,
                           const std::vector<std::shared_ptr<DID_UdadezodEro::ForeignKey>> &keys,
                           QStringList *warnings)
{
    PathGraph graph;
    for (const QString &name : tableNames) {
        const QString key = name.toCaseFolded();
        auto it = graph.m_index.find(key);
        if (it != graph.m_index.end()) {
            // A map keyed by name: the later entry replaces the earlier one
            // in place, keeping its position.
            graph.m_names[size_t(*it)] = name;
            continue;
        }
        graph.m_index.insert(key, int(graph.m_names.size()));
        graph.m_names.push_back(name);
    }
    graph.m_links.resize(graph.m_names.size());
    for (size_t cell = 0; cell < graph.m_names.size(); ++cell) {
        const QString &table = graph.m_names[cell];
        for (const auto &k : keys) {
            if (!k)
                continue;
            QString partner;
            if (TextEquals(k->Table, table))
                partner = k->ForeignTable;
            else if (TextEquals(k->ForeignTable, table))
                partner = k->Table;
            else
                continue;
            const auto it = graph.m_index.find(partner.toCaseFolded());
            if (it == graph.m_index.end()) {
                if (warnings)
                    *warnings << mStrings::This_report_uses_a_table(QString()) + QLatin1Char(' ') + partner +
                                     EndOfLine() + mStrings::which_is_not_present_in(QString());
                continue;
            }
            auto &links = graph.m_links[cell];
            if (std::find(links.begin(), links.end(), *it) == links.end())
                links.push_back(*it);
        }
    }
    return graph;
}

QStringList PathGraph::Links(const QString &name) const
{
    QStringList out;
    const auto it = m_index.find(name.toCaseFolded());
    if (it == m_index.end())
        return out;
    for (int link : m_links[size_t(*it)])
        out << m_names[size_t(link)];
    return out;
}

QStringList PathGraph::DijkstraPathTo(const QString &start, const QString &goal) const
{
    const auto s = m_index.find(start.toCaseFolded());
    const auto g = m_index.find(goal.toCaseFolded());
    if (s == m_index.end() || g == m_index.end())
        return {};
    std::vector<int> distance(m_names.size(), -1);
    distance[size_t(*s)] = 0;
    std::vector<int> frontier{*s};
    while (!frontier.empty()) {
        std::vector<int> next;
        for (int cell : frontier)
            for (int link : m_links[size_t(cell)])
                if (distance[size_t(link)] < 0) {
                    distance[size_t(link)] = distance[size_t(cell)] + 1;
                    next.push_back(link);
                }
        frontier = std::move(next);
    }
    if (distance[size_t(*g)] < 0)
        return {};
    std::vector<int> walk{*g};
    int current = *g;
    while (current != *s) {
        int closer = -1;
        for (int link : m_links[size_t(current)])
            if (distance[size_t(link)] >= 0 && distance[size_t(link)] < distance[size_t(current)]) {
                closer = link;
                break;
            }
        if (closer < 0)
            return {};
        walk.push_back(closer);
        current = closer;
    }
    QStringList path;
    for (auto it = walk.rbegin(); it != walk.rend(); ++it)
        path << m_names[size_t(*it)];
    return path;
}

}  // namespace DEZ_PathKit
