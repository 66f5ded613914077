#include "platform/DisplayCapture.h"
#include "platform/ScopeGuard.h"
#include "support/XvfbServer.h"

#include <QColor>

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct SessionCase {
    const char *sessionType;
    const char *waylandDisplay;
    bool wayland;
};

// Readable test names.
void PrintTo(const SessionCase &c, std::ostream *out)
{
    *out << (c.sessionType ? c.sessionType : "unset") << "_" << (c.waylandDisplay ? c.waylandDisplay : "unset");
}

class WaylandDetection : public ::testing::TestWithParam<SessionCase> {};

TEST_P(WaylandDetection, FollowsTheSessionVariables)
{
    const SessionCase &c = GetParam();
    if (c.sessionType)
        ::setenv("XDG_SESSION_TYPE", c.sessionType, 1);
    else
        ::unsetenv("XDG_SESSION_TYPE");
    if (c.waylandDisplay)
        ::setenv("WAYLAND_DISPLAY", c.waylandDisplay, 1);
    else
        ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(DisplayCapture::IsWaylandSession(), c.wayland);
}

INSTANTIATE_TEST_SUITE_P(Sessions, WaylandDetection,
                         ::testing::Values(SessionCase{"x11", nullptr, false},
                                           SessionCase{nullptr, nullptr, false},
                                           SessionCase{"tty", "", false},
                                           SessionCase{"wayland", nullptr, true},
                                           SessionCase{"Wayland", nullptr, true},
                                           SessionCase{"x11", "wayland-0", true},
                                           SessionCase{nullptr, "wayland-1", true}));

TEST(DisplayCaptureNoServer, AnswersNoDisplaysAndSaysWhy)
{
    // Put back for the cases after this one in the same process.
    const QByteArray display = qgetenv("DISPLAY");
    ScopeGuard restore([&] {
        if (display.isNull())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", display.constData(), 1);
    });
    ::setenv("DISPLAY", ":987", 1);
    DisplayCapture capture;
    EXPECT_TRUE(capture.ActiveDisplays().empty());
    EXPECT_TRUE(capture.Grab({QRect(0, 0, 10, 10), QString()}).isNull());
    EXPECT_TRUE(capture.LastError().contains(QLatin1String(":987"))) << capture.LastError().toStdString();
}

// A connection of the test's own, to put known colours on the X server's
// screen; without a server (DISPLAY unset) the real-capture cases are skipped.
class XServer {
public:
    XServer()
    {
        if (!std::getenv("DISPLAY"))
            return;
        m_conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_conn)) {
            xcb_disconnect(m_conn);
            m_conn = nullptr;
            return;
        }
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    }
    ~XServer()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    bool Available() const { return m_conn; }
    QRect Desktop() const { return QRect(0, 0, m_screen->width_in_pixels, m_screen->height_in_pixels); }

    // An unmanaged window filled with one colour (Xvfb runs no window
    // manager, so it sits exactly where it is asked to).
    void Fill(const QRect &r, QRgb rgb)
    {
        const xcb_window_t w = xcb_generate_id(m_conn);
        const uint32_t values[] = {rgb & 0xffffffu, 1};
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, w, m_screen->root, int16_t(r.x()), int16_t(r.y()),
                          uint16_t(r.width()), uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_conn, w);
        // A round trip: the server has mapped and painted the window before
        // anyone else asks for pixels.
        free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }

private:
    xcb_connection_t *m_conn = nullptr;
    xcb_screen_t *m_screen = nullptr;
};

TEST(DisplayCaptureX11, ListsTheServersDisplayInServerPixels)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayCapture capture;
    const auto displays = capture.ActiveDisplays();
    ASSERT_FALSE(displays.empty()) << capture.LastError().toStdString();
    // Every display lies on the desktop, and together they span it, in the
    // server's own pixels.
    QRect span;
    for (const auto &display : displays) {
        EXPECT_TRUE(x.Desktop().contains(display.Bounds));
        span |= display.Bounds;
    }
    EXPECT_EQ(span, x.Desktop());
    // Asked again on the same connection (names now known from the first
    // answer), the list is the same, names included.
    const auto again = capture.ActiveDisplays();
    ASSERT_EQ(again.size(), displays.size());
    for (size_t i = 0; i < displays.size(); ++i) {
        EXPECT_EQ(again[i].Bounds, displays[i].Bounds);
        EXPECT_EQ(again[i].Name, displays[i].Name);
        EXPECT_FALSE(again[i].Name.isEmpty());
    }
}

