#include "CaptureFakes.h"

#include "capture/Servicetimer.h"
#include "platform/Clock.h"
#include "platform/JpegEncoder.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace {

// The shared-memory segments mapped into this process.
int SharedSegmentsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray lines = maps.readAll();
    return int(lines.count("SYSV") + lines.count("memfd:tb-capture"));
}

// Their bytes.
qint64 SharedBytesMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    qint64 bytes = 0;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (!line.contains("SYSV") && !line.contains("memfd:tb-capture"))
            continue;
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        bytes += range.value(1).toLongLong(nullptr, 16) - range.value(0).toLongLong(nullptr, 16);
    }
    return bytes;
}

// How much of them is resident in this process.
qint64 SharedBytesResident()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    qint64 kb = 0;
    bool segment = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        // A mapping begins with its address range, its fields follow.
        const qsizetype space = line.indexOf(' ');
        if (space > 0 && line.left(space).contains('-'))
            segment = line.contains("SYSV") || line.contains("memfd:tb-capture");
        else if (segment && line.startsWith("Rss:"))
            kb += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return kb * 1024;
}

// A capture timer on a clock standing at 09:41:17 on 5 March 2024, writing
// into a data folder of its own.
struct TimerOnAFixedClock {
    explicit TimerOnAFixedClock(std::unique_ptr<DisplayCapture> displays)
        : clock(QDateTime(QDate(2024, 3, 5), QTime(9, 41, 17))),
          timer(std::make_unique<RecordingHost>(state), std::move(displays),
                std::make_unique<FakeScreenSaver>(saverActive))
    {
        clock.Install();
        state.dataFolder = TestEnvironment::NewFolder(QStringLiteral("data")) + QStringLiteral("/tbDuzuzaririr");
        timer.SetPeriod(5000);
    }
    QString Day() const { return state.dataFolder + QStringLiteral("/Zizazoduvud/2024/3/5"); }

    FakeClock clock;
    RecordingHost::State state;
    bool saverActive = false;
    Servicetimer timer;
};

// A tick against the real X server (Xvfb under the test runner): the file on
// disk is a JPEG of the display's size showing what was on the screen.
TEST(RealCapture, ATickWritesAJpegOfTheDisplayShowingTheScreen)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(conn));
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const xcb_window_t window = xcb_generate_id(conn);
    const uint32_t values[] = {0x00c03020u, 1};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 200, 100, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(conn, window);
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));

    auto displays = std::make_unique<DisplayCapture>();
    const auto monitors = displays->ActiveDisplays();
    ASSERT_FALSE(monitors.empty());
    TimerOnAFixedClock tick(std::move(displays));
    Servicetimer &timer = tick.timer;
    const RecordingHost::State &state = tick.state;
    const int segments = SharedSegmentsMapped();
    const qint64 sharedBytes = SharedBytesMapped();
    const qint64 sharedResident = SharedBytesResident();
    // Plain requests: this grab keeps no segment of its own.
    DisplayCapture whole;
    whole.SetSharedMemoryAllowed(false);
    const QImage screenBefore = whole.Grab(monitors[0]);
    timer.Action();
    const QImage screenAfter = whole.Grab(monitors[0]);
    // The grab buffer is kept for the next tick: a segment attached afresh
    // each tick made the encoder's first reads of it cost ten times the
    // encode itself. It holds two bands of rows, not a whole display, which
    // would stay resident between ticks for nothing.
    EXPECT_LE(SharedSegmentsMapped(), segments + 1);
    qint64 widest = 0;
    for (const auto &monitor : monitors)
        widest = std::max<qint64>(widest, monitor.Bounds.width());
    EXPECT_LE(SharedBytesMapped() - sharedBytes, 2 * widest * 4 * DisplayCapture::kBandRows + 4096);
    // Nor are its pages kept once the pictures are written: Xvfb takes the
    // segment as a memory file, whose pages can go while it stays.
    EXPECT_EQ(SharedBytesResident(), sharedResident);

    const QString day = tick.Day();
    const QStringList files = QDir(day).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), qsizetype(monitors.size())) << state.log.join('\n').toStdString();
    EXPECT_EQ(files[0], QStringLiteral("9-41-00_disp-1_pos%1x%2.jpg")
                            .arg(monitors[0].Bounds.x())
                            .arg(monitors[0].Bounds.y()));
    QImageReader reader(day + QLatin1Char('/') + files[0]);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage picture = reader.read();
    ASSERT_EQ(picture.size(), monitors[0].Bounds.size());
    // JPEG is lossy: the colour comes back close, not exact.
    const QColor inside(picture.pixel(350 - monitors[0].Bounds.x(), 200 - monitors[0].Bounds.y()));
    EXPECT_NEAR(inside.red(), 0xc0, 12);
    EXPECT_NEAR(inside.green(), 0x30, 12);
    EXPECT_NEAR(inside.blue(), 0x20, 12);
    // The quality setting and 4:2:0, as identify reads them back.
    EXPECT_EQ(TestEnvironment::Identify(day + QLatin1Char('/') + files[0],
                                        QStringLiteral("%w %h %Q %[jpeg:sampling-factor]")),
              QStringLiteral("%1 %2 %3 2x2,1x1,1x1")
                  .arg(monitors[0].Bounds.width())
                  .arg(monitors[0].Bounds.height())
                  .arg(state.quality));
    EXPECT_EQ(state.screenshotCount, 1);
    // Taken band by band, the file is the one the whole picture of the
    // screen makes, byte for byte (when no other case painted meanwhile).
    if (screenBefore == screenAfter) {
        JpegEncoder encoder;
        ASSERT_TRUE(encoder.Encode(screenAfter, int(state.quality)));
        QFile file(day + QLatin1Char('/') + files[0]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll()
                    == QByteArray(reinterpret_cast<const char *>(encoder.Data()), qsizetype(encoder.Size())));
    }

    // The next tick reuses the first one's buffers and shows the screen as it
    // is then, while the first file keeps what it showed.
    const uint32_t blue[] = {0x002040d0u};
    xcb_change_window_attributes(conn, window, XCB_CW_BACK_PIXEL, blue);
    xcb_clear_area(conn, 0, window, 0, 0, 0, 0);
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    tick.clock.AdvanceSeconds(60);
    timer.Action();
    const QString second = day + QStringLiteral("/9-42-00_disp-1_pos%1x%2.jpg")
                                     .arg(monitors[0].Bounds.x())
                                     .arg(monitors[0].Bounds.y());
    const QImage next = QImageReader(second).read();
    ASSERT_EQ(next.size(), monitors[0].Bounds.size()) << state.log.join('\n').toStdString();
    const QColor now(next.pixel(350 - monitors[0].Bounds.x(), 200 - monitors[0].Bounds.y()));
    EXPECT_NEAR(now.red(), 0x20, 12);
    EXPECT_NEAR(now.green(), 0x40, 12);
    EXPECT_NEAR(now.blue(), 0xd0, 12);
    const QColor before(QImageReader(day + QLatin1Char('/') + files[0])
                            .read()
                            .pixel(350 - monitors[0].Bounds.x(), 200 - monitors[0].Bounds.y()));
    EXPECT_NEAR(before.red(), 0xc0, 12);
    EXPECT_EQ(state.screenshotCount, 2);
    xcb_disconnect(conn);
}

