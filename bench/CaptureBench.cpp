// What one capture costs, and what the capture timer costs between captures.
//
// Run under an X server of the display's size:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./CaptureBench
//       --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// (one command line)
// The anchor is BM_TurboEncodeOnly: the JPEG encode alone, tjCompress2 on the
// grabbed rows. BM_CaptureTick is the tick as it runs now; BM_EarlierTick
// rebuilds the tick as it ran before (plain GetImage, Qt's JPEG writer, a
// QTemporaryFile) for comparison in the same run.
// The screen is first covered with a desktop-like picture (text, panels and
// a photo-like area), since a black screen encodes far faster than real work.
// After the timed cases it prints resident memory over 1,000 captures driven
// by a fake clock, and the wake-ups of an idle event loop with both timers set.

#include "capture/CaptureHost.h"
#include "capture/CleanupTimer.h"
#include "capture/ScreenshotStore.h"
#include "capture/Servicetimer.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DisplayCapture.h"
#include "platform/JpegEncoder.h"
#include "platform/ScreenSaver.h"
#include "support/ResidentMemory.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// ---- the picture on the screen ----

QImage DesktopPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(236, 238, 242));
    QPainter p(&image);
    QRandomGenerator random(42);
    // A photo-like area: smooth gradients with grain.
    for (int y = 80; y < height / 2; ++y)
        for (int x = width / 2; x < width - 40; ++x) {
            const int grain = int(random.bounded(24));
            image.setPixel(x, y, qRgb((x / 5 + grain) & 255, (y / 3 + grain) & 255, ((x + y) / 9 + grain) & 255));
        }
    // Window frames and text, the bulk of what a working day shows.
    p.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    p.setFont(font);
    for (int y = 90; y < height - 20; y += 18)
        p.drawText(40, y, QStringLiteral("%1  The quick brown fox jumps over the lazy dog; 0123456789 (%2)")
                              .arg(y)
                              .arg(random.bounded(100000)));
    p.fillRect(0, 0, width, 32, QColor(40, 44, 52));
    p.fillRect(width / 2, height / 2 + 20, width / 2 - 40, height / 2 - 60, QColor(255, 255, 255));
    for (int y = height / 2 + 40; y < height - 50; y += 22)
        p.drawText(width / 2 + 20, y, QStringLiteral("int main() { return capture(%1); }").arg(y));
    return image;
}

// Covers the X screen with the picture through a full-screen window.
class ScreenContent {
public:
    bool Show()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_conn))
            return false;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        const int w = screen->width_in_pixels, h = screen->height_in_pixels;
        const QImage picture = DesktopPicture(w, h);
        const xcb_pixmap_t pixmap = xcb_generate_id(m_conn);
        xcb_create_pixmap(m_conn, screen->root_depth, pixmap, screen->root, uint16_t(w), uint16_t(h));
        const xcb_gcontext_t gc = xcb_generate_id(m_conn);
        xcb_create_gc(m_conn, gc, pixmap, 0, nullptr);
        const uint32_t maxBytes = xcb_get_maximum_request_length(m_conn) * 4 - 64;
        const int rows = std::max(1, int(maxBytes / uint32_t(picture.bytesPerLine())));
        for (int y = 0; y < h; y += rows) {
            const int n = std::min(rows, h - y);
            xcb_put_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(w), uint16_t(n), 0, int16_t(y), 0,
                          screen->root_depth, uint32_t(n * picture.bytesPerLine()), picture.constScanLine(y));
        }
        const xcb_window_t window = xcb_generate_id(m_conn);
        const uint32_t values[] = {pixmap, 1};
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t(w), uint16_t(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_conn, window);
        free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        return true;
    }
    ~ScreenContent()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }

private:
    xcb_connection_t *m_conn = nullptr;
};

// ---- a host without an engine ----

struct BenchHost : CaptureHost {
    QString folder;
    qint64 count = 0;
    qint64 logLines = 0;
    Date last;
    void Log(const QString &) override { ++logLines; }
    qint64 GetInterval() override { return 60; }
    qint64 GetQuality() override { return 70; }
    qint64 GetCleanupDays() override { return 45; }
    Date GetLastScreenshotAt() override { return last; }
    void SetLastScreenshotAt(const Date &time) override { last = time; }
    qint64 ScreenshotCount() override { return count; }
    void SetScreenshotCount(qint64 c) override { count = c; }
    QString DataFolder() override { return folder; }
    void AddEvent(const QString &, const QString &, const QString &, const QString &) override {}
    bool WindowIsOpen(const QString &) override { return false; }
    void RefreshBrowserDateLists() override {}
    void ShowNewCaptures(const QString &, const QStringList &) override {}
    void ShowLogAndAlert(const QString &) override {}
    void UnhandledException(std::exception_ptr) override {}
};

struct NeverActive : ScreenSaver {
    bool IsActive() override { return false; }
};