class DisplayCapturePaths : public ::testing::TestWithParam<bool> {};

TEST_P(DisplayCapturePaths, GrabShowsWhatIsOnTheScreenWithItsColoursAndPlace)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const bool shared = GetParam();
    x.Fill(QRect(100, 50, 200, 100), qRgb(0xf0, 0x20, 0x10));
    x.Fill(QRect(400, 50, 60, 40), qRgb(0x10, 0x30, 0xe0));

    DisplayCapture capture;
    capture.SetSharedMemoryAllowed(shared);
    const auto displays = capture.ActiveDisplays();
    ASSERT_FALSE(displays.empty()) << capture.LastError().toStdString();
    if (shared && !capture.UsesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    const QImage whole = capture.Grab(displays[0]);
    ASSERT_FALSE(whole.isNull()) << capture.LastError().toStdString();
    // The picture came the asked way, not through the fallback.
    EXPECT_EQ(capture.UsesSharedMemory(), shared) << capture.LastError().toStdString();
    EXPECT_EQ(whole.size(), displays[0].Bounds.size());
    EXPECT_EQ(QColor(whole.pixel(150, 80)), QColor(0xf0, 0x20, 0x10));
    EXPECT_EQ(QColor(whole.pixel(420, 60)), QColor(0x10, 0x30, 0xe0));
    EXPECT_NE(QColor(whole.pixel(99, 49)), QColor(0xf0, 0x20, 0x10));

    // A display that is only part of the desktop gets its own area, with the
    // picture's origin at the display's top-left corner.
    const QImage part = capture.Grab({QRect(100, 50, 400, 100), QString()});
    ASSERT_EQ(part.size(), QSize(400, 100));
    EXPECT_EQ(QColor(part.pixel(0, 0)), QColor(0xf0, 0x20, 0x10));
    EXPECT_EQ(QColor(part.pixel(300, 0)), QColor(0x10, 0x30, 0xe0));
    EXPECT_NE(QColor(part.pixel(250, 90)), QColor(0x10, 0x30, 0xe0));
}

INSTANTIATE_TEST_SUITE_P(SharedAndPlain, DisplayCapturePaths, ::testing::Values(true, false));

struct ReuseCase {
    bool shared;
    bool reused;
};

class DisplayCaptureBuffers : public ::testing::TestWithParam<ReuseCase> {};

// Reused buffers make a grab cost no new memory: the picture is the shared
// segment itself and shows the next grab's content. Without reuse (or
// without shared memory) each picture keeps what it showed.
TEST_P(DisplayCaptureBuffers, AreReusedOnlyWhenAskedAndShowTheLatestGrab)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const ReuseCase c = GetParam();
    DisplayCapture capture;
    capture.SetSharedMemoryAllowed(c.shared);
    capture.SetBuffersReused(c.reused);
    if (c.shared && !capture.UsesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    // Each case paints its own area: the cases run at once on one X server.
    const int left = 600 + 130 * ((c.shared ? 2 : 0) + (c.reused ? 1 : 0));
    const DisplayCapture::Monitor area{QRect(left, 300, 120, 80), QString()};
    x.Fill(area.Bounds, qRgb(0x20, 0xa0, 0x30));
    const QImage first = capture.Grab(area);
    ASSERT_EQ(first.size(), area.Bounds.size()) << capture.LastError().toStdString();
    EXPECT_EQ(QColor(first.pixel(60, 40)), QColor(0x20, 0xa0, 0x30));

    x.Fill(area.Bounds, qRgb(0x90, 0x10, 0xb0));
    const QImage second = capture.Grab(area);
    ASSERT_EQ(second.size(), area.Bounds.size()) << capture.LastError().toStdString();
    EXPECT_EQ(QColor(second.pixel(60, 40)), QColor(0x90, 0x10, 0xb0));
    const bool sameMemory = c.shared && c.reused;
    EXPECT_EQ(first.constBits() == second.constBits(), sameMemory);
    EXPECT_EQ(QColor(first.pixel(60, 40)), sameMemory ? QColor(0x90, 0x10, 0xb0) : QColor(0x20, 0xa0, 0x30));
    EXPECT_EQ(capture.UsesSharedMemory(), c.shared);

    // Another size gets its own buffer; the first one is still there.
    const QImage other = capture.Grab({QRect(left, 300, 60, 40), QString()});
    EXPECT_EQ(QColor(other.pixel(30, 20)), QColor(0x90, 0x10, 0xb0));
    const QImage third = capture.Grab(area);
    EXPECT_EQ(first.constBits() == third.constBits(), sameMemory);
    EXPECT_EQ(QColor(third.pixel(60, 40)), QColor(0x90, 0x10, 0xb0));
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayCaptureBuffers,
                         ::testing::Values(ReuseCase{true, true}, ReuseCase{true, false}, ReuseCase{false, true},
                                           ReuseCase{false, false}),
                         [](const auto &info) {
                             return std::string(info.param.shared ? "Shared" : "Plain")
                                    + (info.param.reused ? "Reused" : "Fresh");
                         });

