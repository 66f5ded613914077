// The design canvas of the Reports window holding 1,000 items (texts and
// fields most, then boxes and lines) on a tall page, scrolled by the wheel:
// - paints per wheel notch: the canvas's paint events between one notch sent
//   to it and the window's next flush (the goal is one);
// - one notch, the event and the flush it causes, in thread CPU time;
// - one paint of the canvas (its Paint onto a picture of its size, the texts
//   already measured once, as at every notch after the first), against its
//   anchor in the same run: the same marks (fills, lines, strings at the same
//   places in the same fonts and colours) drawn bare with a QPainter, as
//   recorded from that paint;
// - the first paint after the text measures were forgotten.
// The machine is shared: each figure is the minimum and the median of its
// passes, and a summary at the end gives the ratios.

#include "platform/GraphicsSurface.h"
#include "platform/TextMeasureCache.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/canvas/SCScrollBar.h"
#include "reports/model/PreferencesModule.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace DEZ_PrintKit;

namespace {

// Measures what scrolling and painting a crowded design canvas costs. The cases share one window,
// built when the first of them asks for it, so the scroll position and the text measures left by
// one case are what the next one meets. Each timed pass is filed under its name in one table, and
// the summary reads that table by the same strings once the library has run, so a name changed in
// a case must be changed there too. The program prepares the preferences folder and the default
// style before a case can build the window, and destroys the window while the application object
// still lives.
constexpr int kItems = 1000;
constexpr int kBands = 10;

// CPU time of the calling thread alone: waiting, and time given to other processes, is left out,
// and so is work done on other threads. 2 s and 500,000 ns give 2000.5 ms.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Keyed by figure name, so the summary comes out in alphabetical order. Repetitions of a case add
// to the same list.
std::map<std::string, std::vector<double>> &Figures()
{
    static std::map<std::string, std::vector<double>> figures;
    return figures;
}

// Only the body lies between the two clock readings; filing the figure comes after them. The
// library's own time for the pass does include that filing.
double Timed(const std::string &name, const std::function<void()> &body)
{
    const double start = ThreadCpuMs();
    body();
    const double spent = ThreadCpuMs() - start;
    Figures()[name].push_back(spent);
    return spent;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the canvas, which therefore still paints as usual.
        return false;
    }
};

