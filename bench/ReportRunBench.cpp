// The 10,000-row report run to pages as the Reports window makes it (the
// report worker thread, pages gathered into a document), first in a fresh
// process and then again in the same process, beside its anchor: a plain
// SQLite C read (prepare, step, every column of every row) of the same
// SELECT on the same file, timed in the same process.
//
// Each measure is a fresh process (this program again with --child on one
// database): the first run there pays for whatever the process has not made
// yet (heap, fonts, formatters). Then the report runs again in the same
// window, each run's pages shown until the next run's replace them, as the
// user's next run does; then each later run in a fresh window, after the
// window's own forgetting on close (the kept text layouts and measures
// dropped, the freed memory given back; the compact kept heights stay), so
// each lays out its pages and touches its memory again. CPU time is the whole process's
// (worker and main thread) over the run; the summary gives min and median
// over the processes and each figure's ratio to its anchor. Every run of
// every process must make the same pages (a fingerprint of every item's
// place, text, style and properties); the bench fails otherwise. Beside the
// times, the page faults of each (the first touches of memory the run
// builds, which dominate its time here, and whose count the load leaves
// alone).
//
//   ReportRunBench [processes] [later runs]        (default 7 and 5)
//   ReportRunBench --save-db=<file>                 the database, for a profiler
//   ReportRunBench --child=<database> <later runs>  one measuring process
//   ReportRunBench --window=<database> <later runs> only the first run and the
//                                                   later runs in its window,
//                                                   for a profiler (two counts'
//                                                   difference is later runs alone)
//   ReportRunBench --anchor=<database> <reads>     only the anchor's reads, for
//                                                   a profiler, the statement on
//                                                   stderr

#include "BenchHome.h"
#include "BenchListReport.h"

#include "platform/Clock.h"
#include "platform/FreedMemory.h"
#include "platform/PoolTask.h"
#include "platform/SQLiteDatabase.h"
#include "platform/TextMeasureCache.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/engine/QMR_Thread.h"
#include "reports/engine/ReportQMR.h"
#include "reports/model/Document.h"
#include "reports/model/GroupItem.h"
#include "reports/model/INameLookup.h"
#include "reports/model/Page.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextLayout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

constexpr int kEntries = 10000;
constexpr int kActivities = 20;

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// First touches of memory pages: on a loaded or virtual machine each costs
// microseconds, and unlike time their count does not depend on the load.
double PageFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_minflt + u.ru_majflt);
}

struct Spent {
    double wall = 0;
    double cpu = 0;
    double faults = 0;
};

template <class F>
Spent Timed(F &&body)
{
    const double wall = WallMs();
    const double cpu = ProcessCpuMs();
    const double faults = PageFaults();
    body();
    return {WallMs() - wall, ProcessCpuMs() - cpu, PageFaults() - faults};
}

// ---- the database and the report: bench/BenchListReport.h ----



DID_UdadezodEro::DBWrapperRef Wrapper(const QString &path, const JSONItemRef &definition)
{
    auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    wrapper->SetSQLiteDatabaseFile(path);
    if (!wrapper->Connect())
        qFatal("cannot connect");
    wrapper->LoadFromJSON(definition);
    return wrapper;
}

// The engine's own statement for the report.
QString Statement(const QString &path, const JSONItemRef &definition)
{
    auto wrapper = Wrapper(path, definition);
    std::vector<DEZ_PrintKit::PrintBandRef> bands;
    const JSONItemRef list = definition->Child(QStringLiteral("Bands"));
    for (int i = 0; i < list->Count(); ++i)
        bands.push_back(DEZ_PrintKit::PrintBand::FromJSON(list->ChildAt(i), nullptr, nullptr));
    return wrapper->oDBInfo->UpdateSQL(bands);
}

// ---- what a run made ----

void AddProperties(QCryptographicHash &hash, const QMR_Zadaru::INameLookup &names)
{
    for (const QString &key : names.Keys()) {
        hash.addData(key.toUtf8());
        const Variant value = names.Lookup(key, Variant());
        if (value.IsObject() || value.GetType() == Variant::Type::Picture)
            hash.addData(QByteArrayView("<object>"));
        else
            hash.addData(value.StringValue().toUtf8());
        hash.addData(QByteArrayView("\x1f"));
    }
}

