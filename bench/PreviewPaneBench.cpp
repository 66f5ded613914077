// The preview pane's main thread while it runs a 10,000-row report: a real
// PreviewCC on the application's own time.db (made by the engine, 10,000
// entries, about 200 pages with a 10-line body script), the run on its
// worker. Every event the main thread handles from the pane's Load to its
// ReportFinished is timed one by one (wall and thread CPU time), named by
// what it served (the start timer, the worker's "msg" / "Document" updates
// and events, the viewer's repaint timer, paints, the pages-shown timer),
// and after the run the page display and navigation handlers (next page,
// page number, each zoom row). The budget is 16 ms for any one of them.
//
// Anchors in the same run: an empty posted call through the same measuring
// hook (the floor of what is measured), and one paint of the shown page in
// the viewer (what any display of a page costs).
//
// Besides the benchmark counters, the distribution of every kind of event
// is printed after the runs.

#include "BenchHome.h"

#include "core/engine/Engine.h"
#include "core/helpers/SQLiteHelpers.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/Dictionary.h"
#include "platform/FreedMemory.h"
#include "platform/JSONItem.h"
#include "platform/MainThread.h"
#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/viewer/QMR_ZadaruViewer.h"
#include "reports/engine/QMR_Thread.h"
#include "reports/model/Document.h"
#include "reports/model/PreferencesModule.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr double kBudgetMs = 16.0;

double ThreadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Sample {
    double wallMs = 0;
    double cpuMs = 0;
};

// What the main thread did, one sample per event it handled (nested
// deliveries belong to the event that made them).
struct Recorder {
    bool on = false;
    std::map<std::string, std::vector<Sample>> byKind;
    // Set by the handlers' own signals while an event is handled: what the
    // event served, when its receiver alone does not say.
    std::string tag;
    PreviewCC *pane = nullptr;

    void Clear() { byKind.clear(); }
};

Recorder g_recorder;

std::string KindOf(QObject *receiver, QEvent *event)
{
    PreviewCC *pane = g_recorder.pane;
    if (event->type() == QEvent::Timer && pane) {
        if (receiver == pane->tmrStartReport())
            return "timer: start the run";
        if (receiver == pane->tmrReportDone())
            return "timer: show the pages";
        if (receiver->parent() == pane->ctlViewer())
            return "timer: viewer repaint at " + std::to_string(int(pane->ctlViewer()->Scale() * 100 + 0.5))
                + "%";
        return "timer: other";
    }
    switch (event->type()) {
    case QEvent::UpdateRequest:
    case QEvent::Paint:
        return "paint";
    case QEvent::MetaCall:
        return "queued call";
    case QEvent::DeferredDelete:
        return "deferred delete";
    default:
        break;
    }
    if (event->type() >= QEvent::User)
        return "posted call"; // MainThread::Post: the worker's dispatch, reaping
    return "other (type " + std::to_string(int(event->type())) + ")";
}

class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!g_recorder.on || m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        // Named before the delivery: the receiver may be gone after it.
        std::string kind = KindOf(receiver, event);
        g_recorder.tag.clear();
        ++m_depth;
        QElapsedTimer wall;
        const double cpu0 = ThreadCpuMs();
        wall.start();
        const bool result = QApplication::notify(receiver, event);
        const Sample sample { double(wall.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu0 };
        --m_depth;
        if (!g_recorder.tag.empty())
            kind += " [" + g_recorder.tag + "]";
        g_recorder.byKind[kind].push_back(sample);
        return result;
    }

private:
    int m_depth = 0;
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

struct Summary {
    size_t count = 0;
    double maxWall = 0, maxCpu = 0, p50 = 0, p99 = 0, over = 0, cpuOver = 0;
};

Summary Summarise(const std::vector<Sample> &samples)
{
    Summary s;
    std::vector<double> walls;
    for (const Sample &x : samples) {
        walls.push_back(x.wallMs);
        s.maxWall = std::max(s.maxWall, x.wallMs);
        s.maxCpu = std::max(s.maxCpu, x.cpuMs);
        s.over += x.wallMs > kBudgetMs ? 1 : 0;
        s.cpuOver += x.cpuMs > kBudgetMs ? 1 : 0;
    }
    s.count = samples.size();
    s.p50 = Percentile(walls, 0.5);
    s.p99 = Percentile(walls, 0.99);
    return s;
}