TEST(DisplayCaptureX11, SharedMemoryIsTheDefaultWhereTheServerOffersIt)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayCapture capture;
    const auto displays = capture.ActiveDisplays();
    ASSERT_FALSE(displays.empty()) << capture.LastError().toStdString();
    // Xvfb offers the extension; a remote server would not.
    EXPECT_TRUE(capture.UsesSharedMemory());
    x.Fill(QRect(10, 10, 30, 30), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(QColor(capture.Grab(displays[0]).pixel(20, 20)), QColor(0x10, 0x20, 0x30));
}

// The shared-memory segments mapped into this process.
int SharedSegmentsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray lines = maps.readAll();
    return int(lines.count("SYSV") + lines.count("memfd:tb-capture"));
}

TEST(DisplayCaptureX11, ReleasedBuffersLeaveNoSegmentAndTheNextGrabIsCurrent)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayCapture capture;
    capture.SetBuffersReused(true);
    if (!capture.UsesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    const DisplayCapture::Monitor area{QRect(900, 500, 140, 90), QString()};
    const int before = SharedSegmentsMapped();
    x.Fill(area.Bounds, qRgb(0x30, 0x60, 0x90));
    EXPECT_EQ(QColor(capture.Grab(area).pixel(70, 45)), QColor(0x30, 0x60, 0x90));
    EXPECT_EQ(SharedSegmentsMapped(), before + 1);
    capture.ReleaseBuffers();
    EXPECT_EQ(SharedSegmentsMapped(), before);
    capture.ReleaseBuffers();

    x.Fill(area.Bounds, qRgb(0xa0, 0x50, 0x10));
    const QImage again = capture.Grab(area);
    EXPECT_EQ(QColor(again.pixel(70, 45)), QColor(0xa0, 0x50, 0x10));
    EXPECT_TRUE(capture.UsesSharedMemory());
    EXPECT_EQ(SharedSegmentsMapped(), before + 1);
}

TEST(DisplayCaptureX11, ADisplayOutsideTheDesktopGivesNoPicture)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayCapture capture;
    const QRect desktop = x.Desktop();
    EXPECT_TRUE(capture.Grab({QRect(desktop.right() + 10, 0, 100, 100), QString()}).isNull());
    EXPECT_FALSE(capture.LastError().isEmpty());
    // ... and one that reaches past the edge is clipped to it.
    const QImage clipped = capture.Grab({QRect(desktop.right() - 9, 0, 100, 20), QString()});
    EXPECT_EQ(clipped.size(), QSize(10, 20));
}

}  // namespace