void AddItem(QCryptographicHash &hash, QMR_Zadaru::Item &item)
{
    hash.addData(QByteArray(typeid(item).name()));
    const QMR_Zadaru::Rect box = item.Bounds();
    hash.addData(QByteArray::number(box.Left(), 'g', 17) + ' ' + QByteArray::number(box.Top(), 'g', 17) + ' ' +
                 QByteArray::number(box.Width(), 'g', 17) + ' ' + QByteArray::number(box.Height(), 'g', 17));
    AddProperties(hash, item);
    if (item.Style())
        AddProperties(hash, *item.Style());
    if (auto group = dynamic_cast<QMR_Zadaru::GroupItem *>(&item))
        for (const auto &child : group->Items())
            AddItem(hash, *child);
    hash.addData(QByteArrayView("\x1e"));
}

// Every item of every page: its class, place, properties and style.
QByteArray Fingerprint(const QMR_Zadaru::Document &document)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (qint64 p = 0; p < document.PageCount(); ++p) {
        hash.addData(QByteArrayView("<page>"));
        for (const auto &item : document.Page(p)->Items())
            AddItem(hash, *item);
    }
    return hash.result().toHex().left(16);
}

// ---- one measuring process ----

struct Run {
    Spent spent;
    std::shared_ptr<QMR_Zadaru::Document> document;
    qint64 pages = 0;
};

// As the preview runs a report: a new engine on the designer's wrapper and
// definition, its copies taken on this thread, the run on a new worker of a
// QMR_Thread, its pages appended to a document there, and this thread
// serving the worker's messages until "Finished".
Run RunAsTheWindowDoes(const QString &path, const JSONItemRef &definition)
{
    Run run;
    run.spent = Timed([&] {
        auto report = std::make_shared<ReportQMR>(Wrapper(path, definition), definition);
        report->PrepareRun();
        QMR_Thread thread;
        QEventLoop loop;
        QObject::connect(&thread, &QMR_Thread::HandleEvent, [&](const QString &name) {
            if (name == QLatin1String("Finished") || name == QLatin1String("Killed"))
                loop.quit();
        });
        auto document = std::make_shared<QMR_Zadaru::Document>();
        thread.SetRunHandler([&](QMR_Thread &worker) {
            const ReportQMR::PageArrayRef pages = report->CreateReport(report->oDBWrapper, &worker);
            if (pages)
                for (const auto &page : *pages) {
                    document->AppendPage(page);
                    worker.Yield();
                }
        });
        thread.Run();
        loop.exec();
        if (!report->LastError().isEmpty())
            qFatal("the run failed: %s", qPrintable(report->LastError()));
        run.pages = report->Pages() ? qint64(report->Pages()->size()) : 0;
        run.document = document;
    });
    return run;
}

// The Reports window's forgetting when it closes.
void ForgetAsTheWindowDoesOnClose()
{
    QMR_Zadaru::TextLayout::ClearCache();
    TextMeasureCache::ClearThisThread();
    FreedMemory::ReturnToSystem();
}

// The anchor: the same statement through the SQLite C interface, every
// column of every row read in its stored type.
Spent PlainSQLiteRead(const QString &path, const QByteArray &sql, qint64 &rows)
{
    return Timed([&] {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            qFatal("cannot open the database");
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            qFatal("cannot prepare: %s", sqlite3_errmsg(db));
        rows = 0;
        quint64 sum = 0;
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER: sum += quint64(sqlite3_column_int64(statement, c)); break;
                case SQLITE_FLOAT: sum += quint64(sqlite3_column_double(statement, c)); break;
                case SQLITE_TEXT:
                    if (const unsigned char *text = sqlite3_column_text(statement, c))
                        sum += text[0] + quint64(sqlite3_column_bytes(statement, c));
                    break;
                case SQLITE_BLOB: sum += quint64(sqlite3_column_bytes(statement, c)); break;
                default: break;
                }
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (sum == 0)
            qFatal("nothing read");
    });
}

// Lets go of a run's pages as the preview pane does: on a pool thread, once
// the next run's pages are shown or the window has closed. Waits for that,
// so the next measure starts where the window would.
void ReleaseAsThePaneDoes(std::shared_ptr<QMR_Zadaru::Document> &document)
{
    std::promise<void> released;
    PoolTask::Start([held = std::move(document), &released]() mutable {
        held.reset();
        released.set_value();
    });
    released.get_future().wait();
}

void Print(const char *kind, const Run &run)
{
    std::printf("%s %.3f %.3f %.0f %lld %s\n", kind, run.spent.wall, run.spent.cpu, run.spent.faults, run.pages,
                Fingerprint(*run.document).constData());
}