struct Rig {
    QTemporaryDir dir;
    FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0))};
    BenchHost *host = nullptr;
    DisplayCapture *displays = nullptr;
    std::unique_ptr<Servicetimer> timer;

    explicit Rig(bool shm, bool sync)
    {
        clock.Install();
        auto h = std::make_unique<BenchHost>();
        h->folder = dir.path() + QStringLiteral("/tbDuzuzaririr");
        host = h.get();
        auto d = std::make_unique<DisplayCapture>();
        d->SetSharedMemoryAllowed(shm);
        displays = d.get();
        timer = std::make_unique<Servicetimer>(std::move(h), std::move(d), std::make_unique<NeverActive>());
        timer->SetSyncWrites(sync);
        timer->SetPeriod(60000);
    }
};

QImage Frame()
{
    DisplayCapture capture;
    const auto displays = capture.ActiveDisplays();
    return displays.empty() ? QImage() : capture.Grab(displays[0]);
}

// ---- timed cases ----

void BM_Grab(benchmark::State &state)
{
    DisplayCapture capture;
    capture.SetSharedMemoryAllowed(state.range(0) != 0);
    capture.SetBuffersReused(state.range(1) != 0);
    const auto displays = capture.ActiveDisplays();
    if (displays.empty()) {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state) {
        QImage image = capture.Grab(displays[0]);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::string(state.range(0) ? "shared memory" : "plain GetImage")
                   + (state.range(1) ? ", buffer reused" : ", fresh picture"));
}
BENCHMARK(BM_Grab)->Args({1, 1})->Args({1, 0})->Args({0, 0})->Unit(benchmark::kMillisecond);

void BM_QScreenGrab(benchmark::State &state)
{
    // Qt's own path on this platform, for comparison (offscreen has no X).
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs QT_QPA_PLATFORM=xcb");
        return;
    }
    for (auto _ : state) {
        QPixmap pixmap = screen->grabWindow(0);
        QImage image = pixmap.toImage();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_QScreenGrab)->Unit(benchmark::kMillisecond);

// The anchor: the library's encode alone on the grabbed rows, into a buffer
// sized once.
void BM_TurboEncodeOnly(benchmark::State &state)
{
    const QImage frame = Frame();
    if (frame.isNull() || frame.format() != QImage::Format_RGB32) {
        state.SkipWithError("no 32-bit X server");
        return;
    }
    tjhandle handle = tjInitCompress();
    unsigned long capacity = tjBufSize(frame.width(), frame.height(), TJSAMP_420);
    unsigned char *buffer = tjAlloc(int(capacity));
    unsigned long size = 0;
    for (auto _ : state) {
        size = capacity;
        if (tjCompress2(handle, frame.constBits(), frame.width(), int(frame.bytesPerLine()), frame.height(),
                        TJPF_BGRX, &buffer, &size, TJSAMP_420, 70, TJFLAG_NOREALLOC)
            != 0) {
            state.SkipWithError(tjGetErrorStr2(handle));
            break;
        }
    }
    state.counters["jpeg_bytes"] = double(size);
    tjFree(buffer);
    tjDestroy(handle);
}
BENCHMARK(BM_TurboEncodeOnly)->Unit(benchmark::kMillisecond);

// What the encode cost before: Qt's JPEG writer.
void BM_QtWriterEncodeOnly(benchmark::State &state)
{
    const QImage frame = Frame();
    if (frame.isNull()) {
        state.SkipWithError("no X server");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(70);
        writer.write(frame);
        bytes = data.size();
    }
    state.counters["jpeg_bytes"] = double(bytes);
}
BENCHMARK(BM_QtWriterEncodeOnly)->Unit(benchmark::kMillisecond);