std::vector<Sample> AllSamples()
{
    std::vector<Sample> all;
    for (const auto &[kind, samples] : g_recorder.byKind)
        all.insert(all.end(), samples.begin(), samples.end());
    return all;
}

// Everything printed after the benchmarks, per phase.
std::vector<std::string> g_report;

void Report(const std::string &phase)
{
    char line[256];
    g_report.push_back("== " + phase);
    std::snprintf(line, sizeof line, "  %-44s %7s %9s %9s %9s %9s %5s %7s", "kind", "events", "p50 ms",
        "p99 ms", "max ms", "max CPU", ">16", "CPU>16");
    g_report.push_back(line);
    auto add = [&](const std::string &kind, const std::vector<Sample> &samples) {
        const Summary s = Summarise(samples);
        std::snprintf(line, sizeof line, "  %-44s %7zu %9.3f %9.3f %9.3f %9.3f %5.0f %7.0f", kind.c_str(),
            s.count, s.p50, s.p99, s.maxWall, s.maxCpu, s.over, s.cpuOver);
        g_report.push_back(line);
    };
    for (const auto &[kind, samples] : g_recorder.byKind)
        add(kind, samples);
    add("ALL EVENTS", AllSamples());
    // The whole distribution of single events.
    const double edges[] = { 0.1, 0.5, 1, 2, 4, 8, 16 };
    std::vector<size_t> buckets(std::size(edges) + 1, 0);
    for (const Sample &x : AllSamples()) {
        size_t b = 0;
        while (b < std::size(edges) && x.wallMs >= edges[b])
            ++b;
        ++buckets[b];
    }
    std::string histogram = "  events by wall time:";
    for (size_t b = 0; b < buckets.size(); ++b) {
        if (b == 0)
            std::snprintf(line, sizeof line, " <%.1f ms: %zu", edges[0], buckets[b]);
        else if (b == std::size(edges))
            std::snprintf(line, sizeof line, " | >=%.0f ms: %zu", edges[b - 1], buckets[b]);
        else
            std::snprintf(line, sizeof line, " | %g-%g: %zu", edges[b - 1], edges[b], buckets[b]);
        histogram += line;
    }
    g_report.push_back(histogram);
}

void SetCounters(benchmark::State &state, const std::vector<Sample> &samples)
{
    const Summary s = Summarise(samples);
    state.counters["events"] = double(s.count);
    state.counters["p50_ms"] = s.p50;
    state.counters["p99_ms"] = s.p99;
    state.counters["max_ms"] = s.maxWall;
    state.counters["max_cpu_ms"] = s.maxCpu;
    state.counters["over_16ms"] = s.over;
    state.counters["cpu_over_16ms"] = s.cpuOver;
}

// The application's own time database, made by the engine, with 10,000
// entries of ten to 180 minutes over several activities.
QString MakeTimeDatabase(const QString &folder)
{
    SQLiteHelpers::ResetTableCache();
    App().Engine = std::make_unique<Engine>(folder);
    App().Engine->SetMigrationPauseMilliseconds(0);
    App().Engine->LoadSettings();
    App().Engine->OpenTimeDatabase();
    App().Engine.reset();
    const QString path = QDir(folder).filePath(QStringLiteral("time.db"));
    SQLiteDatabase db;
    db.SetDatabaseFile(path);
    if (!db.Connect()
        || !db.SQLExecute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO entries (id, dateTime, duration, activityId, entry) "
                           "SELECT i, datetime('2026-01-01 08:00:00', '+' || (i * 7) || ' minutes'), 10 + i "
                           "% 171, 1 + i % 4, "
                           "CASE WHEN i % 5 = 0 THEN '' ELSE 'entry number ' || i END FROM n")
                .arg(kRows))) {
        std::fprintf(stderr, "time.db: %s\n", qPrintable(db.ErrorMessage()));
        std::exit(1);
    }
    db.Close();
    return path;
}

