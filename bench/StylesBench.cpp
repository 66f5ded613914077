// Report styles: the previews of 1,000 styles that a style menu draws
// (anchor: the same 1,000 names measured and drawn with plain QPainter calls
// into pictures of their size), and the collection of a report's styles at
// every Save and Run, 2,000 text items over a table of 1,000 styles (anchor:
// writing the collected styles as JSON, which the Save does next).

#include "platform/GraphicsSurface.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/StyleExtraction.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintText.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <vector>

using namespace DEZ_PrintKit;

namespace {

std::vector<PrintStyle> ThousandStyles()
{
    std::vector<PrintStyle> styles;
    for (int i = 0; i < 1000; ++i) {
        PrintStyle s;
        s.Name = QStringLiteral("Style_%1_Heading").arg(i);
        s.TextFont = i % 2 ? QStringLiteral("DejaVu Sans") : QStringLiteral("Liberation Serif");
        s.TextSize = 9 + i % 12;
        s.Bold = i % 3 == 0;
        s.FillColor = i % 4 ? Color(255, 255, 255, 0) : Color(230, 240, 255);
        styles.push_back(s);
    }
    return styles;
}

void BM_DrawAnchorPlainQPainter1000(benchmark::State &state)
{
    const std::vector<PrintStyle> styles = ThousandStyles();
    for (auto _ : state) {
        for (const PrintStyle &s : styles) {
            QFont font(s.TextFont);
            font.setPixelSize(int(s.TextSize));
            font.setBold(s.Bold);
            const QFontMetricsF metrics(font);
            QImage picture(int(metrics.horizontalAdvance(s.Name)), int(metrics.height()),
                           QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter p(&picture);
            p.setFont(font);
            p.drawText(QPointF(0, metrics.ascent()), s.Name);
            p.end();
            benchmark::DoNotOptimize(picture);
        }
    }
}
BENCHMARK(BM_DrawAnchorPlainQPainter1000)->Unit(benchmark::kMillisecond);

void BM_Draw1000Styles(benchmark::State &state)
{
    const std::vector<PrintStyle> styles = ThousandStyles();
    QImage scratchPicture(1, 1, QImage::Format_ARGB32_Premultiplied);
    GraphicsSurface scratch(&scratchPicture);
    for (auto _ : state) {
        for (const PrintStyle &s : styles) {
            QImage picture = s.Draw(&scratch);
            benchmark::DoNotOptimize(picture);
        }
    }
}
BENCHMARK(BM_Draw1000Styles)->Unit(benchmark::kMillisecond);

// The table: 1,000 text styles of distinct looks. The report: 2,000 text
// items, half of them of a table look, half of 500 looks the table lacks.
void FillTable()
{
    DictStyles::Reset();
    for (int i = 0; i < 1000; ++i) {
        auto s = std::make_shared<PrintStyle>();
        s->Name = QStringLiteral("Library_%1").arg(i);
        s->Type = QStringLiteral("Text");
        s->TextFont = QStringLiteral("Arial");
        s->TextSize = 6 + i % 40;
        s->TextColor = Color(i / 40, 0, 0);
        DictStyles::Store(s->Name, s);
    }
}

std::vector<PrintBandRef> ReportBands()
{
    std::vector<PrintBandRef> bands;
    for (int b = 0; b < 20; ++b) {
        auto band = std::make_shared<PrintBand>();
        for (int i = 0; i < 100; ++i) {
            const int n = b * 100 + i;
            auto t = std::make_shared<PrintText>();
            t->TextFont = QStringLiteral("Arial");
            t->TextSize = 6 + (n % 1000) % 40;
            // Odd items: a red the table has (0..24); even: 500 looks it lacks.
            t->ForeColor = n % 2 ? Color((n % 1000) / 40, 0, 0) : Color(100 + (n / 2) % 25, 0, 0);
            t->Bold = n % 2 == 0 && (n / 50) % 2 == 0;
            band->AppendItem(t);
        }
        bands.push_back(band);
    }
    return bands;
}

void BM_ExtractAnchorSerializeCollection(benchmark::State &state)
{
    FillTable();
    const std::vector<PrintBandRef> bands = ReportBands();
    const DictionaryRef collection = ExtractReportStyles(&bands);
    for (auto _ : state) {
        JSONItemRef styles = JSONItem::NewArray();
        for (const Variant &style : collection->Values())
            styles->Append(PrintStyle::SerializeJSON(style.ObjectAs<PrintStyle>()));
        benchmark::DoNotOptimize(styles);
    }
    state.counters["styles"] = collection->Count();
}
BENCHMARK(BM_ExtractAnchorSerializeCollection)->Unit(benchmark::kMillisecond);

void BM_ExtractReportStyles2000Items1000Styles(benchmark::State &state)
{
    const std::vector<PrintBandRef> bands = ReportBands();
    for (auto _ : state) {
        state.PauseTiming();
        FillTable();
        state.ResumeTiming();
        const DictionaryRef collection = ExtractReportStyles(&bands);
        benchmark::DoNotOptimize(collection);
    }
}
BENCHMARK(BM_ExtractReportStyles2000Items1000Styles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