void BM_EncodeAndWrite(benchmark::State &state)
{
    const QImage frame = Frame();
    if (frame.isNull()) {
        state.SkipWithError("no X server");
        return;
    }
    QTemporaryDir dir;
    JpegEncoder encoder;
    int n = 0;
    const bool sync = state.range(0) != 0;
    for (auto _ : state) {
        QString error;
        ScreenshotStore::WriteCapture(frame, dir.filePath(QString::number(n++) + QStringLiteral(".jpg")), 70, &error,
                                      sync, &encoder);
    }
    state.SetLabel(sync ? "with fsync" : "without fsync");
}
BENCHMARK(BM_EncodeAndWrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The whole tick: folders, name choice, grab, encode, write (and sync).
void BM_CaptureTick(benchmark::State &state)
{
    Rig rig(state.range(0) != 0, state.range(1) != 0);
    if (rig.displays->ActiveDisplays().empty()) {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state) {
        rig.timer->Action();
        rig.clock.AdvanceSeconds(60);
    }
    state.SetLabel(std::string(state.range(0) ? "shm" : "plain") + (state.range(1) ? ", fsync" : ", no fsync"));
}
BENCHMARK(BM_CaptureTick)->Args({1, 0})->Args({1, 1})->Args({0, 0})->Unit(benchmark::kMillisecond);

// The tick late in a day at a 10-second interval on two displays: the day
// folder already holds 17,280 captures (none of them at second 0, where the
// ticks write). The tick names its files without listing them all.
void BM_CaptureTickInAFullDay(benchmark::State &state)
{
    Rig rig(true, true);
    if (rig.displays->ActiveDisplays().empty()) {
        state.SkipWithError("no X server");
        return;
    }
    const QString day = rig.host->folder + QStringLiteral("/Zizazoduvud/2024/3/5");
    QDir().mkpath(day);
    for (int minute = 0; minute < 24 * 60; ++minute) {
        for (int second = 5; second < 60; second += 10) {
            for (int display = 1; display <= 2; ++display) {
                QFile file(day + QStringLiteral("/%1-%2-%3_disp-%4_pos%5x0.jpg")
                                     .arg(minute / 60)
                                     .arg(minute % 60)
                                     .arg(second)
                                     .arg(display)
                                     .arg(display == 1 ? 0 : 1920));
                file.open(QIODevice::WriteOnly);
            }
        }
    }
    for (auto _ : state) {
        rig.timer->Action();
        rig.clock.AdvanceSeconds(60);
    }
    state.SetLabel("shm, fsync, 17,280 captures in the folder");
}
BENCHMARK(BM_CaptureTickInAFullDay)->Unit(benchmark::kMillisecond);

// The tick as it was built before: a fresh plain GetImage reply per grab,
// Qt's JPEG writer (which converts each row to RGB888 first) into a
// QTemporaryFile, then the rename without replace.
void BM_EarlierTick(benchmark::State &state)
{
    QTemporaryDir dir;
    FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0))};
    clock.Install();
    DisplayCapture capture;
    capture.SetSharedMemoryAllowed(false);
    const bool sync = state.range(0) != 0;
    const QString dataFolder = dir.path() + QStringLiteral("/tbDuzuzaririr");
    if (capture.ActiveDisplays().empty()) {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state) {
        const Date moment = Clock::Instance().Now();
        QString error;
        ScreenshotStore::MakeDayFolder(dataFolder, moment, &error);
        const QString day = ScreenshotStore::DayFolder(ScreenshotStore::Root(dataFolder), moment);
        const auto displays = capture.ActiveDisplays();
        const auto timeText = ScreenshotStore::ChooseTimeText(day, moment, 60);
        int n = 1;
        for (const auto &display : displays) {
            const QString path =
                day + QLatin1Char('/') + ScreenshotStore::FileName(*timeText, n++, display.Bounds.x(), display.Bounds.y());
            const QImage picture = capture.Grab(display);
            QTemporaryFile temp(day + QStringLiteral("/.capture-XXXXXX"));
            temp.open();
            QImageWriter writer(&temp, "jpeg");
            writer.setQuality(70);
            writer.write(picture);
            temp.flush();
            if (sync)
                ::fsync(temp.handle());
            ::renameat2(AT_FDCWD, QFile::encodeName(temp.fileName()).constData(), AT_FDCWD,
                        QFile::encodeName(path).constData(), RENAME_NOREPLACE);
            temp.setAutoRemove(false);
        }
        clock.AdvanceSeconds(60);
    }
    state.SetLabel(sync ? "fsync" : "no fsync");
}
BENCHMARK(BM_EarlierTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- memory and wake-ups ----

void MemoryOverCaptures()
{
    // The application's set-up: shared memory where the server offers it.
    Rig rig(true, false);
    if (rig.displays->ActiveDisplays().empty())
        return;
    std::printf("\nResident memory over 1,000 captures (fake clock, 60 s apart):\n");
    for (int i = 1; i <= 1000; ++i) {
        rig.timer->Action();
        rig.clock.AdvanceSeconds(60);
        if (i == 1 || i == 10 || i % 100 == 0)
            std::printf("  after %4d captures: %ld KiB resident\n", i, ProcessStatusKiB("VmRSS"));
    }
    std::printf("  captures counted: %lld, log lines: %lld\n", static_cast<long long>(rig.host->count),
                static_cast<long long>(rig.host->logLines));
}

void WakeUpsBetweenTicks()
{
    Rig rig(false, false);
    CleanupTimer cleanup(std::make_unique<BenchHost>());
    rig.timer->SetMode(EngineTimer::ModeMultiple);
    rig.timer->SetEnabled(true);
    cleanup.SetMode(EngineTimer::ModeMultiple);
    cleanup.SetPeriod(14400000);
    cleanup.SetEnabled(true);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QElapsedTimer elapsed;
    elapsed.start();
    loop.exec();
    getrusage(RUSAGE_SELF, &after);
    std::printf("\nIdle event loop for %lld ms with both timers running (capture every 60 s, cleanup every 4 h):\n"
                "  voluntary context switches: %ld, involuntary: %ld, ticks run: %lld\n",
                static_cast<long long>(elapsed.elapsed()), after.ru_nvcsw - before.ru_nvcsw,
                after.ru_nivcsw - before.ru_nivcsw, static_cast<long long>(rig.host->count));
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ScreenContent content;
    if (!content.Show())
        std::fprintf(stderr, "No X server: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MemoryOverCaptures();
    WakeUpsBetweenTicks();
    return 0;
}
