// The report data layer on a large schema: 300 tables of 30 columns with 300
// foreign keys. SchemaLoad (everything the designer reads when it connects)
// is measured beside its anchor, the same catalogue read with plain
// statements through the platform connection; UpdateSQL of 200 fields over 20
// joined tables (connected, so every name is checked against the live file)
// beside its anchor, the same statement rendered by the generator from
// ready-made terms with no model, no search and no checks.

#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/SQLiteReportDatabase.h"
#include "reports/data/SQLGeneratorQMR/Generator.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace DID_UdadezodEro;

namespace {

// Times schema reading and SQL building over one SQLite file, which the first call of File()
// writes and later calls reuse. The benchmarks that need the file call File() ahead of their
// timing loops, so creating it is not counted. Bands() supplies the field names for the model
// path, while the generator anchor spells out its fields and joins by hand and is given no file.
// File(), Bands() and the anchor have to agree on table and column names, so a change to the
// naming or to the parent key in one must be carried to the others.
constexpr int Tables = 300;
// Counts id and parent as well, so the remaining columns run from c2 to c29.
constexpr int Columns = 30;

QString tableName(int i)
{
    return QStringLiteral("t%1").arg(i);
}

const QString &File()
{
    // Declared ahead of path because the lambda uses it. Being static, the folder stays until the
    // program ends and is then removed together with the database.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.path() + QStringLiteral("/big.db");
        SQLiteDatabase db;
        db.SetDatabaseFile(file);
        db.CreateDatabaseFile();
        // One transaction around all the statements spares SQLite a separate commit for each of
        // the 300 tables.
        QString sql = QStringLiteral("BEGIN;");
        for (int t = 0; t < Tables; ++t) {
            QStringList columns{QStringLiteral("id INTEGER PRIMARY KEY")};
            // Each table refers to the one before it; the first to the last.
            columns << QStringLiteral("parent INTEGER REFERENCES %1(id)").arg(tableName((t + Tables - 1) % Tables));
            for (int c = 2; c < Columns; ++c)
                columns << QStringLiteral("c%1 %2").arg(c).arg(c % 2 ? QStringLiteral("TEXT") : QStringLiteral("REAL"));
            // t0 refers to t299 long before that table is created. SQLite accepts this because
            // CREATE TABLE does not look up the parent table.
            sql += QStringLiteral("CREATE TABLE %1 (%2);").arg(tableName(t), columns.join(QStringLiteral(", ")));
        }
        sql += QStringLiteral("COMMIT;");
        db.SQLExecute(sql);
        db.Close();
        return file;
    }();
    return path;
}

void BM_SchemaReadAnchor(benchmark::State &state)
{
    SQLiteDatabase db;
    db.SetDatabaseFile(File());
    db.Connect();
    for (auto _ : state) {
        auto tables = db.SQLSelect(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
        int rows = 0;
        for (tables->MoveFirst(); !tables->IsEOF(); tables->MoveNext()) {
            const QString t = tables->IdxField(1).StringValue();
            rows += db.SQLSelect(QStringLiteral("PRAGMA table_info(\"%1\")").arg(t))->RecordCount();
            rows += db.SQLSelect(QStringLiteral("PRAGMA foreign_key_list('%1')").arg(t))->RecordCount();
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_SchemaReadAnchor)->Unit(benchmark::kMillisecond);

void BM_SchemaLoad(benchmark::State &state)
{
    DBWrapper w(QStringLiteral("SQLite"));
    w.SetSQLiteDatabaseFile(File());
    for (auto _ : state) {
        // The same wrapper is loaded again in each pass, so passes after the first measure a
        // reload over an already filled wrapper.
        w.LoadSchema(nullptr, false);
        benchmark::DoNotOptimize(w.ListTables().size());
    }
    // Read once after timing, from the last load. Both counters should show 300, which tells a
    // full load from one that was fast because it found little.
    state.counters["tables"] = double(w.ListTables().size());
    state.counters["keys"] = double(w.ForeignKeys()->Items.size());
}
BENCHMARK(BM_SchemaLoad)->Unit(benchmark::kMillisecond);

std::vector<BandQuery> Bands()
{
    BandQuery body;
    body.BandType = QStringLiteral("Body");
    // The sort names both ends of the chain, t0 and t19. Both columns are also among the selected
    // ones, which are c2 to c11 of each table, 200 in all.
    body.OrderBy = QStringLiteral("t0.c2 DESC, t19.c3");
    for (int t = 0; t < 20; ++t)
        for (int c = 2; c < 12; ++c)
            body.FieldNames << QStringLiteral("%1.c%2").arg(tableName(t)).arg(c);
    return {body};
}

void BM_GeneratorAnchor(benchmark::State &state)
{
    auto db = std::make_shared<SQLiteReportDatabase>();
    for (auto _ : state) {
        // A new generator for each pass, since fields added to a kept one would pile up from pass
        // to pass.
        SQLGeneratorQMR::Generator g(db);
        g.AddOrderBy(QStringLiteral("t0"), QStringLiteral("c2"), true);
        for (int t = 0; t < 20; ++t)
            for (int c = 2; c < 12; ++c)
                g.AddField(tableName(t), QStringLiteral("c%1").arg(c), QStringLiteral("%1.c%2").arg(tableName(t)).arg(c),
                           QString());
        auto joins = std::make_shared<SQLGeneratorQMR::JoinInfoList>();
        // Pairs each table's parent with the id of the table before it, as the file's foreign keys
        // do: t = 1 gives t0.id with t1.parent, and t = 19 gives the last of 19 joins.
        for (int t = 1; t < 20; ++t)
            joins->push_back(std::make_shared<SQLGeneratorQMR::JoinInfo>(
                std::make_shared<SQLGeneratorQMR::FieldInfo>(tableName(t - 1), QStringLiteral("id"), QString(), QString()),
                std::make_shared<SQLGeneratorQMR::FieldInfo>(tableName(t), QStringLiteral("parent"), QString(), QString()),
                1));
        g.SetJoinArray(joins);
        benchmark::DoNotOptimize(g.SQL());
    }
}
BENCHMARK(BM_GeneratorAnchor)->Unit(benchmark::kMicrosecond);

void BM_UpdateSQL(benchmark::State &state)
{
    DBWrapper w(QStringLiteral("SQLite"));
    w.SetSQLiteDatabaseFile(File());
    w.LoadSchema(nullptr, false);
    w.Connect();
    const auto bands = Bands();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.oDBInfo->UpdateSQLFromBands(bands));
    // Checked after the loop so that the test is not timed; it sees the state left by the last
    // pass.
    if (!w.oDBInfo->sErr.isEmpty() || !w.oDBInfo->sNameErr.isEmpty())
        state.SkipWithError("the statement did not build");
    // Linking t0 to t19 along the ring takes 19 keys, the number of joins the anchor lists by
    // hand.
    state.counters["joins"] = double(w.oDBInfo->aroRelations.size());
}
BENCHMARK(BM_UpdateSQL)->Unit(benchmark::kMicrosecond);

}  // namespace

// The supplied main is enough here, because File() prepares the database on first use.
BENCHMARK_MAIN();
