// The report document model: measuring text (a repeat beside a first
// measurement and beside Qt's own width call), and a whole laid-out report of
// 10,000 row groups on 250 pages (build, every group's box twice as the
// engine takes it, a walk through a renderer that does nothing) beside the
// anchor of allocating the same number of plain shared objects. Bytes per
// item are reported as a counter.

#include "reports/model/Document.h"
#include "reports/model/GroupItem.h"
#include "reports/model/IRenderer.h"
#include "reports/model/LineItem.h"
#include "reports/model/Page.h"
#include "reports/model/RectItem.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"
#include "reports/model/TextLayout.h"
#include "reports/model/View.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRectF>

#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace QMR_Zadaru;

namespace {

const QString kSixty = QStringLiteral("Design review of the quarterly report with the finance team!");

TextLayout::Font Sans()
{
    TextLayout::Font font;
    font.Family = QStringLiteral("Liberation Sans");
    font.Size = 11;
    return font;
}

// Anchor: one uncached width of the whole text through Qt.
void BM_QtWidthOfSixtyCharacters(benchmark::State &state)
{
    const QImage device = TextLayout::MeasuringPicture();
    const QFontMetricsF fm(TextLayout::MakeFont(Sans()), &device);
    for (auto _ : state)
        benchmark::DoNotOptimize(fm.horizontalAdvance(kSixty));
}
BENCHMARK(BM_QtWidthOfSixtyCharacters);

// A text never laid out before, 150 points wide (the greedy pass measures
// candidates whole).
void BM_LayoutFirstTime(benchmark::State &state)
{
    qint64 n = 0;
    for (auto _ : state) {
        const QString text = kSixty + QString::number(n++);
        benchmark::DoNotOptimize(TextLayout::Layout(Sans(), 150, text));
    }
}
BENCHMARK(BM_LayoutFirstTime);

// The same text again: the engine takes each group's box several times.
void BM_LayoutRepeat(benchmark::State &state)
{
    TextLayout::Layout(Sans(), 150, kSixty);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextLayout::Layout(Sans(), 150, kSixty));
}
BENCHMARK(BM_LayoutRepeat);

void BM_TextItemAutoHeightRepeat(benchmark::State &state)
{
    TextItem item(kSixty, 0, 0, 150, 10);
    item.Style()->SetTextFont(QStringLiteral("Liberation Sans"));
    item.SetAutoAdjustHeight(true);
    item.Bounds();
    for (auto _ : state)
        benchmark::DoNotOptimize(item.Bounds());
}
BENCHMARK(BM_TextItemAutoHeightRepeat);

class NullRenderer : public IRenderer {
public:
    void Barcode(BarcodeItem &, const View &) override {}
    void BeginDocument(Document &, const View &) override {}
    void BeginGroup(GroupItem &, const View &) override {}
    void BeginPage(IPage &, const View &) override {}
    void EndDocument(Document &, const View &) override {}
    void EndGroup(GroupItem &, const View &) override {}
    void EndPage(IPage &, const View &) override {}
    void Image(ImageItem &, const View &) override {}
    void Line(LineItem &, const View &) override {}
    void Oval(OvalItem &, const View &) override {}
    void PlainText(TextItem &, const View &) override {}
    void Rect(RectItem &, const View &) override {}
    void RoundRect(RoundRectItem &, const View &) override {}
};

constexpr int kPages = 250;
constexpr int kRowsPerPage = 40;
constexpr int kItemsPerRow = 7;  // the group, a background, four texts, a line

size_t HeapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

std::shared_ptr<Document> BuildReport(double &boxes)
{
    auto document = std::make_shared<Document>();
    auto pageStyle = std::make_shared<StyleSet>();
    pageStyle->SetTextFont(QStringLiteral("Liberation Sans"));
    pageStyle->SetTextSize(10);
    for (int p = 0; p < kPages; ++p) {
        auto page = std::make_shared<Page>(595, 842, pageStyle);
        for (int r = 0; r < kRowsPerPage; ++r) {
            const int row = p * kRowsPerPage + r;
            auto group = std::make_shared<GroupItem>(36, 36 + r * 19.0);
            auto background = std::make_shared<RectItem>(0, 0, 523, 18);
            background->Style()->SetFillColor(Color(240, 240, 240));
            group->Append(background);
            const QString texts[] = {QStringLiteral("2024-03-%1").arg(row % 28 + 1),
                                     QStringLiteral("Entry %1: design review with the team").arg(row),
                                     QStringLiteral("Project %1").arg(row % 37),
                                     QStringLiteral("%1.%2 h").arg(row % 9).arg(row % 4 * 25)};
            const double lefts[] = {0, 70, 300, 460};
            const double widths[] = {65, 225, 155, 60};
            for (int t = 0; t < 4; ++t) {
                auto text = std::make_shared<TextItem>(texts[t], lefts[t], 2, widths[t], 14);
                // The engine fills each item's own set from the report's
                // named style.
                text->Style()->SetTextFont(QStringLiteral("Liberation Sans"));
                text->Style()->SetTextSize(10);
                if (t == 1 || t == 2) {
                    text->SetAutoAdjustHeight(true);
                    text->SetWrapLines(true);
                    if (t == 1)
                        text->oBackgroundRect = background;
                }
                group->Append(text);
            }
            group->Append(std::make_shared<LineItem>(0, 18, 523, 18));
            // The engine sizes each band from its box more than once.
            boxes += group->Bounds().Height();
            boxes += group->Bounds().Height();
            page->Append(group);
        }
        document->AppendPage(page);
    }
    return document;
}

void BM_ReportOf10000RowGroups(benchmark::State &state)
{
    for (auto _ : state) {
        double boxes = 0;
        auto document = BuildReport(boxes);
        NullRenderer renderer;
        View view;
        view.Scale = 1;
        document->Render(&renderer, view);
        benchmark::DoNotOptimize(boxes);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    // The heap the finished report holds, measured outside the timed runs.
    const size_t before = HeapInUse();
    double boxes = 0;
    auto document = BuildReport(boxes);
    state.counters["bytes_per_item"] = double(HeapInUse() - before) / (kPages * kRowsPerPage * kItemsPerRow);
}
BENCHMARK(BM_ReportOf10000RowGroups)->Unit(benchmark::kMillisecond);

// Anchor: as many plain shared objects as the report has items, in lists.
void BM_AnchorSharedObjects(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<std::vector<std::shared_ptr<QRectF>>> pages(kPages);
        for (auto &page : pages)
            for (int i = 0; i < kRowsPerPage * kItemsPerRow; ++i)
                page.push_back(std::make_shared<QRectF>(i, i, 10, 10));
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_AnchorSharedObjects)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