namespace {

// The bytes of the shared-memory segments mapped into this process.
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

struct Band {
    int top = 0;
    int rows = 0;
    QSize size;
};

// Puts the bands GrabBands hands over back together into one picture.
QImage Assemble(DisplayCapture &capture, const DisplayCapture::Monitor &display, std::vector<Band> *bands,
                bool *ok)
{
    QImage whole;
    *ok = capture.GrabBands(display, [&](const QImage &rows, int top, const QSize &size) {
        if (whole.isNull())
            whole = QImage(size, rows.format());
        bands->push_back({top, rows.height(), size});
        for (int y = 0; y < rows.height() && top + y < whole.height(); ++y)
            std::memcpy(whole.scanLine(top + y), rows.constScanLine(y),
                        size_t(std::min(rows.bytesPerLine(), whole.bytesPerLine())));
        return true;
    });
    return whole;
}

class DisplayCaptureBands : public ::testing::TestWithParam<bool> {};

// Band by band, the picture is the one a whole grab gives, pixel for pixel:
// edges of coloured areas fall inside bands, on their borders and in the
// short last band.
TEST_P(DisplayCaptureBands, GiveThePictureAWholeGrabGives)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const bool shared = GetParam();
    const int b = DisplayCapture::kBandRows;
    const int left = shared ? 1200 : 1500;
    x.Fill(QRect(left, 5, 90, b - 5), qRgb(0xd0, 0x40, 0x20));
    x.Fill(QRect(left + 20, b - 1, 40, 2), qRgb(0x20, 0xb0, 0x40));
    x.Fill(QRect(left + 50, 2 * b, 30, b + 3), qRgb(0x30, 0x50, 0xe0));
    x.Fill(QRect(left + 5, 4 * b + 7, 70, 1), qRgb(0xf0, 0xf0, 0x10));

    DisplayCapture capture;
    capture.SetSharedMemoryAllowed(shared);
    if (shared && !capture.UsesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    // Rows that are not a whole number of bands, and the full display.
    std::vector<DisplayCapture::Monitor> areas{{QRect(left - 10, 0, 110, 4 * b + 9), QString()}};
    const auto displays = capture.ActiveDisplays();
    ASSERT_FALSE(displays.empty()) << capture.LastError().toStdString();
    areas.push_back(displays[0]);
    for (const auto &area : areas) {
        // Other cases paint on the same server, and a window of theirs may
        // come and go while the bands are read. Such a moment passes; a fault
        // of the bands shows in every attempt.
        QImage expected, got;
        std::vector<Band> bands;
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (attempt > 0)
                QThread::msleep(50);
            expected = capture.Grab(area).copy();
            ASSERT_FALSE(expected.isNull()) << capture.LastError().toStdString();
            bands.clear();
            bool ok = false;
            got = Assemble(capture, area, &bands, &ok);
            ASSERT_TRUE(ok) << capture.LastError().toStdString();
            if (got == expected && capture.Grab(area) == expected)
                break;
        }
        EXPECT_EQ(capture.UsesSharedMemory(), shared);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected) << "area " << area.Bounds.width() << "x" << area.Bounds.height();
        // Top to bottom, each row once, no band taller than promised.
        int next = 0;
        for (const Band &band : bands) {
            EXPECT_EQ(band.top, next);
            EXPECT_GE(band.rows, 1);
            EXPECT_LE(band.rows, b);
            EXPECT_EQ(band.size, area.Bounds.size());
            next = band.top + band.rows;
        }
        EXPECT_EQ(next, area.Bounds.height());
    }
}

INSTANTIATE_TEST_SUITE_P(SharedAndPlain, DisplayCaptureBands, ::testing::Values(true, false));

// No segment of a whole display's size: one of two bands of it, kept for the
// next grab.
TEST(DisplayCaptureX11, BandsKeepOnlyASegmentOfTwoBands)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayCapture capture;
    if (!capture.UsesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    const auto displays = capture.ActiveDisplays();
    ASSERT_FALSE(displays.empty()) << capture.LastError().toStdString();
    const qint64 before = SharedBytesMapped();
    const qint64 band = qint64(displays[0].Bounds.width()) * 4 * DisplayCapture::kBandRows;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(capture.GrabBands(displays[0], [](const QImage &, int, const QSize &) { return true; }))
            << capture.LastError().toStdString();
        EXPECT_GE(SharedBytesMapped() - before, 2 * band);
        EXPECT_LE(SharedBytesMapped() - before, 2 * band + 4096);
    }
    capture.ReleaseBuffers();
    EXPECT_EQ(SharedBytesMapped(), before);
}

class DisplayCaptureStop : public ::testing::TestWithParam<bool> {};