// A page header with the column titles; a body row of the entry's time,
// text and minutes, with a 10-line script that labels long entries and
// styles them (two field reads, a text, a style).
JSONItemRef EntriesReport()
{
    return JSONItem::Parse(QStringLiteral(R"json({
      "PageLayout": {"PageWidth": 612, "PageHeight": 792, "PageLeftMargin": 36, "PageRightMargin": 36,
                     "PageTopMargin": 36, "PageBottomMargin": 36},
      "Styles": [{"name": "Warning", "Type": "Text", "TextFont": "DejaVu Sans", "TextSize": "9", "Bold": "True",
                  "TextAlign": "Left", "TextColor": "&h00C00000", "FillColor": "&h00FFFF80"},
                 {"name": "Plain", "Type": "Text", "TextFont": "DejaVu Sans", "TextSize": "9",
                  "TextAlign": "Left", "TextColor": "&h00000000"}],
      "Bands": [
        {"type": "Header", "index": 0, "left": 36, "top": 0, "height": 20,
         "Items": [{"type": "text", "uid": "H1", "data": "When", "position": [0, 2, 120, 14]},
                   {"type": "text", "uid": "H2", "data": "Entry", "position": [130, 2, 200, 14]},
                   {"type": "text", "uid": "H3", "data": "Minutes", "position": [340, 2, 60, 14]},
                   {"type": "text", "uid": "H4", "data": "Label", "position": [410, 2, 120, 14]}]},
        {"type": "Body", "index": 1, "left": 36, "top": 24, "height": 14,
         "script": "Dim hours As Double = SC_GetFieldDoubleValue(\"Minutes\") / 60\nDim note As String = SC_GetFieldStringValue(\"Entry\")\nIf hours > 2 Then\n  SC_SetStyle(\"Label\", \"Warning\")\nElse\n  SC_SetStyle(\"Label\", \"Plain\")\nEnd If\nIf note = \"\" Then note = \"(none)\"\nSC_SetTextItemValue(\"Label\", note + \" \" + Str(hours))\nSC_SetStyle(\"Entry\", \"Plain\")",
         "Items": [{"type": "field", "uid": "When", "data": "entries.dateTime", "FieldName": "entries.dateTime",
                    "Alias": "entries.dateTime", "position": [0, 1, 120, 12]},
                   {"type": "field", "uid": "Entry", "data": "entries.entry", "FieldName": "entries.entry",
                    "Alias": "entries.entry", "position": [130, 1, 200, 12]},
                   {"type": "field", "uid": "Minutes", "data": "entries.duration", "FieldName": "entries.duration",
                    "Alias": "entries.duration", "position": [340, 1, 60, 12]},
                   {"type": "text", "uid": "Label", "data": "-", "position": [410, 1, 120, 12]}]}
      ]})json"));
}

struct PaneBench {
    QString dbPath;
    std::unique_ptr<QWidget> window;
    PreviewCC *pane = nullptr;
    int finished = 0;
    QStringList errors;

    PaneBench()
    {
        dbPath = MakeTimeDatabase(QDir::tempPath() + QStringLiteral("/tb-preview-bench-%1").arg(getpid()));
        window = std::make_unique<QWidget>();
        window->resize(852, 792);
        pane = new PreviewCC(window.get());
        pane->move(0, 0);
        QObject::connect(pane, &PreviewCC::ReportFinished, [this] { ++finished; });
        QObject::connect(pane, &PreviewCC::ReportError, [this](const QString &m) { errors << m; });
        // Names the dispatches by what they delivered (raised inside them).
        QObject::connect(pane->rptThread(), &QMR_Thread::UIUpdate, [](const DictionaryRef &update) {
            for (int i = 0; i < update->Count(); ++i) {
                const std::string key = update->Key(i).StringValue().toStdString();
                if (g_recorder.tag.find(key) != std::string::npos)
                    continue;
                if (!g_recorder.tag.empty())
                    g_recorder.tag += ',';
                g_recorder.tag += key;
            }
        });
        QObject::connect(pane->rptThread(), &QMR_Thread::HandleEvent, [](const QString &name) {
            if (!g_recorder.tag.empty())
                g_recorder.tag += ',';
            g_recorder.tag += name.toStdString();
        });
        g_recorder.pane = pane;
        window->show();
        QApplication::processEvents();
    }
    ~PaneBench() { QDir(QFileInfo(dbPath).absolutePath()).removeRecursively(); }

