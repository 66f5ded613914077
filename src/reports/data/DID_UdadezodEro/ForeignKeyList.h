#pragma once

#include "platform/Object.h"
#include "reports/data/DID_UdadezodEro/ForeignKey.h"

#include <memory>
#include <mutex>
#include <vector>

namespace DEZ_PathKit {
class PathGraph;
}

namespace DID_UdadezodEro {

// A schema model's foreign keys: one shared object that the model, its
// wrapper and every relation built on it see alike, together with the join
// graph built from them. The lock guards both; a relation searches the graph
// of the list it was given, as it stood when the search began.
class ForeignKeyList : public Object {
public:
    ForeignKeyList();

    std::vector<ForeignKeyRef> Items;

    std::recursive_mutex &Mutex() const { return m_mutex; }
    // The graph last built for this list; never null (an empty graph until
    // the first build, so that a search in it finds no chain).
    std::shared_ptr<const DEZ_PathKit::PathGraph> Graph() const;
    void SetGraph(std::shared_ptr<const DEZ_PathKit::PathGraph> graph);

private:
    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<const DEZ_PathKit::PathGraph> m_graph;
};

using ForeignKeyListRef = std::shared_ptr<ForeignKeyList>;

}  // namespace DID_UdadezodEro
