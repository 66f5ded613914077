// The report engine on a time database of 10,000 entries over 20 activities:
// a Letter report (page header "Printed: //", page footer "Page #### of
// %%%%", a group per activity with a sum trailer, five body fields with a
// short date, a number pattern and a growing text, alternating colours) of
// about 200 pages. Each figure beside its anchor, measured in the same run:
// - the run to pages, query included, against reading the same rows of the
//   same statement straight through the platform's SQLite class;
// - the run's pages written as PDF into memory, against drawing the same
//   texts at the same places straight on a QPdfWriter;
// - the run with a five-line body script, against the plain run and against
//   lua5.4 doing a comparable per-row loop;
// - Kill to "Killed" (and to the worker's end) through the report thread,
//   against the delivery of the run's "Start" on the same path;
// - the peak memory of each, from the kernel's high-water mark.
// The machine is shared: CPU time is reported beside wall time, and a summary
// at the end gives each figure's ratio to its anchor.

#include "BenchHome.h"
#include "BenchListReport.h"
#include "support/ResidentMemory.h"

#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/engine/QMR_Thread.h"
#include "reports/engine/ReportQMR.h"
#include "reports/model/Document.h"
#include "reports/model/Page.h"
#include "reports/model/RectItem.h"
#include "reports/model/TextItem.h"
#include "reports/model/TextLayout.h"
#include "reports/model/View.h"
#include "reports/model/renderers/QMR_ZadaruDynaPDF.h"

#include "platform/GraphicsSurface.h"
#include "platform/TextMeasureCache.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 10000;
constexpr int kActivities = 20;

// ---- measuring ----

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double ChildrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-3;
}

double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double StatusKb(const char *key)
{
    return double(ProcessStatusKiB(key));
}

struct Figure {
    double wallMs = 0;
    double cpuMs = 0;
    double peakMb = 0;
    double peakTotalMb = 0;
    // In the fresh process: the first run, fonts and formatters still to make.
    double firstWallMs = 0;
    double firstCpuMs = 0;
    int runs = 0;
    std::vector<double> cpus;
    void Add(double wall, double cpu)
    {
        wallMs += wall;
        cpuMs += cpu;
        cpus.push_back(cpu);
        ++runs;
    }
    double CpuMin() const { return cpus.empty() ? 0 : *std::min_element(cpus.begin(), cpus.end()); }
    double CpuMedian() const
    {
        if (cpus.empty())
            return 0;
        std::vector<double> sorted = cpus;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double Wall() const { return runs ? wallMs / runs : 0; }
    double Cpu() const { return runs ? cpuMs / runs : 0; }
};

std::map<std::string, Figure> &Figures()
{
    static std::map<std::string, Figure> figures;
    return figures;
}

// Times one pass: wall and this thread's CPU.
template <class F>
void Timed(benchmark::State &state, const char *name, F &&body)
{
    const double wall = WallMs();
    const double cpu = ThreadCpuMs();
    body();
    const double wallSpent = WallMs() - wall;
    Figures()[name].Add(wallSpent, ThreadCpuMs() - cpu);
    state.SetIterationTime(wallSpent / 1e3);
}

// ---- the database and the report ----

class Fixture {
public:
    Fixture()
    {
        // A child measuring its peak works on its parent's database.
        path = qEnvironmentVariable(kDatabaseVariable);
        if (path.isEmpty()) {
            path = QDir(home.Path()).filePath(QStringLiteral("time.db"));
            makeDatabase();
        }
        plain = definition(QString());
        scripted = definition(QString::fromLatin1(kBodyScript));
    }

    static constexpr const char *kDatabaseVariable = "TB_ENGINE_BENCH_DB";

    void makeDatabase() { BenchListDatabase(path, kActivities, kEntries); }

    DID_UdadezodEro::DBWrapperRef Wrapper() const
    {
        auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
        wrapper->SetSQLiteDatabaseFile(path);
        if (!wrapper->Connect())
            qFatal("cannot connect");
        wrapper->LoadFromJSON(plain);
        return wrapper;
    }

    // The engine's own statement for the report.
    QString Statement() const
    {
        auto wrapper = Wrapper();
        std::vector<DEZ_PrintKit::PrintBandRef> bands;
        const JSONItemRef list = plain->Child(QStringLiteral("Bands"));
        for (int i = 0; i < list->Count(); ++i)
            bands.push_back(DEZ_PrintKit::PrintBand::FromJSON(list->ChildAt(i), nullptr, nullptr));
        return wrapper->oDBInfo->UpdateSQL(bands);
    }