    DID_UdadezodEro::DBWrapperRef Wrapper() const
    {
        auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
        wrapper->SetSQLiteDatabaseFile(dbPath);
        wrapper->LoadSchema(nullptr, false);
        return wrapper;
    }

    // Until `done` holds, serving the loop as the application does (it
    // sleeps when there is nothing to do).
    static bool Serve(const std::function<bool()> &done, int timeoutMs = 120000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
        }
        return true;
    }

    // A call the user makes (a menu choice or button) is a handler too.
    static void TimedCall(const std::string &name, const std::function<void()> &call)
    {
        QElapsedTimer wall;
        const double cpu0 = ThreadCpuMs();
        wall.start();
        call();
        g_recorder.byKind["call: " + name].push_back(
            { double(wall.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu0 });
    }

    void Load() { pane->LoadReportJSON(Wrapper(), EntriesReport(), nullptr); }

    // The page the running report has reached, by its progress line.
    int PageReached() const { return pane->lblMsg()->text().section(QLatin1Char(' '), 1).toInt(); }

    // How a run is interrupted late (at about three quarters of its pages)
    // before the run that is measured to its end.
    enum class Interrupt { None, Restart, KillThenRun };

    // One whole run, from the Load call to ReportFinished, with the
    // measuring hook on; returns the pages shown.
    int RunOnce(benchmark::State &state, Interrupt interrupt = Interrupt::None)
    {
        const int before = finished;
        g_recorder.on = true;
        TimedCall("LoadReportJSON", [&] { Load(); });
        if (interrupt != Interrupt::None) {
            pane->lblMsg()->clear();
            if (!Serve([&] { return PageReached() >= 150 || finished > before; })) {
                state.SkipWithError("the run did not get far");
                return 0;
            }
            if (interrupt == Interrupt::KillThenRun)
                TimedCall("KillThread", [&] { pane->KillThread(); });
            TimedCall("LoadReportJSON", [&] { Load(); });
        }
        const bool ok = Serve([&] { return finished > before || !errors.isEmpty(); });
        // The viewer's first paint of the pages follows the finish.
        Serve([&] { return pane->rptThread()->LiveWorkers() == 0; });
        const int paints = pane->ctlViewer()->PaintCount();
        Serve([&] { return pane->ctlViewer()->PaintCount() > paints; }, 200);
        g_recorder.on = false;
        if (!ok || !errors.isEmpty()) {
            state.SkipWithError(errors.isEmpty() ? "the run did not finish" : qPrintable(errors.join("; ")));
            return 0;
        }
        const auto document = pane->ctlViewer()->Document();
        return document ? int(document->PageCount()) : 0;
    }
};

PaneBench *g_bench = nullptr;

