/*
 * Hands the join graph in and out under the list's lock. SetGraph swaps the pointer, so a search
 * holding the earlier graph finishes on that one.
 */
#include "reports/data/DID_UdadezodEro/ForeignKeyList.h"

#include "reports/data/DEZ_PathKit/PathGraph.h"

namespace DID_UdadezodEro {

ForeignKeyList::ForeignKeyList() : m_graph(std::make_shared<DEZ_PathKit::PathGraph>())
{
}

std::shared_ptr<const DEZ_PathKit::PathGraph> ForeignKeyList::Graph() const
{
    std::lock_guard lock(m_mutex);
    return m_graph;
}

void ForeignKeyList::SetGraph(std::shared_ptr<const DEZ_PathKit::PathGraph> graph)
{
    std::lock_guard lock(m_mutex);
    m_graph = graph ? std::move(graph) : std::make_shared<DEZ_PathKit::PathGraph>();
}

}  // namespace DID_UdadezodEro
