// Report styles: the previews of 1,000 styles that a style menu draws
// (anchor: the same 1,000 names measured and drawn with plain QPainter calls
// into pictures of their size).

#include "platform/GraphicsSurface.h"
#include "reports/definition/PrintStyle.h"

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
