// Join graphs and the data filter window at size: 300 tables joined in a ring
// by 300 foreign keys.
// - BM_GraphRebuild (a whole PathGraph: cells, links, warnings) beside its
//   anchor BM_GraphLinkAnchor, the same links gathered into a plain hash of
//   index lists from the same names and keys (no cells, no ordered links).
// - BM_Search20 (the names of the 20-table chain t0 .. t20, the whole ring
//   measured as the search does) beside BM_SearchAnchor, a bare
//   breadth-first pass over int adjacency lists of the same ring.
// - BM_FilterOpen500 (winDBFilter shown with 500 conditions and closed by
//   its queued Cancel) beside BM_FilterOpenEmptyAnchor, the same window shown
//   and closed with no condition.

#include "BenchHome.h"
#include "platform/SQLiteDatabase.h"
#include "reports/data/DEZ_PathKit/PathGraph.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/ForeignKey.h"
#include "reports/designer/relations/winDBFilter.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace DID_UdadezodEro;

namespace {

constexpr int Tables = 300;

QString tableName(int i)
{
    return QStringLiteral("T%1").arg(i);
}

const QStringList &Names()
{
    static const QStringList names = [] {
        QStringList out;
        for (int t = 0; t < Tables; ++t)
            out << tableName(t);
        return out;
    }();
    return names;
}

// Each table refers to the one before it, the first to the last; the keys
// spell the names in lower case, as a hand-entered key may.
const std::vector<ForeignKeyRef> &Keys()
{
    static const std::vector<ForeignKeyRef> keys = [] {
        std::vector<ForeignKeyRef> out;
        for (int t = 0; t < Tables; ++t) {
            auto k = std::make_shared<ForeignKey>();
            k->Table = tableName(t).toLower();
            k->Column = QStringLiteral("parent");
            k->ForeignTable = tableName((t + Tables - 1) % Tables).toLower();
            k->ForeignColumn = QStringLiteral("id");
            k->CreateName();
            out.push_back(k);
        }
        return out;
    }();
    return keys;
}

void BM_GraphRebuild(benchmark::State &state)
{
    for (auto _ : state) {
        QStringList warnings;
        auto graph = DEZ_PathKit::PathGraph::Build(Names(), Keys(), &warnings);
        benchmark::DoNotOptimize(graph.CellCount());
    }
}
BENCHMARK(BM_GraphRebuild)->Unit(benchmark::kMillisecond);

void BM_GraphLinkAnchor(benchmark::State &state)
{
    for (auto _ : state) {
        QHash<QString, int> index;
        for (int i = 0; i < Names().size(); ++i)
            index.insert(Names()[i].toCaseFolded(), i);
        std::vector<std::vector<int>> links(size_t(Names().size()));
        for (const auto &k : Keys()) {
            const int a = index.value(k->Table.toCaseFolded(), -1);
            const int b = index.value(k->ForeignTable.toCaseFolded(), -1);
            if (a >= 0 && b >= 0) {
                links[size_t(a)].push_back(b);
                links[size_t(b)].push_back(a);
            }
        }
        benchmark::DoNotOptimize(links.data());
    }
}
BENCHMARK(BM_GraphLinkAnchor)->Unit(benchmark::kMillisecond);

void BM_Search20(benchmark::State &state)
{
    const auto graph = DEZ_PathKit::PathGraph::Build(Names(), Keys(), nullptr);
    const QString from = tableName(0), to = tableName(20);
    for (auto _ : state) {
        const QStringList path = graph.DijkstraPathTo(from, to);
        if (path.size() != 21)
            state.SkipWithError("wrong chain");
        benchmark::DoNotOptimize(path.size());
    }
}
BENCHMARK(BM_Search20)->Unit(benchmark::kMicrosecond);

void BM_SearchAnchor(benchmark::State &state)
{
    std::vector<std::vector<int>> links(Tables);
    for (int t = 0; t < Tables; ++t) {
        links[size_t(t)].push_back((t + Tables - 1) % Tables);
        links[size_t(t)].push_back((t + 1) % Tables);
    }
    for (auto _ : state) {
        std::vector<int> distance(Tables, -1);
        distance[0] = 0;
        std::vector<int> frontier{0};
        while (!frontier.empty()) {
            std::vector<int> next;
            for (int c : frontier)
                for (int l : links[size_t(c)])
                    if (distance[size_t(l)] < 0) {
                        distance[size_t(l)] = distance[size_t(c)] + 1;
                        next.push_back(l);
                    }
            frontier = std::move(next);
        }
        benchmark::DoNotOptimize(distance[20]);
    }
}
BENCHMARK(BM_SearchAnchor)->Unit(benchmark::kMicrosecond);

const QString &FilterFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.path() + QStringLiteral("/filter.db");
        SQLiteDatabase db;
        db.SetDatabaseFile(file);
        db.CreateDatabaseFile();
        db.SQLExecute(QStringLiteral("CREATE TABLE orders (id INTEGER PRIMARY KEY, total REAL, note TEXT);"));
        db.Close();
        return file;
    }();
    return path;
}

void openFilter(benchmark::State &state, int count)
{
    auto wrapper = std::make_shared<DBWrapper>(QStringLiteral("SQLite"));
    wrapper->SetSQLiteDatabaseFile(FilterFile());
    wrapper->LoadSchema(nullptr, false);
    QueryConditionList conditions;
    for (int i = 0; i < count; ++i) {
        auto c = std::make_shared<QueryCondition>();
        c->Field = QStringLiteral("orders.total");
        c->Type = QStringLiteral("SQLite|Double");
        c->Operator = QStringLiteral(">");
        c->Value = QString::number(i);
        c->AndOr = i % 2 ? QStringLiteral("AND") : QStringLiteral("OR");
        c->bIsRuntime = i % 7 == 0;
        c->Leading = i % 5 == 0;
        conditions.push_back(c);
    }
    for (auto _ : state) {
        winDBFilter w;
        QTimer::singleShot(0, &w, [&w] { w.reject(); });
        const auto result = w.Display(wrapper, conditions, {QStringLiteral("orders.total")});
        if (result)
            state.SkipWithError("not cancelled");
    }
}

void BM_FilterOpen500(benchmark::State &state)
{
    openFilter(state, 500);
}
BENCHMARK(BM_FilterOpen500)->Unit(benchmark::kMillisecond);

void BM_FilterOpenEmptyAnchor(benchmark::State &state)
{
    openFilter(state, 0);
}
BENCHMARK(BM_FilterOpenEmptyAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
