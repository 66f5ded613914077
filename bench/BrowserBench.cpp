// How long the screenshot browser takes to open a busy day and to show one
// capture: a day of 8,640 capture moments (every 10 s) on two displays.
// With TB_BROWSER_BENCH_DAY set to a day folder, the listing and the plain
// read take that folder instead (the anchor of bench/AppBrowserCost.sh).
// The listing is judged by its ratio to the plain read: run both with
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true so
// that they share the machine's load, and compare min and median.

#include "browser/screenshots/CaptureList.h"
#include "browser/screenshots/ImageComposer.h"
#include "browser/screenshots/PictureCache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>

namespace {

QTemporaryDir &Root()
{
    static QTemporaryDir dir;
    return dir;
}

QByteArray Jpeg(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < h; y += 40)
        for (int x = 0; x < w; x += 40)
            p.fillRect(x, y, 40, 40, QColor((x * 7 + seed) % 256, (y * 3 + seed) % 256, (x + y) % 256));
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QStringLiteral("capture %1").arg(seed));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 70);
    return bytes;
}

// The day folder: 8,640 moments x 2 displays of small JPEGs (the listing
// reads names and dates only), written once per run.
QString BusyDay()
{
    static QString folder;
    if (!folder.isEmpty())
        return folder;
    folder = qEnvironmentVariable("TB_BROWSER_BENCH_DAY");
    if (!folder.isEmpty())
        return folder;
    folder = Root().path() + QStringLiteral("/Zizazoduvud/2024/3/5");
    QDir().mkpath(folder);
    const QByteArray small = Jpeg(64, 36, 1);
    for (int i = 0; i < 8640; ++i) {
        const int t = i * 10;
        for (int d = 1; d <= 2; ++d) {
            QFile f(QStringLiteral("%1/%2-%3-%4_disp-%5_pos%6x0.jpg")
                        .arg(folder)
                        .arg(t / 3600)
                        .arg((t / 60) % 60)
                        .arg(t % 60, 2, 10, QLatin1Char('0'))
                        .arg(d)
                        .arg(d == 1 ? 0 : 1920));
            f.open(QIODevice::WriteOnly);
            f.write(small);
        }
    }
    return folder;
}

// One capture moment at full display sizes: its displays' positions.
QVector<ImageSet::Point> FullSizeSet(QStringList &paths)
{
    const QString folder = Root().path() + QStringLiteral("/full");
    QDir().mkpath(folder);
    paths = {folder + QStringLiteral("/12-0-00_disp-1_pos0x0.jpg"),
             folder + QStringLiteral("/12-0-00_disp-2_pos1920x180.jpg")};
    if (!QFile::exists(paths[0])) {
        QFile a(paths[0]);
        a.open(QIODevice::WriteOnly);
        a.write(Jpeg(1920, 1080, 2));
        QFile b(paths[1]);
        b.open(QIODevice::WriteOnly);
        b.write(Jpeg(1440, 900, 3));
    }
    return {{0, 0}, {1920, 180}};
}

void BM_ListAndGroupDay(benchmark::State &state)
{
    const QString day = BusyDay();
    size_t sets = 0;
    for (auto _ : state) {
        const ImageSetList list = CaptureList::ListDay(day, 2024, 3, 5, {});
        sets = list.size() - 1;
        benchmark::DoNotOptimize(list);
    }
    state.counters["sets"] = double(sets);
}
BENCHMARK(BM_ListAndGroupDay)->Unit(benchmark::kMillisecond);

// The anchor for the listing: a plain read of the same folder's names.
void BM_PlainDirectoryRead(benchmark::State &state)
{
    const QString day = BusyDay();
    size_t names = 0;
    for (auto _ : state) {
        names = 0;
        DIR *dir = ::opendir(QFile::encodeName(day).constData());
        while (const dirent *entry = ::readdir(dir)) {
            benchmark::DoNotOptimize(entry->d_name[0]);
            ++names;
        }
        ::closedir(dir);
    }
    state.counters["names"] = double(names);
}
BENCHMARK(BM_PlainDirectoryRead)->Unit(benchmark::kMillisecond);

// A step to a capture not seen before: headers read, both pictures decoded
// at the shown size, composed into a 1,436 x 680 well.
void BM_ComposeOneSetCold(benchmark::State &state)
{
    QStringList paths;
    const QVector<ImageSet::Point> set = FullSizeSet(paths);
    for (auto _ : state) {
        PictureCache cache;
        QVector<QSize> sizes;
        for (const QString &p : paths)
            sizes << cache.FullSize(p);
        const auto layout = ImageComposer::Compute(set, sizes, 0, 1436, 680);
        const QImage composite = ImageComposer::Compose(
            layout, [&](int i, const QSize &s) { return cache.Picture(paths[i], s); }, 1436, 680);
        benchmark::DoNotOptimize(composite.constBits());
    }
}
BENCHMARK(BM_ComposeOneSetCold)->Unit(benchmark::kMillisecond);

// A step to a neighbour that was decoded ahead: composing only.
void BM_ComposeOneSetPrefetched(benchmark::State &state)
{
    QStringList paths;
    const QVector<ImageSet::Point> set = FullSizeSet(paths);
    PictureCache cache;
    QVector<QSize> sizes;
    for (const QString &p : paths)
        sizes << cache.FullSize(p);
    const auto layout = ImageComposer::Compute(set, sizes, 0, 1436, 680);
    for (const auto &pl : layout.Placements)
        cache.Picture(paths[pl.Index], QSize(pl.W, pl.H));
    for (auto _ : state) {
        const QImage composite = ImageComposer::Compose(
            layout, [&](int i, const QSize &s) { return cache.Picture(paths[i], s); }, 1436, 680);
        benchmark::DoNotOptimize(composite.constBits());
    }
}
BENCHMARK(BM_ComposeOneSetPrefetched)->Unit(benchmark::kMillisecond);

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