    static constexpr const char *kBodyScript =
        "Dim hours As Double = SC_GetFieldDoubleValue(\"dur\")\n"
        "Dim note As String = SC_GetFieldStringValue(\"note\")\n"
        "If hours > 6 Then SC_SetStyle(\"dur\", \"Warn\")\n"
        "If Len(note) > 40 Then SC_SetStyle(\"note\", \"Small\")\n"
        "If SC_GetCounter() Mod 2 = 0 Then SC_SetStyle(\"id\", \"Body\")\n";

    BenchHome home;
    QString path;
    JSONItemRef plain;
    JSONItemRef scripted;

private:
    JSONItemRef definition(const QString &bodyScript) const
    {
        JSONItemRef report = BenchListReport(path);
        if (!bodyScript.isEmpty()) {
            JSONItemRef body = report->Child(QStringLiteral("Bands"))->ChildAt(2);
            body->SetValue(QStringLiteral("script"), bodyScript);
        }
        return report;
    }
};

Fixture &Data()
{
    static Fixture fixture;
    return fixture;
}

ReportQMR::PageArrayRef RunToPages(const JSONItemRef &definition, QString *error = nullptr)
{
    ReportQMR engine(Data().Wrapper(), definition);
    engine.PrepareRun();
    ReportQMR::PageArrayRef pages = engine.CreateReport(engine.oDBWrapper, nullptr);
    if (error)
        *error = engine.LastError() + engine.ScriptErrors().join(QStringLiteral(", "));
    return pages;
}

struct Counts {
    int texts = 0;
    int growing = 0;
    int coloured = 0;
};

// Texts, growing texts and rows with a background: the runs compared make
// the same kinds of items.
Counts CountItems(const ReportQMR::PageArray &pages)
{
    Counts n;
    for (const auto &page : pages)
        for (const auto &item : page->Items())
            if (auto row = std::dynamic_pointer_cast<QMR_Zadaru::GroupItem>(item)) {
                const auto children = row->Items();
                if (!children.empty() && std::dynamic_pointer_cast<QMR_Zadaru::RectItem>(children.front()) &&
                    children.front()->Bounds().Width() > 0)
                    ++n.coloured;
                for (const auto &child : children)
                    if (auto text = std::dynamic_pointer_cast<QMR_Zadaru::TextItem>(child)) {
                        ++n.texts;
                        n.growing += text->AutoAdjustHeight();
                    }
            }
    return n;
}


// ---- anchor: the same rows read straight from SQLite ----

void BM_Anchor_SQLiteReadOfTheRows(benchmark::State &state)
{
    const QString sql = Data().Statement();
    qint64 rows = 0;
    for (auto _ : state) {
        Timed(state, "anchor: SQLite read of the rows", [&] {
            SQLiteDatabase db;
            db.SetDatabaseFile(Data().path);
            db.Connect();
            RecordSetRef records = db.SQLSelect(sql);
            rows = 0;
            QString all;
            while (records && !records->IsEOF()) {
                for (int i = 1; i <= records->FieldCount(); ++i)
                    all += records->IdxField(i).StringValue();
                ++rows;
                records->MoveNext();
            }
            benchmark::DoNotOptimize(all.size());
        });
    }
    if (rows != kEntries)
        state.SkipWithError("the statement did not read every entry");
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_Anchor_SQLiteReadOfTheRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the run to pages ----

void runToPages(benchmark::State &state, const char *name, const JSONItemRef &definition)
{
    ReportQMR::PageArrayRef pages;
    QString error;
    // One pass before the clock: the passes measured find the fonts, the
    // formatters and the heap as a run after the first finds them.
    pages = RunToPages(definition, &error);
    for (auto _ : state) {
        // The last pass's pages go before the clock starts, and with them
        // the measured texts: every pass measures its texts as a first run.
        pages.reset();
        QMR_Zadaru::TextLayout::ClearCache();
        Timed(state, name, [&] { pages = RunToPages(definition, &error); });
    }
    if (!pages || pages->empty() || !error.isEmpty()) {
        state.SkipWithError(("no pages: " + error).toStdString().c_str());
        return;
    }
    state.counters["pages"] = double(pages->size());
    const Counts counts = CountItems(*pages);
    state.counters["texts"] = counts.texts;
    state.counters["growing"] = counts.growing;
    state.counters["coloured_rows"] = counts.coloured;
}

void BM_RunToPages(benchmark::State &state)
{
    runToPages(state, "run to pages (query included)", Data().plain);
}
BENCHMARK(BM_RunToPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RunToPagesWithAFiveLineBodyScript(benchmark::State &state)
{
    runToPages(state, "run to pages, five-line body script", Data().scripted);
}
BENCHMARK(BM_RunToPagesWithAFiveLineBodyScript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Anchor of the script: lua5.4 making 10,000 rows of five fields and running
// five comparable lines on each (two field reads, three tests setting a
// style), all in one process (its start is about a millisecond).
void BM_Anchor_LuaFiveLinesPerRow(benchmark::State &state)
{
    const std::filesystem::path script = std::filesystem::path(TB_TESTS_DIR).parent_path() / "bench" /
                                         "EngineBenchRows.lua";
    const std::string command = "lua5.4 '" + script.string() + "' > /dev/null";
    for (auto _ : state) {
        const double wall = WallMs();
        const double cpu = ChildrenCpuMs();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("lua5.4 did not run");
            return;
        }
        const double spent = WallMs() - wall;
        Figures()["anchor: lua5.4 five lines per row"].Add(spent, ChildrenCpuMs() - cpu);
        state.SetIterationTime(spent / 1e3);
    }
}
BENCHMARK(BM_Anchor_LuaFiveLinesPerRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- PDF in memory ----

const ReportQMR::PageArrayRef &RunPages()
{
    static ReportQMR::PageArrayRef pages = RunToPages(Data().plain);
    return pages;
}

QMR_Zadaru::View Unit()
{
    QMR_Zadaru::View v;
    v.Scale = 1;
    return v;
}

struct PlacedText {
    QPointF at;
    QString text;
};

// Anchor: every text of the run's pages drawn at its place straight on a
// QPdfWriter in the body font.
void BM_Anchor_QPdfWriterTextsOfThePages(benchmark::State &state)
{
    std::vector<std::vector<PlacedText>> pages;
    for (const auto &page : *RunPages()) {
        auto &texts = pages.emplace_back();
        for (const auto &item : page->Items())
            if (auto row = std::dynamic_pointer_cast<QMR_Zadaru::GroupItem>(item))
                for (const auto &child : row->Items())
                    if (auto text = std::dynamic_pointer_cast<QMR_Zadaru::TextItem>(child)) {
                        const auto box = text->Bounds();
                        texts.push_back({QPointF(row->Left() + box.Left(), row->Top() + box.Top() + 8), text->Text()});
                    }
    }
    qint64 size = 0;
    for (auto _ : state) {
        Timed(state, "anchor: QPdfWriter, the same texts", [&] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QSize(612, 792), QPageSize::Point, QString(), QPageSize::ExactMatch));
            writer.setPageMargins(QMarginsF());
            QPainter p(&writer);
            p.setFont(GraphicsSurface::MakeFont(QStringLiteral("Liberation Sans"), 8));
            for (size_t i = 0; i < pages.size(); ++i) {
                if (i > 0)
                    writer.newPage();
                for (const PlacedText &t : pages[i])
                    p.drawText(t.at, t.text);
            }
            p.end();
            size = bytes.size();
        });
    }
    state.counters["pages"] = double(pages.size());
    state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_Anchor_QPdfWriterTextsOfThePages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PagesToPdfInMemory(benchmark::State &state)
{
    auto doc = std::make_shared<QMR_Zadaru::Document>();
    for (const auto &page : *RunPages())
        doc->AppendPage(page);
    qint64 size = 0;
    for (auto _ : state) {
        // As File > Export > PDF after a run finds it: the run laid out the
        // growing texts (kept, shared), but no width of this thread is kept.
        TextMeasureCache::ClearThisThread();
        Timed(state, "pages to PDF in memory", [&] {
            QMR_ZadaruDynaPDF::Renderer pdf;
            doc->Render(&pdf, Unit());
            size = pdf.m_sBuffer.size();
        });
    }
    state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_PagesToPdfInMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- stopping ----

void ServeUntil(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
}

// Kill after the given milliseconds of run (-1: at the first page message,
// when the layout starts). Kill to "Killed" delivered on this thread, and to
// the worker's end (the run unwound and its copies freed); the anchor is the
// delivery of "Start" after Run, the same queued path.
void BM_KillToKilled(benchmark::State &state)
{
    const int delay = int(state.range(0));
    const std::string where = delay < 0 ? "at layout" : "after " + std::to_string(delay) + " ms";
    double worstKilled = 0, worstEnd = 0, worstStart = 0;
    for (auto _ : state) {
        ReportQMR engine(Data().Wrapper(), Data().plain);
        engine.PrepareRun();
        QMR_Thread thread;
        double started = 0, killed = 0, finishedEarly = 0;
        bool layout = false;
        QObject::connect(&thread, &QMR_Thread::HandleEvent, [&](const QString &name) {
            if (name == QLatin1String("Start"))
                started = WallMs();
            else if (name == QLatin1String("Killed"))
                killed = WallMs();
            else if (name == QLatin1String("Finished") && !killed)
                finishedEarly = WallMs();
        });
        QObject::connect(&thread, &QMR_Thread::UIUpdate, [&](const DictionaryRef &u) {
            if (u->HasKey(QStringLiteral("msg")))
                layout = true;
        });
        thread.SetRunHandler([&](QMR_Thread &t) { engine.CreateReport(engine.oDBWrapper, &t); });
        const double runAt = WallMs();
        thread.Run();
        ServeUntil([&] { return started != 0; });
        if (delay < 0)
            ServeUntil([&] { return layout || finishedEarly != 0; });
        else
            ServeUntil([&] { return WallMs() - started >= delay || finishedEarly != 0; });
        const double killAt = WallMs();
        thread.Kill();
        ServeUntil([&] { return killed != 0 || finishedEarly != 0; });
        ServeUntil([&] { return thread.LiveWorkers() == 0; });
        const double endAt = WallMs();
        if (finishedEarly != 0 || killed == 0) {
            state.SkipWithError("the run ended before the kill");
            return;
        }
        if (!engine.Killed()) {
            state.SkipWithError("the engine did not see the kill");
            return;
        }
        Figures()["Kill to \"Killed\", " + where].Add(killed - killAt, 0);
        Figures()["Kill to the worker's end, " + where].Add(endAt - killAt, 0);
        Figures()["anchor: Run to \"Start\" delivered"].Add(started - runAt, 0);
        worstKilled = std::max(worstKilled, killed - killAt);
        worstEnd = std::max(worstEnd, endAt - killAt);
        worstStart = std::max(worstStart, started - runAt);
        state.SetIterationTime((killed - killAt) / 1e3);
    }
    state.counters["worst_killed_ms"] = worstKilled;
    state.counters["worst_end_ms"] = worstEnd;
    state.counters["worst_start_ms"] = worstStart;
}
BENCHMARK(BM_KillToKilled)->Arg(50)->Arg(300)->Arg(-1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- peak memory ----

// A fresh process per measure (this program again, on the same database): in
// this one the heap has grown and kept what the passes before freed. The
// child prints its resident size before the step and its high-water mark
// after it, in kB.
int MeasurePeakInChild(const QString &what)
{
    const double before = StatusKb("VmRSS");
    const double wall = WallMs();
    const double cpu = ThreadCpuMs();
    std::vector<std::shared_ptr<void>> kept;
    if (what == QLatin1String("sqlite")) {
        SQLiteDatabase db;
        db.SetDatabaseFile(Data().path);
        db.Connect();
        kept.push_back(db.SQLSelect(Data().Statement()));
    } else {
        ReportQMR::PageArrayRef pages = RunToPages(what == QLatin1String("script") ? Data().scripted : Data().plain);
        kept.push_back(pages);
        if (what == QLatin1String("pdf")) {
            auto doc = std::make_shared<QMR_Zadaru::Document>();
            for (const auto &page : *pages)
                doc->AppendPage(page);
            auto pdf = std::make_shared<QMR_ZadaruDynaPDF::Renderer>();
            doc->Render(pdf.get(), Unit());
            kept.push_back(pdf);
        }
    }
    std::printf("%.0f %.0f %.1f %.1f\n", before, StatusKb("VmHWM"), WallMs() - wall, ThreadCpuMs() - cpu);
    return 0;
}

void BM_PeakMemoryInAFreshProcess(benchmark::State &state)
{
    static const char *const kinds[][2] = {{"sqlite", "anchor: SQLite read of the rows"},
                                           {"pages", "run to pages (query included)"},
                                           {"script", "run to pages, five-line body script"},
                                           {"pdf", "pages to PDF in memory"}};
    const std::string self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
    setenv(Fixture::kDatabaseVariable, Data().path.toUtf8().constData(), 1);
    for (auto _ : state) {
        for (const auto &kind : kinds) {
            const std::string command = "'" + self + "' --peak=" + kind[0];
            FILE *child = popen(command.c_str(), "r");
            double before = 0, peak = 0, wall = 0, cpu = 0;
            if (!child || std::fscanf(child, "%lf %lf %lf %lf", &before, &peak, &wall, &cpu) != 4) {
                if (child)
                    pclose(child);
                state.SkipWithError("the measuring child said nothing");
                return;
            }
            pclose(child);
            Figure &f = Figures()[kind[1]];
            // The PDF's own figure is the growth beyond its pages.
            f.peakMb = (peak - before) / 1024.0;
            f.peakTotalMb = peak / 1024.0;
            f.firstWallMs = wall;
            f.firstCpuMs = cpu;
            state.counters[std::string(kind[0]) + "_MB"] = f.peakMb;
        }
    }
    unsetenv(Fixture::kDatabaseVariable);
}
BENCHMARK(BM_PeakMemoryInAFreshProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintSummary()
{
    auto &f = Figures();
    auto row = [&](const std::string &name, const std::string &anchor) {
        if (!f.count(name))
            return;
        const Figure &a = f.count(anchor) ? f.at(anchor) : Figure();
        const Figure &m = f.at(name);
        std::printf("%-48s wall %8.1f ms  cpu %8.1f ms | %-36s wall %7.1f  cpu %7.1f | ratio wall %5.2f cpu %5.2f\n",
                    name.c_str(), m.Wall(), m.Cpu(), anchor.c_str(), a.Wall(), a.Cpu(),
                    a.Wall() > 0 ? m.Wall() / a.Wall() : 0.0, a.Cpu() > 0 ? m.Cpu() / a.Cpu() : 0.0);
    };
    std::printf("\nSummary (means per pass; peak = high-water mark of a fresh process above its size before the "
                "step; for the PDF: pages and PDF together)\n");
    row("run to pages (query included)", "anchor: SQLite read of the rows");
    row("run to pages, five-line body script", "run to pages (query included)");
    row("run to pages, five-line body script", "anchor: lua5.4 five lines per row");
    row("pages to PDF in memory", "anchor: QPdfWriter, the same texts");
    if (f.count("pages to PDF in memory") && f.count("anchor: QPdfWriter, the same texts")) {
        const Figure &m = f.at("pages to PDF in memory");
        const Figure &a = f.at("anchor: QPdfWriter, the same texts");
        std::printf("%-48s cpu min %8.1f median %8.1f | anchor min %7.1f median %7.1f | ratio min %5.2f median %5.2f\n",
                    "pages to PDF in memory", m.CpuMin(), m.CpuMedian(), a.CpuMin(), a.CpuMedian(),
                    a.CpuMin() > 0 ? m.CpuMin() / a.CpuMin() : 0.0,
                    a.CpuMedian() > 0 ? m.CpuMedian() / a.CpuMedian() : 0.0);
    }
    for (const auto &[name, figure] : f)
        if (name.rfind("Kill", 0) == 0)
            row(name, "anchor: Run to \"Start\" delivered");
    std::printf("\nFresh process per measure: peak memory (growth during the step / whole process), and the "
                "step's time there (first of its kind in the process; the PDF row includes its run)\n");
    for (const char *name : {"anchor: SQLite read of the rows", "run to pages (query included)",
                             "run to pages, five-line body script", "pages to PDF in memory"})
        if (f.count(name))
            std::printf("%-48s %+8.1f MB  / %8.1f MB   wall %8.1f ms  cpu %8.1f ms\n", name, f.at(name).peakMb,
                        f.at(name).peakTotalMb, f.at(name).firstWallMs, f.at(name).firstCpuMs);
}

}  // namespace

int main(int argc, char **argv)
{
    Data();
    QGuiApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith("--peak="))
            return MeasurePeakInChild(QString::fromLatin1(argv[i] + 7));
        // The database kept, for a profiler run of one step (--peak=... with
        // TB_ENGINE_BENCH_DB naming it).
        if (QByteArray(argv[i]).startsWith("--save-db="))
            return QFile::copy(Data().path, QString::fromLocal8Bit(argv[i] + 10)) ? 0 : 1;
        // The report's PDF to a file, to look at.
        if (QByteArray(argv[i]).startsWith("--pdf=")) {
            auto doc = std::make_shared<QMR_Zadaru::Document>();
            for (const auto &page : *RunPages())
                doc->AppendPage(page);
            QMR_ZadaruDynaPDF::Renderer pdf;
            doc->Render(&pdf, Unit());
            QFile out(QString::fromLocal8Bit(argv[i] + 6));
            return out.open(QIODevice::WriteOnly) && out.write(pdf.m_sBuffer) == pdf.m_sBuffer.size() ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