// A sink that stops takes no more bands, the grab says so, and the next grab
// is whole and current (the band asked for ahead is not taken for it).
TEST_P(DisplayCaptureStop, ASinkThatStopsEndsTheGrabAndTheNextOneIsWhole)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const bool shared = GetParam();
    DisplayCapture capture;
    capture.SetSharedMemoryAllowed(shared);
    if (shared && !capture.UsesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    const int b = DisplayCapture::kBandRows;
    const DisplayCapture::Monitor area{QRect(shared ? 1300 : 1450, 400, 100, 5 * b), QString()};
    x.Fill(area.Bounds, qRgb(0x40, 0x80, 0xc0));
    int calls = 0;
    EXPECT_FALSE(capture.GrabBands(area, [&](const QImage &, int, const QSize &) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(capture.LastError().isEmpty());

    x.Fill(area.Bounds, qRgb(0xc0, 0x20, 0x60));
    std::vector<Band> bands;
    bool ok = false;
    const QImage again = Assemble(capture, area, &bands, &ok);
    ASSERT_TRUE(ok) << capture.LastError().toStdString();
    ASSERT_EQ(bands.size(), 5u);
    EXPECT_EQ(QColor(again.pixel(50, 0)), QColor(0xc0, 0x20, 0x60));
    EXPECT_EQ(QColor(again.pixel(50, 5 * b - 1)), QColor(0xc0, 0x20, 0x60));
    EXPECT_EQ(capture.UsesSharedMemory(), shared);
}

INSTANTIATE_TEST_SUITE_P(SharedAndPlain, DisplayCaptureStop, ::testing::Values(true, false));

// What happens between the list of displays and the band grab of the first
// display, and whether the grab may still take the first band the list asked
// for ahead (it then shows the screen as it was when the list was asked for).
struct BetweenListAndGrab {
    const char *name;
    std::function<void(DisplayCapture &, const DisplayCapture::Monitor &)> act;
    bool aheadTaken;
};

void PrintTo(const BetweenListAndGrab &c, std::ostream *os)
{
    *os << c.name;
}

class DisplayCaptureAhead : public ::testing::TestWithParam<BetweenListAndGrab> {};

// The first band asked for with the list is taken only by a band grab of the
// area it is of, while the band segment it landed in is still there: any
// other request, a new list, or a changed segment drops it, and the grab
// shows what is on the screen now.
TEST_P(DisplayCaptureAhead, TheFirstBandAskedForWithTheListIsTakenOnlyWhileItIsCurrent)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayCapture capture;
    if (!capture.UsesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    const auto displays = capture.ActiveDisplays();
    ASSERT_FALSE(displays.empty()) << capture.LastError().toStdString();
    const DisplayCapture::Monitor display = displays[0];
    const int b = DisplayCapture::kBandRows;
    // Places in the first and the second band of the display.
    const QRect inFirst(display.Bounds.left() + 1760, display.Bounds.top() + 20, 120, 60);
    const QRect inSecond(display.Bounds.left() + 1760, display.Bounds.top() + b + 20, 120, 30);
    ASSERT_TRUE(display.Bounds.contains(inFirst) && display.Bounds.contains(inSecond));
    // The display grabbed first after a list is the one asked for ahead next.
    ASSERT_TRUE(capture.GrabBands(display, [](const QImage &, int, const QSize &) { return true; }));

    const QRgb before = qRgb(0x10, 0x90, 0x50), after = qRgb(0x90, 0x20, 0xa0);
    bool sawTheListsBand = false;
    for (int attempt = 0; attempt < 5 && !sawTheListsBand; ++attempt) {
        x.Fill(inFirst, before);
        x.Fill(inSecond, before);
        ASSERT_EQ(capture.ActiveDisplays().size(), displays.size());
        GetParam().act(capture, display);
        x.Fill(inFirst, after);
        x.Fill(inSecond, after);
        std::vector<Band> bands;
        bool ok = false;
        const QImage got = Assemble(capture, display, &bands, &ok);
        ASSERT_TRUE(ok) << capture.LastError().toStdString();
        ASSERT_EQ(got.size(), display.Bounds.size());
        // Rows after the first band are always read now.
        EXPECT_EQ(QColor(got.pixel(inSecond.center() - display.Bounds.topLeft())), QColor(after));
        const QColor first(got.pixel(inFirst.center() - display.Bounds.topLeft()));
        if (!GetParam().aheadTaken)
            EXPECT_EQ(first, QColor(after)) << "a band asked for before was taken";
        else
            EXPECT_TRUE(first == QColor(after) || first == QColor(before));
        sawTheListsBand = first == QColor(before);
    }
    // The band asked for with the list is read by the server right after the
    // list, so it shows the screen of then, at least once in five.
    EXPECT_EQ(sawTheListsBand, GetParam().aheadTaken);
    EXPECT_TRUE(capture.UsesSharedMemory());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCaptureAhead,
    ::testing::Values(
        BetweenListAndGrab{"nothing", [](DisplayCapture &, const DisplayCapture::Monitor &) {}, true},
        BetweenListAndGrab{"a whole grab",
                           [](DisplayCapture &c, const DisplayCapture::Monitor &d) { c.Grab(d); }, false},
        BetweenListAndGrab{"the buffers given back", [](DisplayCapture &c,
                                                       const DisplayCapture::Monitor &) { c.ReleaseBuffers(); },
                           false},
        BetweenListAndGrab{"another list", [](DisplayCapture &c,
                                              const DisplayCapture::Monitor &) { c.ActiveDisplays(); },
                           true},
        BetweenListAndGrab{"a band grab of another area",
                           [](DisplayCapture &c, const DisplayCapture::Monitor &d) {
                               c.GrabBands({QRect(d.Bounds.topLeft(), QSize(300, 200)), QString()},
                                           [](const QImage &, int, const QSize &) { return true; });
                           },
                           false}),
    [](const ::testing::TestParamInfo<BetweenListAndGrab> &info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// How a server of several X screens is captured: its screens, which of them
// DISPLAY names, and whether shared memory is used.
struct ScreensCase {
    const char *name;
    QStringList screens;
    const char *displayScreen;
    bool shared;
};

void PrintTo(const ScreensCase &c, std::ostream *os)
{
    *os << c.name;
}

class DisplayCaptureScreens : public ::testing::TestWithParam<ScreensCase> {};

// Every X screen's displays are listed, screen 0's first, each screen beside
// the one before it on one desktop, and each display is grabbed (whole and
// in bands) from its own screen in that screen's pixel layout. A screen
// whose pixels cannot be read is left out, and said so; the others are not.
TEST_P(DisplayCaptureScreens, EachScreenIsListedBesideTheOneBeforeAndShowsItsOwnContent)
{
    const ScreensCase &c = GetParam();
    XvfbServer server(c.screens);
    if (!server.Started())
        GTEST_SKIP() << "needs Xvfb";
    const QRgb colours[] = {qRgb(0xc0, 0x30, 0x20), qRgb(0x20, 0x40, 0xd0)};
    ASSERT_TRUE(server.PaintScreens(colours));
    server.UseAsDisplay(c.displayScreen);

    DisplayCapture capture;
    capture.SetSharedMemoryAllowed(c.shared);
    const auto displays = capture.ActiveDisplays();
    ASSERT_EQ(displays.size(), 2u) << capture.LastError().toStdString();
    if (c.shared && !capture.UsesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    const QSize first = QSize(c.screens[0].section(QLatin1Char('x'), 0, 0).toInt(),
                              c.screens[0].section(QLatin1Char('x'), 1, 1).toInt());
    const QSize second = QSize(c.screens[1].section(QLatin1Char('x'), 0, 0).toInt(),
                               c.screens[1].section(QLatin1Char('x'), 1, 1).toInt());
    EXPECT_EQ(displays[0].Bounds, QRect(QPoint(0, 0), first));
    EXPECT_EQ(displays[0].Screen, 0);
    EXPECT_EQ(displays[1].Bounds, QRect(QPoint(first.width(), 0), second));
    EXPECT_EQ(displays[1].Screen, 1);
    if (c.screens.size() > 2)
        EXPECT_TRUE(capture.SkippedScreens().contains(QLatin1String("X screen 2")))
            << capture.SkippedScreens().toStdString();
    else
        EXPECT_EQ(capture.SkippedScreens(), QString());

    // Twice, the second time with the list asked for ahead (and the first
    // band of the display grabbed first last time with it), grabbing the
    // displays in the other order: every picture is of its own screen.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            capture.AskForDisplays();
            ASSERT_EQ(capture.ActiveDisplays().size(), 2u) << capture.LastError().toStdString();
        }
        for (int k = 0; k < 2; ++k) {
            const int i = round == 0 ? 1 - k : k;
            const DisplayCapture::Monitor &display = displays[size_t(i)];
            std::vector<Band> bands;
            bool ok = false;
            const QImage banded = Assemble(capture, display, &bands, &ok);
            ASSERT_TRUE(ok) << capture.LastError().toStdString();
            const QImage whole = capture.Grab(display);
            ASSERT_EQ(whole.size(), display.Bounds.size()) << capture.LastError().toStdString();
            EXPECT_EQ(banded, whole) << "display " << i << ", round " << round;
            // 16 bits a pixel keep 5 or 6 bits of each channel.
            for (const QPoint &p : {QPoint(0, 0), QPoint(whole.width() - 1, whole.height() - 1)}) {
                const QColor got(whole.pixel(p));
                EXPECT_NEAR(got.red(), qRed(colours[i]), 8) << "display " << i;
                EXPECT_NEAR(got.green(), qGreen(colours[i]), 8) << "display " << i;
                EXPECT_NEAR(got.blue(), qBlue(colours[i]), 8) << "display " << i;
            }
        }
    }
    // A part of the second screen is taken from its own place there, and
    // clipped at that screen's edge, not at the first screen's.
    const QRect part(first.width() + second.width() - 100, 10, 300, 20);
    const QImage clipped = capture.Grab({part, QString(), 1});
    ASSERT_EQ(clipped.size(), QSize(100, 20)) << capture.LastError().toStdString();
    EXPECT_NEAR(QColor(clipped.pixel(50, 10)).blue(), qBlue(colours[1]), 8);
    EXPECT_EQ(capture.UsesSharedMemory(), c.shared) << capture.LastError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, DisplayCaptureScreens,
    ::testing::Values(
        ScreensCase{"depths_24_and_16_shared", {"1280x1024x24", "1024x768x16"}, "", true},
        ScreensCase{"depths_24_and_16_plain", {"1280x1024x24", "1024x768x16"}, "", false},
        ScreensCase{"same_size_named_second", {"1024x768x24", "1024x768x24"}, ".1", true},
        ScreensCase{"same_size_other_depths", {"1024x768x24", "1024x768x16"}, "", true},
        ScreensCase{"an_8_bit_screen_left_out_shared", {"1280x1024x24", "1024x768x16", "800x600x8"}, "", true},
        ScreensCase{"an_8_bit_screen_left_out_plain", {"1280x1024x24", "1024x768x16", "800x600x8"}, "", false}),
    [](const ::testing::TestParamInfo<ScreensCase> &info) { return std::string(info.param.name); });

TEST(DisplayCaptureX11, BandsOfADisplayOutsideTheDesktopAreNone)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayCapture capture;
    int calls = 0;
    EXPECT_FALSE(capture.GrabBands({QRect(x.Desktop().right() + 10, 0, 100, 100), QString()},
                                   [&](const QImage &, int, const QSize &) { return ++calls > 0; }));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(capture.LastError().contains(QLatin1String("outside"))) << capture.LastError().toStdString();
}

// An X server of the case's own, whose monitors the case may change.
class ServerOfItsOwn {
public:
    ServerOfItsOwn()
        : m_server({QStringLiteral("1280x800x24")})
    {
        if (!m_server.Started())
            return;
        m_conn = xcb_connect(m_server.Display().constData(), nullptr);
        if (xcb_connection_has_error(m_conn)) {
            xcb_disconnect(m_conn);
            m_conn = nullptr;
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const char name[] = "side";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, sizeof name - 1, name), nullptr), &std::free);
        if (atom)
            m_sideName = atom->atom;
    }
    ~ServerOfItsOwn()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    bool Available() const { return m_conn && m_sideName; }
    void UseAsDisplay() { m_server.UseAsDisplay(); }
    static QRect SideMonitor() { return QRect(100, 100, 800, 600); }

    // Adds or takes away a monitor of its own; the server has done it when
    // this returns.
    void SetSideMonitor(bool shown)
    {
        xcb_void_cookie_t done;
        if (shown) {
            xcb_randr_monitor_info_t monitor{};
            monitor.name = m_sideName;
            monitor.x = int16_t(SideMonitor().x());
            monitor.y = int16_t(SideMonitor().y());
            monitor.width = uint16_t(SideMonitor().width());
            monitor.height = uint16_t(SideMonitor().height());
            monitor.width_in_millimeters = 200;
            monitor.height_in_millimeters = 150;
            // The library's own form of this request leaves a part of the
            // message unset (whatever the stack holds); this one is whole.
            static const xcb_protocol_request_t request = {2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
            xcb_randr_set_monitor_request_t head{};
            head.window = m_root;
            iovec parts[4] = {};
            parts[2] = {&head, sizeof head};
            parts[3] = {&monitor, sizeof monitor};
            done = {xcb_send_request(m_conn, XCB_REQUEST_CHECKED, parts + 2, &request)};
        } else {
            done = xcb_randr_delete_monitor_checked(m_conn, m_root, m_sideName);
        }
        std::free(xcb_request_check(m_conn, done));
    }

private:
    XvfbServer m_server;
    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_sideName = 0;
};

// What happens between asking for the list of displays and listing them, and
// whether the list then given is the one asked for (the displays as they were
// when asked) or a new one.
struct BetweenAskAndList {
    const char *name;
    std::function<void(DisplayCapture &, const DisplayCapture::Monitor &)> act;
    bool askedListTaken;
};

void PrintTo(const BetweenAskAndList &c, std::ostream *os)
{
    *os << c.name;
}

class DisplayCaptureAskedList : public ::testing::TestWithParam<BetweenAskAndList> {};

// A list asked for ahead is given by the next list only while nothing else
// came between: anything else drops it, and the list shows the displays of
// now. A list of long ago must never be given.
TEST_P(DisplayCaptureAskedList, IsGivenOnlyByTheNextListWithNothingBetween)
{
    ServerOfItsOwn server;
    if (!server.Available())
        GTEST_SKIP() << "needs Xvfb with RandR monitors";
    server.UseAsDisplay();

    DisplayCapture capture;
    const auto before = capture.ActiveDisplays();
    ASSERT_EQ(before.size(), 1u) << capture.LastError().toStdString();
    const DisplayCapture::Monitor display = before[0];
    // The display grabbed first after a list has its first band asked for
    // with the next list, so the band segment is in play too.
    ASSERT_TRUE(capture.GrabBands(display, [](const QImage &, int, const QSize &) { return true; }));

    bool sawAskedList = false;
    for (int attempt = 0; attempt < 5 && !sawAskedList; ++attempt) {
        capture.AskForDisplays();
        server.SetSideMonitor(true);
        GetParam().act(capture, display);
        const auto listed = capture.ActiveDisplays();
        server.SetSideMonitor(false);
        const bool sideListed = std::any_of(listed.cbegin(), listed.cend(), [](const DisplayCapture::Monitor &m) {
            return m.Bounds == ServerOfItsOwn::SideMonitor();
        });
        ASSERT_EQ(listed.size(), sideListed ? 2u : 1u);
        if (!GetParam().askedListTaken) {
            EXPECT_TRUE(sideListed) << "a list asked for before was given";
        }
        sawAskedList = !sideListed;
        // Whatever list was given, the grab after it is whole and current.
        std::vector<Band> bands;
        bool ok = false;
        const QImage got = Assemble(capture, display, &bands, &ok);
        EXPECT_TRUE(ok) << capture.LastError().toStdString();
        EXPECT_EQ(got.size(), display.Bounds.size());
    }
    // The server answers the question when it comes, before the monitor
    // is added, at least once in five.
    EXPECT_EQ(sawAskedList, GetParam().askedListTaken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCaptureAskedList,
    ::testing::Values(
        BetweenAskAndList{"nothing", [](DisplayCapture &, const DisplayCapture::Monitor &) {}, true},
        BetweenAskAndList{"asked again", [](DisplayCapture &c,
                                            const DisplayCapture::Monitor &) { c.AskForDisplays(); },
                          false},
        BetweenAskAndList{"dropped", [](DisplayCapture &c,
                                        const DisplayCapture::Monitor &) { c.DropAskedDisplays(); },
                          false},
        BetweenAskAndList{"a whole grab", [](DisplayCapture &c, const DisplayCapture::Monitor &d) { c.Grab(d); },
                          false},
        BetweenAskAndList{"a band grab",
                          [](DisplayCapture &c, const DisplayCapture::Monitor &d) {
                              c.GrabBands(d, [](const QImage &, int, const QSize &) { return true; });
                          },
                          false},
        BetweenAskAndList{"the buffers given back", [](DisplayCapture &c,
                                                      const DisplayCapture::Monitor &) { c.ReleaseBuffers(); },
                          false}),
    [](const ::testing::TestParamInfo<BetweenAskAndList> &info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
