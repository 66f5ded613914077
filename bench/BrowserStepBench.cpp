// A step to the next capture in the screenshot browser, as the user sees it:
// the step itself and the paint of the window that shows it, with the
// neighbours decoded ahead as they are between two key presses. The anchor,
// measured in the same run: a letter typed into the Entry field of the same
// window and that field painted.
//   ./BrowserStepBench --benchmark_repetitions=9
// Offscreen by default; under Xvfb with QT_QPA_PLATFORM=xcb the paint reaches
// the X server as well.

#include "BenchHome.h"

#include "browser/screenshots/tbBrowser.h"
#include "core/engine/Engine.h"
#include "core/helpers/SQLiteHelpers.h"
#include "core/app/tbDuzuzaririr.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A day of full-size captures on two displays, each with its own content
// (a decoder cannot take one picture for the next).
void WriteDay(const QString &store)
{
    const QString folder = store + QStringLiteral("/2024/3/5");
    QDir().mkpath(folder);
    for (int i = 0; i < 40; ++i) {
        const int t = 9 * 3600 + i * 10;
        const QString time = QStringLiteral("%1-%2-%3").arg(t / 3600).arg((t / 60) % 60).arg(t % 60, 2, 10, QLatin1Char('0'));
        const QSize sizes[] = {{1920, 1080}, {1440, 900}};
        for (int d = 0; d < 2; ++d) {
            QImage image(sizes[d], QImage::Format_RGB32);
            QPainter p(&image);
            for (int y = 0; y < image.height(); y += 40)
                for (int x = 0; x < image.width(); x += 40)
                    p.fillRect(x, y, 40, 40, QColor((x * 7 + i * 13) % 256, (y * 3 + d * 50) % 256, (x + y + i) % 256));
            p.setPen(Qt::black);
            for (int line = 0; line < 30; ++line)
                p.drawText(40, 60 + line * 30, QStringLiteral("capture %1 line %2: the quick brown fox").arg(i).arg(line));
            p.end();
            image.save(QStringLiteral("%1/%2_disp-%3_pos%4x0.jpg").arg(folder, time).arg(d + 1).arg(d == 0 ? 0 : 1920),
                       "JPEG", 70);
        }
    }
}

tbBrowser &Window()
{
    tbBrowser &window = tbBrowser::Instance();
    if (window.size() != QSize(1456, 860)) {
        window.resize(1456, 860);
        QApplication::processEvents();
    }
    return window;
}

void BM_StepToNextCapture(benchmark::State &state)
{
    tbBrowser &window = Window();
    while (window.GoPrevVeryFast()) {
    }
    QApplication::processEvents();
    window.Pictures().WaitForPrefetch();
    for (auto _ : state) {
        if (!window.GoNext()) {
            state.PauseTiming();
            while (window.GoPrevVeryFast()) {
            }
            state.ResumeTiming();
            window.GoNext();
        }
        // What the step marked for painting is painted and shown.
        QApplication::processEvents();
        // Between two presses of a key the neighbours are decoded ahead.
        state.PauseTiming();
        window.Pictures().WaitForPrefetch();
        state.ResumeTiming();
    }
    state.counters["shown"] = double(window.ImageView->CaptureRect().width());
}
BENCHMARK(BM_StepToNextCapture)->Unit(benchmark::kMillisecond)->Iterations(30);

// The anchor: a letter typed into the Entry field and what it marked painted.
void BM_TypeALetterInTheEntry(benchmark::State &state)
{
    tbBrowser &window = Window();
    window.txtEntry->setFocus();
    window.txtEntry->clear();
    int typed = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(window.txtEntry, &press);
        QApplication::sendEvent(window.txtEntry, &release);
        QApplication::processEvents();
        if (++typed == 20) {
            state.PauseTiming();
            window.txtEntry->clear();
            typed = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TypeALetterInTheEntry)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString data = folder.path() + QStringLiteral("/tbDuzuzaririr");
    SQLiteHelpers::ResetTableCache();
    App().Engine = std::make_unique<Engine>(data);
    App().Engine->SetMigrationPauseMilliseconds(0);
    App().Engine->LoadSettings();
    App().Engine->OpenTimeDatabase();
    App().Engine->CreateStores();
    WriteDay(App().Engine->ScreenshotFolder());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (tbBrowser *window = tbBrowser::Existing()) {
        window->close();
        delete window;
    }
    App().Engine.reset();
    return 0;
}