void BM_Anchor_EmptyPostedCall(benchmark::State &state)
{
    g_recorder.Clear();
    for (auto _ : state) {
        bool ran = false;
        g_recorder.on = true;
        MainThread::Post([&] { ran = true; });
        PaneBench::Serve([&] { return ran; });
        g_recorder.on = false;
    }
    std::vector<Sample> posted;
    for (const auto &[kind, samples] : g_recorder.byKind)
        if (kind.rfind("posted call", 0) == 0)
            posted.insert(posted.end(), samples.begin(), samples.end());
    SetCounters(state, posted);
}
BENCHMARK(BM_Anchor_EmptyPostedCall)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_TenThousandRowRunInThePane(benchmark::State &state)
{
    g_recorder.Clear();
    int pages = 0;
    for (auto _ : state)
        pages = g_bench->RunOnce(state);
    state.counters["pages"] = pages;
    SetCounters(state, AllSamples());
    Report("a 10,000-row run, Load to the first paint of the pages (" + std::to_string(state.iterations())
        + " runs, " + std::to_string(pages) + " pages)");
}
BENCHMARK(BM_TenThousandRowRunInThePane)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A run restarted (Load again) or stopped (KillThread, then Load) when it
// has made about 150 of its pages, measured to the end of the run after it:
// the stopped run's pages are dropped meanwhile.
void BM_RunInterruptedLate(benchmark::State &state)
{
    g_recorder.Clear();
    const auto interrupt = PaneBench::Interrupt(state.range(0));
    int pages = 0;
    for (auto _ : state)
        pages = g_bench->RunOnce(state, interrupt);
    state.counters["pages"] = pages;
    SetCounters(state, AllSamples());
    Report(std::string(interrupt == PaneBench::Interrupt::Restart ? "restarted" : "killed, then run again")
        + " at page 150, to the end of the next run (" + std::to_string(state.iterations()) + " runs)");
}
BENCHMARK(BM_RunInterruptedLate)
    ->Arg(int(PaneBench::Interrupt::Restart))
    ->Arg(int(PaneBench::Interrupt::KillThenRun))
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Anchor: one paint of the shown page at 100%, the viewer alone.
void BM_Anchor_PaintOnePage(benchmark::State &state)
{
    QMR_ZadaruViewer *viewer = g_bench->pane->ctlViewer();
    if (!viewer->Document()) {
        state.SkipWithError("no document shown");
        return;
    }
    std::vector<Sample> samples;
    for (auto _ : state) {
        QElapsedTimer wall;
        const double cpu0 = ThreadCpuMs();
        wall.start();
        viewer->repaint();
        samples.push_back({ double(wall.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu0 });
    }
    SetCounters(state, samples);
}
BENCHMARK(BM_Anchor_PaintOnePage)->Iterations(50)->Unit(benchmark::kMillisecond);

// Anchor: the first paint of each of 60 pages not shown before, the viewer
// alone at 100% (what showing another page costs, whoever asks for it).
void BM_Anchor_PaintAPageNotShownBefore(benchmark::State &state)
{
    QMR_ZadaruViewer *viewer = g_bench->pane->ctlViewer();
    if (!viewer->Document() || viewer->Document()->PageCount() < 200) {
        state.SkipWithError("no long document shown");
        return;
    }
    const double scale = viewer->Scale();
    viewer->SetScale(1.0);
    std::vector<Sample> samples;
    qint64 page = 120;
    for (auto _ : state) {
        viewer->GotoPage(page++);
        QElapsedTimer wall;
        const double cpu0 = ThreadCpuMs();
        wall.start();
        viewer->repaint();
        samples.push_back({ double(wall.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu0 });
    }
    viewer->GotoPage(0);
    viewer->SetScale(scale);
    SetCounters(state, samples);
}
BENCHMARK(BM_Anchor_PaintAPageNotShownBefore)->Iterations(60)->Unit(benchmark::kMillisecond);

// After the run: what a user does with the pages (next page, a page number
// typed, each zoom row), each action timed with the events it caused.
void BM_PageDisplayAndNavigation(benchmark::State &state)
{
    PreviewCC *pane = g_bench->pane;
    if (!pane->ctlViewer()->Document()) {
        state.SkipWithError("no document shown");
        return;
    }
    g_recorder.Clear();
    const int pages = int(pane->ctlViewer()->Document()->PageCount());
    int step = 0;
    for (auto _ : state) {
        g_recorder.on = true;
        const int paints = pane->ctlViewer()->PaintCount();
        switch (step++ % 3) {
        case 0:
            pane->pbNext()->click();
            break;
        case 1: {
            pane->txtPageNumber()->setText(QString::number(1 + (step * 37) % pages));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(pane->txtPageNumber(), &press);
            break;
        }
        default: {
            const int row = (step / 3) % pane->pmSize()->count();
            pane->pmSize()->setCurrentIndex(row);
            emit pane->pmSize()->activated(row);
            break;
        }
        }
        PaneBench::Serve([&] { return pane->ctlViewer()->PaintCount() > paints; }, 200);
        g_recorder.on = false;
    }
    SetCounters(state, AllSamples());
    Report("page display after the run: next page, page number, zoom rows ("
        + std::to_string(state.iterations()) + " actions)");
}
BENCHMARK(BM_PageDisplayAndNavigation)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // As the application starts.
    FreedMemory::KeepLargeBlocksOutOfTheHeap();
    BenchHome home;
    TimedApplication app(argc, argv);
    PreferencesModule::SetApplicationDataFolder(home.Path());
    PaneBench bench;
    g_bench = &bench;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nEvents on the main thread (wall ms unless named; budget %.0f ms):\n", kBudgetMs);
    for (const std::string &line : g_report)
        std::printf("%s\n", line.c_str());
    g_bench = nullptr;
    return 0;
}