// The canvas in a window beside its two bars, as the Reports window holds it.
struct Designer {
    // The canvas is told of its bars only by object name, so the names given to the bars and to
    // the canvas must agree.
    Designer()
    {
        window.resize(1000, 800);
        auto *h = new SCScrollBar(Qt::Horizontal, &window);
        h->setObjectName(QStringLiteral("HScroll"));
        h->setGeometry(0, 780, 980, 20);
        auto *v = new SCScrollBar(Qt::Vertical, &window);
        v->setObjectName(QStringLiteral("VScroll"));
        v->setGeometry(980, 0, 20, 780);
        canvas = new DesignCanvasWidget(&window);
        canvas->HScrollBarName = QStringLiteral("HScroll");
        canvas->VScrollBarName = QStringLiteral("VScroll");
        canvas->setGeometry(0, 0, 980, 780);
        canvas->OpenControl();
        // 1,000 items over 10 bands make 100 a band, in 20 rows of five; the band height is then
        // 20 * 16 + 4 = 324, and the second argument of Reset 10 * 334 + 80 = 3420.
        const int perBand = kItems / kBands;
        const int rows = perBand / 5;
        const double bandHeight = rows * 16 + 4;
        canvas->Reset(612, kBands * (bandHeight + 10) + 80, 36, 36, 18, 18);
        for (int b = 0; b < kBands; ++b) {
            auto band = std::make_shared<PrintBand>(canvas);
            band->BandType = QStringLiteral("Body");
            band->Height = bandHeight;
            // The band joins aroBands only after its items are in, so back() is still the previous
            // band here. The first band starts at 0.
            band->SetTop(canvas->aroBands.empty() ? 0 : canvas->aroBands.back()->Bottom() + 1);
            for (int i = 0; i < perBand; ++i) {
                const int n = b * perBand + i;
                // Five columns 106 apart and rows 16 apart; i / 5 must stay an integer division.
                // Item 47 of a band lands at left 2 + 2 * 106 = 214 and top 2 + 9 * 16 = 146. With
                // items 100 by 14 nothing overlaps, and the last row ends at 320, inside the
                // band's 324.
                const double left = 2 + (i % 5) * 106, top = 2 + (i / 5) * 16;
                PrintItemRef item;
                // Of every ten items four are plain texts, three fields, and one each a bordered
                // text, a box and a line.
                switch (i % 10) {
                case 0:
                case 1:
                case 2:
                case 3: {
                    auto t = std::make_shared<PrintText>(canvas);
                    t->Data = QStringLiteral("Entry %1, a text longer than its box").arg(n);
                    item = t;
                    break;
                }
                case 4:
                case 5:
                case 6: {
                    auto f = std::make_shared<PrintField>(canvas);
                    // The plain texts all differ, but the 300 fields share 12 names, since only
                    // numbers ending in 4, 5 or 6 get here.
                    f->FieldName = QStringLiteral("entries.field%1").arg(n % 40);
                    f->UpdateFieldName();
                    item = f;
                    break;
                }
                case 7: {
                    auto t = std::make_shared<PrintText>(canvas);
                    t->Data = QStringLiteral("Total %1").arg(n);
                    t->Alignment = 3;
                    t->Border = true;
                    t->BorderType = 1;
                    item = t;
                    break;
                }
                case 8: item = std::make_shared<PrintRect>(0, 0, 100, 14, canvas); break;
                default: item = std::make_shared<PrintLine>(0, 0, 100, 0, canvas); break;
                }
                // n runs on across the bands, so the identifiers Item0 to Item999 are distinct by
                // construction.
                item->SetUIDUnchecked(QStringLiteral("Item%1").arg(n));
                // Set for every kind alike, replacing the sizes given to the constructors: the
                // line built with height 0 gets 14 here too.
                item->Left = left;
                item->SetTop(top);
                item->Width = 100;
                item->Height = 14;
                band->AppendItem(item);
            }
            canvas->aroBands.push_back(band);
        }
        canvas->AdjustBands();
        window.show();
        QApplication::processEvents();
        // Installed last, so that the paints of the first showing are not counted.
        canvas->installEventFilter(&counter);
    }

    // Delivers the posted update requests and runs the event loop until nothing is pending, so a
    // repaint asked for by a notch happens before this returns and falls inside the timed stretch.
    void Flush()
    {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    // One notch of the wheel, towards the page's end or back.
    void Notch(bool down)
    {
        const QPoint at(400, 300);
        // 120 is Qt's angle for one notch of a common wheel; a negative value scrolls towards the
        // end of the page. sendEvent returns only when the canvas has handled the event, which
        // lets the caller count paints before the flush.
        QWheelEvent notch(QPointF(at), canvas->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, down ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &notch);
    }

    // Owns the canvas and both bars as its children, so the canvas pointer below must not be
    // deleted separately.
    QWidget window;
    DesignCanvasWidget *canvas = nullptr;
    PaintCounter counter;
};

std::unique_ptr<Designer> g_designer;

// The first call must come after main has made the application and stored the default style.
Designer &TheDesigner()
{
    if (!g_designer)
        g_designer = std::make_unique<Designer>();
    return *g_designer;
}

// Notes every mark a paint makes, at its place on the picture, so that the
// same marks can be drawn again straight with a QPainter.
class MarkRecorder : public GraphicsSurface {
public:
    explicit MarkRecorder(QImage *image) : GraphicsSurface(image) {}

    struct Mark {
        enum Kind { Fill, Line, Text } kind;
        // For a text only the top left corner counts: it is the start of the baseline, and the
        // size is 0.
        QRectF rect;
        QLineF line;
        QString text;
        QColor color;
        // Index into fonts, read for texts only; -1 when no font had been set before the text.
        int font;
    };
    std::vector<Mark> marks;
    std::vector<QFont> fonts;

