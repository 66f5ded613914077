#include "ReportDataFixture.h"

#include "reports/data/DEZ_PathKit/PathGraph.h"
#include "reports/data/DID_UdadezodEro/ForeignKey.h"
#include "reports/data/DID_UdadezodEro/Relations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace DID_UdadezodEro;

namespace {

// A worker searching a model's chains while the main thread replaces the
// model's keys and rebuilds its graph, as the relations editor's OK and a
// schema load do during a run's query build. Every search must see one
// whole graph (old or new), never a half-built one; the sanitizer build
// (scripts/tsan-test.sh) reports any unguarded access.
class PathConcurrency : public ReportDataFixture {};

TEST_F(PathConcurrency, AWorkerSearchesWhileTheMainThreadRebuilds)
{
    auto wrapper = loaded();
    const ForeignKeyListRef keys = wrapper->ForeignKeys();
    std::vector<ForeignKeyRef> original;
    {
        std::lock_guard lock(keys->Mutex());
        original = keys->Items;
    }
    ASSERT_FALSE(original.empty());
    auto extra = std::make_shared<ForeignKey>();
    extra->Table = QStringLiteral("entries");
    extra->Column = QStringLiteral("note");
    extra->ForeignTable = QStringLiteral("customers");
    extra->ForeignColumn = QStringLiteral("name");
    extra->ManualEntry = true;
    extra->CreateName();

    std::atomic<bool> done{false};
    std::atomic<int> searches{0};
    std::atomic<int> wrong{0};
    std::thread worker([&] {
        while (!done.load() || searches.load() == 0) {
            Relations chain(keys);
            // customers -> orders is one step in both key sets the main
            // thread switches between.
            const bool found = chain.LazyLoadRelation(QStringLiteral("customers"), QStringLiteral("orders"));
            if (!found || chain.GetJoins().size() != 1 || chain.GetJoins()[0]->Table != QStringLiteral("orders"))
                ++wrong;
            const auto graph = keys->Graph();
            if (graph->DijkstraPathTo(QStringLiteral("orders"), QStringLiteral("customers")).size() != 2)
                ++wrong;
            ++searches;
        }
    });

    for (int round = 0; round < 200; ++round) {
        {
            // What the relations editor's OK does: the whole replacement under
            // the list's lock, then the rebuild.
            std::lock_guard lock(keys->Mutex());
            wrapper->ForeignKeysClear();
            for (const auto &k : original)
                wrapper->ForeignKeysAppend(k);
            if (round % 2)
                wrapper->ForeignKeysAppend(extra);
        }
        EXPECT_TRUE(wrapper->oDBInfo->BuildPathingCells().isEmpty());
    }
    done = true;
    worker.join();
    EXPECT_GT(searches.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    // The last round left the extra key: entries now reach customers directly.
    EXPECT_EQ(keys->Graph()->DijkstraPathTo(QStringLiteral("entries"), QStringLiteral("customers")),
              QStringList({"entries", "customers"}));
}

}  // namespace