// For a profiler: the window's runs and nothing else, no fingerprints.
int WindowOnly(const QString &path, int laterRuns)
{
    FakeClock clock;
    clock.Install();
    const JSONItemRef definition = BenchListReport(path);
    Run shown = RunAsTheWindowDoes(path, definition);
    for (int i = 0; i < laterRuns; ++i) {
        Run again = RunAsTheWindowDoes(path, definition);
        ReleaseAsThePaneDoes(shown.document);
        shown = std::move(again);
    }
    ReleaseAsThePaneDoes(shown.document);
    return 0;
}

// For a profiler: the anchor alone.
int AnchorOnly(const QString &path, int reads)
{
    const QByteArray sql = Statement(path, BenchListReport(path)).toUtf8();
    std::fprintf(stderr, "%s\n", sql.constData());
    for (int i = 0; i < reads; ++i) {
        qint64 rows = 0;
        PlainSQLiteRead(path, sql, rows);
    }
    return 0;
}

int Child(const QString &path, int laterRuns)
{
    // The pages print the run's date: one fixed moment makes every run's
    // pages comparable, in this process and in the others.
    FakeClock clock;
    clock.Install();
    const JSONItemRef definition = BenchListReport(path);

    // One window: its first run, then the report run again in it, each
    // run's pages shown until the next run's replace them. The second run
    // builds beside the first's pages; the runs after it find the memory of
    // the pages they replace.
    {
        Run shown = RunAsTheWindowDoes(path, definition);
        Print("first", shown);
        for (int i = 0; i <= laterRuns; ++i) {
            Run again = RunAsTheWindowDoes(path, definition);
            Print(i == 0 ? "second" : "window", again);
            ReleaseAsThePaneDoes(shown.document);
            shown = std::move(again);
        }
        ReleaseAsThePaneDoes(shown.document);
    }
    ForgetAsTheWindowDoesOnClose();
    // Then each run in a window of its own, closed after it.
    for (int i = 0; i < laterRuns; ++i) {
        {
            Run later = RunAsTheWindowDoes(path, definition);
            Print("later", later);
            ReleaseAsThePaneDoes(later.document);
        }
        ForgetAsTheWindowDoesOnClose();
    }
    // Made after the runs, so the first one finds nothing of the query made.
    const QByteArray sql = Statement(path, definition).toUtf8();
    for (int i = 0; i < laterRuns; ++i) {
        qint64 rows = 0;
        const Spent read = PlainSQLiteRead(path, sql, rows);
        std::printf("anchor %.3f %.3f %.0f %lld -\n", read.wall, read.cpu, read.faults, rows);
    }
    std::fflush(stdout);
    return 0;
}

// ---- the summary over the processes ----

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