// Which X screen DISPLAY names, and whether shared memory is used.
struct ScreensCase {
    const char *name;
    const char *displayScreen;
    bool shared;
};

void PrintTo(const ScreensCase &c, std::ostream *os)
{
    *os << c.name;
}

class RealCaptureScreens : public ::testing::TestWithParam<ScreensCase> {};

// On a server of several X screens a tick writes a JPEG of each screen, in
// its own pixel layout, screen 0's first and each screen beside the one
// before; a screen whose pixels cannot be read gets no file and one line in
// the log, not one a tick.
TEST_P(RealCaptureScreens, ATickWritesAJpegOfEachScreenShowingItsContent)
{
    const ScreensCase &c = GetParam();
    XvfbServer server({QStringLiteral("1280x1024x24"), QStringLiteral("1024x768x16"), QStringLiteral("800x600x8")});
    if (!server.Started())
        GTEST_SKIP() << "needs Xvfb";
    const QRgb colours[] = {qRgb(0xc0, 0x30, 0x20), qRgb(0x20, 0x40, 0xd0)};
    ASSERT_TRUE(server.PaintScreens(colours));
    server.UseAsDisplay(c.displayScreen);

    auto displays = std::make_unique<DisplayCapture>();
    displays->SetSharedMemoryAllowed(c.shared);
    TimerOnAFixedClock tick(std::move(displays));
    const RecordingHost::State &state = tick.state;
    const QString day = tick.Day();
    const QStringList names[] = {
        {QStringLiteral("9-41-00_disp-1_pos0x0.jpg"), QStringLiteral("9-41-00_disp-2_pos1280x0.jpg")},
        {QStringLiteral("9-42-00_disp-1_pos0x0.jpg"), QStringLiteral("9-42-00_disp-2_pos1280x0.jpg")}};
    const QSize sizes[] = {QSize(1280, 1024), QSize(1024, 768)};
    for (int n = 0; n < 2; ++n) {
        tick.timer.Action();
        for (int i = 0; i < 2; ++i) {
            const QString path = day + QLatin1Char('/') + names[n][i];
            QImageReader reader(path);
            EXPECT_EQ(reader.format(), QByteArray("jpeg")) << path.toStdString();
            const QImage picture = reader.read();
            ASSERT_EQ(picture.size(), sizes[i]) << path.toStdString() << "\n" << state.log.join('\n').toStdString();
            // JPEG is lossy and 16 bits a pixel keep 5 or 6 bits a channel:
            // the colour comes back close, not exact.
            for (const QPoint &p : {QPoint(5, 5), QPoint(picture.width() / 2, picture.height() / 2),
                                    QPoint(picture.width() - 5, picture.height() - 5)}) {
                const QColor got(picture.pixel(p));
                EXPECT_NEAR(got.red(), qRed(colours[i]), 14) << path.toStdString();
                EXPECT_NEAR(got.green(), qGreen(colours[i]), 14) << path.toStdString();
                EXPECT_NEAR(got.blue(), qBlue(colours[i]), 14) << path.toStdString();
            }
        }
        tick.clock.AdvanceSeconds(60);
    }
    EXPECT_EQ(QDir(day).entryList(QDir::Files | QDir::Hidden).size(), 4);
    const QStringList skipped = state.log.filter(QStringLiteral("X screen 2"));
    ASSERT_EQ(skipped.size(), 1) << state.log.join('\n').toStdString();
    EXPECT_TRUE(skipped[0].startsWith(QLatin1String("Display capture: "))) << skipped[0].toStdString();
    EXPECT_EQ(state.screenshotCount, 2);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealCaptureScreens,
                         ::testing::Values(ScreensCase{"shared", "", true}, ScreensCase{"plain", "", false},
                                           ScreensCase{"named_second_screen", ".1", true}),
                         [](const ::testing::TestParamInfo<ScreensCase> &info) {
                             return std::string(info.param.name);
                         });