    void SetForeColor(const QColor &color) override
    {
        m_color = color;
        GraphicsSurface::SetForeColor(color);
    }
    using GraphicsSurface::SetForeColor;
    void SetFont(const QFont &font) override
    {
        // Only a repeat of the latest font is dropped. Fonts set as A, A, B, A are kept as A, B,
        // A, so the anchor changes fonts where the paint did.
        if (fonts.empty() || fonts.back() != font)
            fonts.push_back(font);
        GraphicsSurface::SetFont(font);
    }
    void FillRect(double x, double y, double w, double h) override
    {
        // Fills and the other marks are noted but not passed on to the base; colours, fonts and
        // clips are passed on. An empty fill leaves no mark.
        if (w > 0 && h > 0)
            marks.push_back({Mark::Fill, QRectF(x + m_dx, y + m_dy, w, h), {}, {}, m_color, 0});
    }
    void DrawLine(double x1, double y1, double x2, double y2) override
    {
        marks.push_back({Mark::Line, {}, QLineF(x1 + m_dx, y1 + m_dy, x2 + m_dx, y2 + m_dy), {}, m_color, 0});
    }
    void DrawString(const QString &text, double x, double baselineY) override
    {
        marks.push_back({Mark::Text, QRectF(x + m_dx, baselineY + m_dy, 0, 0), {}, text, m_color,
                         int(fonts.size()) - 1});
    }
    using GraphicsSurface::DrawString;
    void PushClip(double x, double y, double w, double h) override
    {
        // A clip also moves the origin, so a mark's place is the sum of the open clips: (10, 20)
        // and then (5, 5) put a mark at (0, 0) on (15, 25). The clip's extent is not recorded, so
        // the anchor draws its marks whole.
        m_offsets.push_back({m_dx, m_dy});
        m_dx += x;
        m_dy += y;
        GraphicsSurface::PushClip(x, y, w, h);
    }
    void PopClip() override
    {
        if (!m_offsets.empty()) {
            m_dx = m_offsets.back().first;
            m_dy = m_offsets.back().second;
            m_offsets.pop_back();
        }
        GraphicsSurface::PopClip();
    }

private:
    QColor m_color = Qt::black;
    double m_dx = 0, m_dy = 0;
    std::vector<std::pair<double, double>> m_offsets;
};

void BM_WheelNotch(benchmark::State &state)
{
    Designer &d = TheDesigner();
    // Works off updates still pending, which would otherwise count towards the first notch.
    d.Flush();
    bool down = true;
    int notches = 0, paints = 0, inside = 0;
    // yOrigin is 0 at the top and falls below zero as the page scrolls down. The direction turns
    // once it passes -600 and again at 0, and holds in between; choosing it stays outside the
    // timed body.
    for (auto _ : state) {
        // Back and forth within the page.
        if (-d.canvas->yOrigin > 600)
            down = false;
        else if (d.canvas->yOrigin == 0)
            down = true;
        d.counter.paints = 0;
        Timed("one wheel notch (event and flush)", [&] {
            d.Notch(down);
            // Read between the event and the flush, so it holds only the paints made while the
            // event was handled; the total is read after the flush.
            inside += d.counter.paints;
            d.Flush();
        });
        ++notches;
        paints += d.counter.paints;
    }
    state.counters["paints_per_notch"] = notches ? double(paints) / notches : 0;
    // Painted while the event was handled, before the window's flush.
    state.counters["inside_the_event"] = notches ? double(inside) / notches : 0;
    // A count among the times, with one value per run of the case.
    Figures()["paints per notch"].push_back(notches ? double(paints) / notches : 0);
}
BENCHMARK(BM_WheelNotch)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_CanvasPaint(benchmark::State &state)
{
    Designer &d = TheDesigner();
    QImage picture(d.canvas->size(), QImage::Format_ARGB32_Premultiplied);
    {
        // This untimed paint fills the text measures. The surface closes with its block, before
        // another is opened on the same picture.
        GraphicsSurface g(&picture);
        d.canvas->Paint(g);
    }
    for (auto _ : state) {
        Timed("one paint of the canvas", [&] {
            GraphicsSurface g(&picture);
            d.canvas->Paint(g);
        });
    }
}
BENCHMARK(BM_CanvasPaint)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_CanvasFirstPaint(benchmark::State &state)
{
    Designer &d = TheDesigner();
    QImage picture(d.canvas->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Cleared before every pass, since each paint fills the measures again, and outside the
        // timed body.
        TextMeasureCache::ClearThisThread();
        Timed("one paint, text measures forgotten", [&] {
            GraphicsSurface g(&picture);
            d.canvas->Paint(g);
        });
    }
}
BENCHMARK(BM_CanvasFirstPaint)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_Anchor_SameMarksBare(benchmark::State &state)
{
    Designer &d = TheDesigner();
    QImage picture(d.canvas->size(), QImage::Format_ARGB32_Premultiplied);
    QImage scratch(picture.size(), picture.format());
    MarkRecorder recorder(&scratch);
    // Recorded once, before the loop, at the scroll position the canvas has now. In registered
    // order no notch comes between the paint cases and this one, so they show the same part of the
    // page.
    d.canvas->Paint(recorder);
    int texts = 0;
    for (const auto &mark : recorder.marks)
        texts += mark.kind == MarkRecorder::Mark::Text;
    for (auto _ : state) {
        Timed("anchor: the same marks drawn bare", [&] {
            QPainter p(&picture);
            // Each pass opens a new painter with its default font, so the index starts at -1 and
            // the first text sets its own.
            int font = -1;
            for (const auto &mark : recorder.marks) {
                switch (mark.kind) {
                case MarkRecorder::Mark::Fill: p.fillRect(mark.rect, mark.color); break;
                case MarkRecorder::Mark::Line:
                    p.setPen(mark.color);
                    p.drawLine(mark.line);
                    break;
                case MarkRecorder::Mark::Text:
                    if (mark.font != font && mark.font >= 0) {
                        font = mark.font;
                        p.setFont(recorder.fonts[size_t(font)]);
                    }
                    p.setPen(mark.color);
                    p.drawText(mark.rect.topLeft(), mark.text);
                    break;
                }
            }
        });
    }
    state.counters["marks"] = double(recorder.marks.size());
    state.counters["texts"] = texts;
}
BENCHMARK(BM_Anchor_SameMarksBare)->Iterations(30)->Unit(benchmark::kMillisecond);

// Takes a copy, so sorting leaves the recorded order alone. For an even count the median is the
// upper of the middle two: the 16th smallest of 30. No values give 0 and 0.
std::pair<double, double> MinMedian(std::vector<double> v)
{
    if (v.empty())
        return {0, 0};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

void PrintSummary()
{
    auto &f = Figures();
    std::printf("\nSummary (thread CPU ms, min / median of the passes)\n");
    for (const auto &[name, values] : f) {
        const auto [min, median] = MinMedian(values);
        std::printf("%-44s %8.2f / %8.2f\n", name.c_str(), min, median);
    }
    // Looking up a case that was filtered out adds an empty list and yields zeros. That is why the
    // table is printed first, and why the ratios need an anchor above 0.
    const auto paint = MinMedian(f["one paint of the canvas"]);
    const auto bare = MinMedian(f["anchor: the same marks drawn bare"]);
    const auto first = MinMedian(f["one paint, text measures forgotten"]);
    if (bare.first > 0)
        std::printf("paint / bare marks: min %.2f, median %.2f (first paint: %.2f / %.2f)\n",
                    paint.first / bare.first, paint.second / bare.second, first.first / bare.first,
                    first.second / bare.second);
}

}  // namespace

int main(int argc, char **argv)
{
    // Must precede the application object, which picks its platform when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Preferences go to a temporary folder, removed when main returns, instead of the user's own.
    QTemporaryDir home;
    PreferencesModule::SetApplicationDataFolder(home.path());
    DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    std::fflush(stdout);
    // The window goes before the application does.
    g_designer.reset();
    return 0;
}