double Min(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

int Parent(const QString &self, const QString &path, int processes, int laterRuns)
{
    // Per process: the first run, the second, the median of the runs after
    // it in the same window, the median of the runs in fresh windows, the
    // median of its anchor reads.
    std::map<std::string, std::vector<double>> wall, cpu, faults;
    std::vector<double> firstToLater, firstToWindow, secondToAnchor, windowToAnchor, laterToAnchor, firstToAnchor;
    QByteArray print;
    qint64 pages = 0;
    bool same = true;
    for (int p = 0; p < processes; ++p) {
        const QByteArray command =
            QStringLiteral("'%1' '--child=%2' %3").arg(self, path).arg(laterRuns).toLocal8Bit();
        FILE *child = popen(command.constData(), "r");
        if (!child)
            qFatal("no child");
        std::map<std::string, std::vector<double>> w, c, f;
        char kind[16], mark[64];
        double wallMs = 0, cpuMs = 0, touched = 0;
        long long count = 0;
        while (std::fscanf(child, "%15s %lf %lf %lf %lld %63s", kind, &wallMs, &cpuMs, &touched, &count, mark) == 6) {
            w[kind].push_back(wallMs);
            c[kind].push_back(cpuMs);
            f[kind].push_back(touched);
            if (std::string(kind) == "anchor") {
                if (count != kEntries)
                    same = false;
                continue;
            }
            if (print.isEmpty()) {
                print = mark;
                pages = count;
            } else if (print != mark || pages != count) {
                same = false;
            }
        }
        if (pclose(child) != 0 || w["first"].size() != 1 || w["second"].size() != 1 ||
            w["window"].size() != size_t(laterRuns) ||
            w["later"].size() != size_t(laterRuns) ||
            w["anchor"].size() != size_t(laterRuns))
            qFatal("a measuring process failed");
        for (const char *k : {"first", "second", "window", "later", "anchor"}) {
            wall[k].push_back(Median(w[k]));
            cpu[k].push_back(Median(c[k]));
            faults[k].push_back(Median(f[k]));
        }
        firstToLater.push_back(c["first"][0] / Median(c["later"]));
        firstToWindow.push_back(c["first"][0] / Median(c["window"]));
        secondToAnchor.push_back(c["second"][0] / Median(c["anchor"]));
        windowToAnchor.push_back(Median(c["window"]) / Median(c["anchor"]));
        laterToAnchor.push_back(Median(c["later"]) / Median(c["anchor"]));
        firstToAnchor.push_back(c["first"][0] / Median(c["anchor"]));
        std::printf("process %d: first %.1f ms cpu, second %.1f, in its window again %.1f, in a fresh window %.1f "
                    "(medians of %d), anchor %.1f\n",
                    p + 1, c["first"][0], c["second"][0], Median(c["window"]), Median(c["later"]), laterRuns,
                    Median(c["anchor"]));
        std::fflush(stdout);
    }
    std::printf("\n10,000 rows to %lld pages, every run the same pages: %s (fingerprint %s)\n", pages,
                same ? "yes" : "NO", print.constData());
    std::printf("%d processes; per process the first run, the median of %d later runs and of %d anchor reads\n",
                processes, laterRuns, laterRuns);
    std::printf("%-58s %10s %10s %10s %10s %10s\n", "", "cpu min", "cpu median", "wall min", "wall median",
                "faults med");
    const std::pair<const char *, const char *> rows[] = {
        {"first", "first run in a fresh process"},
        {"second", "second run in the window (first's pages shown)"},
        {"window", "later runs in the same window"},
        {"later", "later run in a fresh window (after a close)"},
        {"anchor", "anchor: plain SQLite C read of the same SELECT"}};
    for (const auto &[key, name] : rows)
        std::printf("%-58s %10.1f %10.1f %10.1f %10.1f %10.0f\n", name, Min(cpu[key]), Median(cpu[key]),
                    Min(wall[key]), Median(wall[key]), Median(faults[key]));
    std::printf("%-58s %10.2f %10.2f   (goal <= 1.5)\n", "ratio first / later (cpu, per process)",
                Min(firstToLater), Median(firstToLater));
    // The same first run against the runs that find its texts measured.
    std::printf("%-58s %10.2f %10.2f\n", "ratio first / same window (cpu, per process)", Min(firstToWindow),
                Median(firstToWindow));
    std::printf("%-58s %10.2f %10.2f\n", "ratio second / anchor (cpu, per process)", Min(secondToAnchor),
                Median(secondToAnchor));
    std::printf("%-58s %10.2f %10.2f   (goal <= 2)\n", "ratio same window / anchor (cpu, per process)",
                Min(windowToAnchor), Median(windowToAnchor));
    std::printf("%-58s %10.2f %10.2f\n", "ratio fresh window / anchor (cpu, per process)", Min(laterToAnchor),
                Median(laterToAnchor));
    std::printf("%-58s %10.2f %10.2f\n", "ratio first / anchor (cpu, per process)", Min(firstToAnchor),
                Median(firstToAnchor));
    return same ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // As the application starts.
    FreedMemory::KeepLargeBlocksOutOfTheHeap();
    FreedMemory::OneHeapForAllThreads();
    BenchHome home;
    QGuiApplication app(argc, argv);
    // The Reports window draws its texts before its first run: the system's
    // list of fonts is read once at the first text an application draws,
    // never within a run of the running application.
    QFontMetricsF(QGuiApplication::font()).lineSpacing();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1 && args[1].startsWith(QLatin1String("--child=")))
        return Child(args[1].mid(8), args.size() > 2 ? args[2].toInt() : 5);
    if (args.size() > 1 && args[1].startsWith(QLatin1String("--window=")))
        return WindowOnly(args[1].mid(9), args.size() > 2 ? args[2].toInt() : 5);
    if (args.size() > 1 && args[1].startsWith(QLatin1String("--anchor=")))
        return AnchorOnly(args[1].mid(9), args.size() > 2 ? args[2].toInt() : 5);

    const QString path = QDir(home.Path()).filePath(QStringLiteral("time.db"));
    BenchListDatabase(path, kActivities, kEntries);
    if (args.size() > 1 && args[1].startsWith(QLatin1String("--save-db=")))
        return QFile::copy(path, args[1].mid(10)) ? 0 : 1;
    const int processes = args.size() > 1 ? std::max(1, args[1].toInt()) : 7;
    const int laterRuns = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    return Parent(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), path, processes, laterRuns);
}