// A server whose screen 0 changes its size between two ticks: the screen it
// starts with, the size it takes, and where the displays are then.
struct ResizeCase {
    const char *name;
    QStringList screens;
    QSize before;
    QSize after;
    bool shared;
};

void PrintTo(const ResizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class RealCaptureResize : public ::testing::TestWithParam<ResizeCase> {};

// The capture keeps the connection it made at the first tick: the tick after
// a screen changed its size (a monitor plugged in, a mode set) shows all of
// the screen at its new size, and the screens after it beside its new right
// edge.
TEST_P(RealCaptureResize, TheTickAfterAScreenChangedItsSizeShowsAllOfItAndTheNextBesideIt)
{
    const ResizeCase &c = GetParam();
    XvfbServer server(c.screens);
    if (!server.Started())
        GTEST_SKIP() << "needs Xvfb";
    if (!server.SetScreenSize(0, c.before))
        GTEST_SKIP() << "the X server cannot change a screen's size";
    const QRgb colours[] = {qRgb(0xc0, 0x30, 0x20), qRgb(0x20, 0x40, 0xd0)};
    server.UseAsDisplay();

    auto displays = std::make_unique<DisplayCapture>();
    displays->SetSharedMemoryAllowed(c.shared);
    TimerOnAFixedClock tick(std::move(displays));
    const RecordingHost::State &state = tick.state;
    const QString day = tick.Day();
    const QSize sizes[] = {c.before, c.after};
    for (int n = 0; n < 2; ++n) {
        if (n == 1) {
            ASSERT_TRUE(server.SetScreenSize(0, c.after));
        }
        for (qsizetype i = 0; i < c.screens.size(); ++i)
            ASSERT_TRUE(server.PaintScreen(int(i), colours[i]));
        tick.timer.Action();
        const QString minute = QStringLiteral("9-4%1-00").arg(1 + n);
        QStringList names = {minute + QStringLiteral("_disp-1_pos0x0.jpg")};
        if (c.screens.size() > 1)
            names << minute + QStringLiteral("_disp-2_pos%1x0.jpg").arg(sizes[n].width());
        EXPECT_EQ(QDir(day).entryList({minute + QLatin1Char('*')}, QDir::Files), names)
            << state.log.join('\n').toStdString();
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString path = day + QLatin1Char('/') + names[i];
            const QImage picture = QImageReader(path).read();
            const QSize size = i == 0 ? sizes[n] : QSize(400, 300);
            ASSERT_EQ(picture.size(), size) << path.toStdString() << "\n" << state.log.join('\n').toStdString();
            // JPEG is lossy: the colour comes back close, not exact.
            for (const QPoint &p : {QPoint(5, 5), QPoint(size.width() - 5, size.height() - 5)}) {
                const QColor got(picture.pixel(p));
                EXPECT_NEAR(got.red(), qRed(colours[i]), 12) << path.toStdString();
                EXPECT_NEAR(got.green(), qGreen(colours[i]), 12) << path.toStdString();
                EXPECT_NEAR(got.blue(), qBlue(colours[i]), 12) << path.toStdString();
            }
        }
        tick.clock.AdvanceSeconds(60);
    }
    EXPECT_EQ(state.screenshotCount, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RealCaptureResize,
    ::testing::Values(
        ResizeCase{"grown_shared", {QStringLiteral("640x480x24")}, QSize(320, 240), QSize(640, 480), true},
        ResizeCase{"grown_plain", {QStringLiteral("640x480x24")}, QSize(320, 240), QSize(640, 480), false},
        ResizeCase{"first_of_two_grown",
                   {QStringLiteral("640x480x24"), QStringLiteral("400x300x24")},
                   QSize(320, 240),
                   QSize(640, 480),
                   true},
        ResizeCase{"first_of_two_shrunk",
                   {QStringLiteral("640x480x24"), QStringLiteral("400x300x24")},
                   QSize(640, 480),
                   QSize(320, 240),
                   true}),
    [](const ::testing::TestParamInfo<ResizeCase> &info) { return std::string(info.param.name); });

}  // namespace
