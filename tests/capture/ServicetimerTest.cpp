#include "CaptureFakes.h"

#include "capture/ScreenshotStore.h"
#include "capture/Servicetimer.h"
#include "platform/Clock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <memory>

namespace {

class ServicetimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.Install();
        state.dataFolder = TestEnvironment::NewFolder(QStringLiteral("data")) + QStringLiteral("/tbDuzuzaririr");
        auto fakeDisplays = std::make_unique<FakeDisplays>(displays);
        auto fakeSaver = std::make_unique<FakeScreenSaver>(saverActive);
        displaySource = fakeDisplays.get();
        saver = fakeSaver.get();
        timer = std::make_unique<Servicetimer>(std::make_unique<RecordingHost>(state), std::move(fakeDisplays),
                                               std::move(fakeSaver));
        timer->SetSyncWrites(false);
        timer->SetPeriod(5000);
    }

    void At(int y, int mo, int d, int h, int mi, int s) { clock.SetNow(Date(y, mo, d, h, mi, s)); }
    QString Day(int y, int mo, int d) const
    {
        return state.dataFolder + QStringLiteral("/Zizazoduvud/%1/%2/%3").arg(y).arg(mo).arg(d);
    }
    static QStringList Files(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    static QSize JpegSize(const QString &path)
    {
        QImageReader reader(path);
        if (reader.format() != "jpeg")
            return QSize();
        return reader.read().size();
    }

    FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 3, 27))};
    RecordingHost::State state;
    std::vector<FakeDisplays::Fake> displays{{QRect(0, 0, 64, 48), Filled(64, 48)}};
    bool saverActive = false;
    FakeDisplays *displaySource = nullptr;
    FakeScreenSaver *saver = nullptr;
    std::unique_ptr<Servicetimer> timer;
};

// ---- file names ----

struct NameCase {
    const char *what;
    std::vector<QRect> bounds;
    Date moment;
    qint64 interval;
    const char *dayFolder;  // below Zizazoduvud
    QStringList names;
};

void PrintTo(const NameCase &c, std::ostream *out) { *out << c.what; }

class CaptureNames : public ServicetimerTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CaptureNames, FollowTheStoreGrammar)
{
    const NameCase &c = GetParam();
    displays.clear();
    for (const QRect &r : c.bounds)
        displays.push_back({r, Filled(r.width(), r.height())});
    state.interval = c.interval;
    clock.SetNow(c.moment);
    timer->Action();
    const QString day = state.dataFolder + QStringLiteral("/Zizazoduvud/") + QLatin1String(c.dayFolder);
    QStringList expected = c.names;
    expected.sort();
    EXPECT_EQ(Files(day), expected) << c.what;
    for (const QString &name : c.names)
        EXPECT_TRUE(JpegSize(day + QLatin1Char('/') + name).isValid()) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, CaptureNames,
    ::testing::Values(
        NameCase{"second display left of the main one, interval below 60 s",
                 {QRect(0, 0, 144, 90), QRect(-192, 18, 192, 108)}, Date(2024, 3, 5, 14, 3, 27), 30, "2024/3/5",
                 {"14-3-27_disp-1_pos192x0.jpg", "14-3-27_disp-2_pos0x18.jpg"}},
        NameCase{"the same with 60 s or more: seconds read 00",
                 {QRect(0, 0, 144, 90), QRect(-192, 18, 192, 108)}, Date(2024, 3, 5, 14, 3, 27), 60, "2024/3/5",
                 {"14-3-00_disp-1_pos192x0.jpg", "14-3-00_disp-2_pos0x18.jpg"}},
        NameCase{"a display above the main one", {QRect(0, 0, 100, 60), QRect(32, -108, 80, 108)},
                 Date(2024, 3, 5, 14, 3, 27), 3600, "2024/3/5",
                 {"14-3-00_disp-1_pos0x108.jpg", "14-3-00_disp-2_pos32x0.jpg"}},
        NameCase{"every display at non-negative coordinates", {QRect(0, 0, 256, 10), QRect(256, 0, 20, 10)},
                 Date(2024, 3, 5, 14, 3, 27), 59, "2024/3/5",
                 {"14-3-27_disp-1_pos0x0.jpg", "14-3-27_disp-2_pos256x0.jpg"}},
        NameCase{"hour zero and one-digit fields", {QRect(0, 0, 16, 16)}, Date(2024, 3, 5, 0, 5, 7), 10,
                 "2024/3/5", {"0-5-7_disp-1_pos0x0.jpg"}},
        NameCase{"just after midnight, a new day folder", {QRect(0, 0, 16, 16)}, Date(2024, 3, 6, 0, 0, 9), 10,
                 "2024/3/6", {"0-0-9_disp-1_pos0x0.jpg"}},
        NameCase{"month and day without leading zeros, year end", {QRect(0, 0, 16, 16)},
                 Date(2025, 12, 31, 23, 59, 59), 10, "2025/12/31", {"23-59-59_disp-1_pos0x0.jpg"}},
        NameCase{"the clamped interval decides the seconds form", {QRect(0, 0, 16, 16)},
                 Date(2024, 3, 5, 9, 1, 2), 0, "2024/3/5", {"9-1-2_disp-1_pos0x0.jpg"}}));

TEST_F(ServicetimerTest, OneClockReadingNamesEveryFileEvenWhenTheTickEndsAfterMidnight)
{
    displays = {{QRect(0, 0, 32, 32), Filled(32, 32)}, {QRect(32, 0, 32, 32), Filled(32, 32)}};
    state.interval = 30;
    At(2024, 3, 5, 23, 59, 59);
    displaySource->onGrab = [&](int) { clock.AdvanceSeconds(1); };
    timer->Action();
    EXPECT_EQ(Files(Day(2024, 3, 5)),
              (QStringList{"23-59-59_disp-1_pos0x0.jpg", "23-59-59_disp-2_pos32x0.jpg"}));
    EXPECT_FALSE(QFileInfo::exists(Day(2024, 3, 6)));
    // The last capture time is a second reading, taken at the end of the tick.
    EXPECT_EQ(state.lastScreenshotAt, Date(2024, 3, 6, 0, 0, 1));
}

// ---- never overwrite a capture ----

struct CollisionCase {
    const char *what;
    qint64 interval;
    Date moment;
    QStringList existing;
    const char *prefix;  // of the new files; null: the tick is skipped
};

void PrintTo(const CollisionCase &c, std::ostream *out) { *out << c.what; }

class NoOverwrite : public ServicetimerTest, public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(NoOverwrite, TakesTheClocksSecondsOrSkipsTheTick)
{
    const CollisionCase &c = GetParam();
    displays = {{QRect(0, 0, 16, 16), Filled(16, 16)}, {QRect(16, 0, 16, 16), Filled(16, 16)}};
    state.interval = c.interval;
    clock.SetNow(c.moment);
    const QString day = Day(c.moment.Year(), c.moment.Month(), c.moment.Day());
    QDir().mkpath(day);
    for (const QString &name : c.existing) {
        QFile f(day + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    timer->Action();

    QStringList added = Files(day);
    for (const QString &name : c.existing) {
        added.removeOne(name);
        QFile f(day + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old")) << name.toStdString() << " was overwritten";
    }
    if (c.prefix) {
        const QString prefix = QLatin1String(c.prefix);
        EXPECT_EQ(added, (QStringList{prefix + "_disp-1_pos0x0.jpg", prefix + "_disp-2_pos16x0.jpg"})) << c.what;
        EXPECT_EQ(state.screenshotCount, 1);
    } else {
        EXPECT_TRUE(added.isEmpty()) << c.what;
        EXPECT_EQ(state.screenshotCount, 0);
        EXPECT_EQ(state.lastScreenshotSets, 0);
        ASSERT_FALSE(state.log.isEmpty());
        EXPECT_TRUE(state.log.last().startsWith(QLatin1String("Capture skipped: "))) << state.log.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, NoOverwrite,
    ::testing::Values(
        CollisionCase{"nothing there yet", 60, Date(2024, 3, 5, 14, 3, 27), {}, "14-3-00"},
        CollisionCase{"another file of the minute is no capture", 60, Date(2024, 3, 5, 14, 3, 27),
                      {"14-3-00.txt", "14-3-001_disp-1_pos0x0.jpg", "14-3-2_disp-1_pos0x0.jpg"}, "14-3-00"},
        CollisionCase{"captures of other minutes and hours sharing digits", 60, Date(2024, 3, 5, 14, 3, 27),
                      {"14-30-00_disp-1_pos0x0.jpg", "14-33-00_disp-1_pos0x0.jpg", "4-3-00_disp-1_pos0x0.jpg",
                       "4-3-27_disp-1_pos0x0.jpg"},
                      "14-3-00"},
        CollisionCase{"the minute is taken: the clock's seconds", 60, Date(2024, 3, 5, 14, 3, 27),
                      {"14-3-00_disp-1_pos0x0.jpg"}, "14-3-27"},
        CollisionCase{"taken in the one-digit form of second 0", 60, Date(2024, 3, 5, 14, 3, 27),
                      {"14-3-0_disp-2_pos0x0.jpg"}, "14-3-27"},
        CollisionCase{"minute and second taken", 60, Date(2024, 3, 5, 14, 3, 27),
                      {"14-3-00_disp-1_pos0x0.jpg", "14-3-27_disp-1_pos0x0.jpg"}, nullptr},
        CollisionCase{"second 0 is the minute itself", 60, Date(2024, 3, 5, 14, 3, 0),
                      {"14-3-00_disp-1_pos0x0.jpg"}, nullptr},
        CollisionCase{"below 60 s, the same second taken", 30, Date(2024, 3, 5, 14, 3, 27),
                      {"14-3-27_disp-2_pos16x0.jpg"}, nullptr},
        CollisionCase{"below 60 s, second 0 taken as 00", 30, Date(2024, 3, 5, 14, 3, 0),
                      {"14-3-00_disp-1_pos0x0.jpg"}, nullptr},
        CollisionCase{"below 60 s, another second", 30, Date(2024, 3, 5, 14, 3, 28),
                      {"14-3-27_disp-1_pos0x0.jpg"}, "14-3-28"}));

// How often a folder itself was opened (listed) since the watch began.
class FolderOpens {
public:
    explicit FolderOpens(const QString &folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~FolderOpens()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Count()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return m_count;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // The folder's own opens carry no name; its files' do.
                if ((event->mask & IN_OPEN) && (event->mask & IN_ISDIR) && event->len == 0)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
    int m_count = 0;
};

// By the evening a day folder holds thousands of captures: a tick names its
// files without listing it again, and still never takes a moment that
// another hand has written meanwhile.
TEST_F(ServicetimerTest, TicksNameTheirFilesWithoutListingTheDayFolderAgain)
{
    state.interval = 60;
    At(2024, 3, 5, 14, 3, 27);
    timer->Action();
    const QString day = Day(2024, 3, 5);
    ASSERT_EQ(Files(day), QStringList{"14-3-00_disp-1_pos0x0.jpg"});
    FolderOpens opens(day);
    At(2024, 3, 5, 14, 4, 27);
    timer->Action();
    QFile other(day + QStringLiteral("/14-5-00_disp-2_pos64x0.jpg"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    At(2024, 3, 5, 14, 5, 27);
    timer->Action();
    // The same minute again (a restart, or a timer firing early).
    At(2024, 3, 5, 14, 5, 41);
    timer->Action();
    EXPECT_EQ(opens.Count(), 0);
    EXPECT_EQ(Files(day), (QStringList{"14-3-00_disp-1_pos0x0.jpg", "14-4-00_disp-1_pos0x0.jpg",
                                       "14-5-00_disp-2_pos64x0.jpg", "14-5-27_disp-1_pos0x0.jpg",
                                       "14-5-41_disp-1_pos0x0.jpg"}))
        << state.log.join('\n').toStdString();
}

TEST_F(ServicetimerTest, ClocksGoingBackAnHourWriteBesideTheFirstHoursCaptures)
{
    // 2024-10-27 in Berlin: 02:00-03:00 runs twice.
    state.interval = 60;
    clock.SetNow(QDateTime::fromSecsSinceEpoch(1729989780));  // 02:43 CEST
    timer->Action();
    clock.AdvanceSeconds(3600 + 5);                           // 02:43:05 CET
    timer->Action();
    clock.AdvanceSeconds(3);                                  // 02:43:08 CET, a restart
    timer->Action();
    EXPECT_EQ(Files(Day(2024, 10, 27)), (QStringList{"2-43-00_disp-1_pos0x0.jpg", "2-43-5_disp-1_pos0x0.jpg",
                                                     "2-43-8_disp-1_pos0x0.jpg"}));
}

// ---- the period ----

struct PeriodCase {
    qint64 interval;
    qint64 period;
};

void PrintTo(const PeriodCase &c, std::ostream *out) { *out << "interval " << c.interval; }

class Period : public ServicetimerTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(Period, FollowsTheClampedIntervalAfterTheQuickFirstTick)
{
    state.interval = GetParam().interval;
    timer->Action();
    EXPECT_EQ(timer->Period(), GetParam().period);
    EXPECT_EQ(state.log.count(QStringLiteral("(Quick timer run, reset interval)")), GetParam().period == 5000 ? 0 : 1);
    state.log.clear();
    clock.AdvanceSeconds(GetParam().period / 1000);
    timer->Action();
    EXPECT_EQ(timer->Period(), GetParam().period);
    EXPECT_EQ(state.log.first(), QStringLiteral("ServiceTimer Action"));
    EXPECT_FALSE(state.log.contains(QStringLiteral("(Quick timer run, reset interval)")));
}

INSTANTIATE_TEST_SUITE_P(Intervals, Period,
                         ::testing::Values(PeriodCase{60, 60000}, PeriodCase{5, 5000}, PeriodCase{0, 2000},
                                           PeriodCase{-30, 2000}, PeriodCase{1, 2000}, PeriodCase{2, 2000},
                                           PeriodCase{86400, 86400000}, PeriodCase{86401, 86400000},
                                           PeriodCase{std::numeric_limits<qint64>::max(), 86400000},
                                           PeriodCase{std::numeric_limits<qint64>::min(), 2000}));

// ---- ticks that capture nothing ----

TEST_F(ServicetimerTest, ScreenSaverRunningMakesTheFolderAndNothingElse)
{
    saverActive = true;
    timer->Action();
    EXPECT_TRUE(QFileInfo(Day(2024, 3, 5)).isDir());
    EXPECT_TRUE(Files(Day(2024, 3, 5)).isEmpty());
    EXPECT_EQ(state.log, (QStringList{"ServiceTimer Action", "(Quick timer run, reset interval)"}));
    EXPECT_EQ(state.screenshotCount, 0);
    EXPECT_EQ(state.lastScreenshotSets, 0);
    EXPECT_TRUE(state.events.isEmpty());
}

// A tick asks for the list of displays first and lists them after its other
// work; a list it asked for and did not take (the screen saver was on) must
// not be what a later tick lists. While the screen saver runs ticks ask
// nothing.
TEST_F(ServicetimerTest, EachTickListsTheDisplaysAsOfItsOwnTime)
{
    const struct {
        bool saver;
        bool asks;    // whether the tick asks for a list ahead
        bool lists;   // whether it lists the displays at all
    } ticks[] = {{false, true, true}, {true, true, false}, {true, false, false}, {false, false, true},
                 {false, true, true}, {true, true, false}, {false, false, true}, {false, true, true}};
    int tick = 0;
    size_t listed = 0;
    for (const auto &t : ticks) {
        ++tick;
        SCOPED_TRACE(tick);
        saverActive = t.saver;
        displaySource->askMoment = tick;
        timer->Action();
        ASSERT_EQ(displaySource->listsAskedAt.size(), listed + (t.lists ? 1 : 0));
        if (t.lists) {
            EXPECT_EQ(displaySource->listsAskedAt.back(), t.asks ? tick : -1);
            ++listed;
        }
        EXPECT_FALSE(displaySource->asked.has_value()) << "a list asked for was left for a later tick";
        clock.AdvanceSeconds(5);
    }
}

TEST_F(ServicetimerTest, AnOpenBrowserIsToldOfEachCaptureAndOnlyThen)
{
    displays = {{QRect(0, 0, 32, 32), Filled(32, 32)}};
    state.interval = 30;
    const struct {
        bool open, saver;
        int refreshes;
    } cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 0}};
    int second = 0;
    for (const auto &c : cases) {
        state.browserOpen = c.open;
        state.browserRefreshes = 0;
        saverActive = c.saver;
        At(2024, 3, 5, 10, 0, second += 5);
        timer->Action();
        EXPECT_EQ(state.browserRefreshes, c.refreshes) << c.open << c.saver;
    }
}

// The browser takes in what it is told and reads the folder no more, so it
// must be told exactly the files that are there: none that failed.
TEST_F(ServicetimerTest, AnOpenBrowserIsToldTheFilesTheCaptureWroteAndNoOther)
{
    displays = {{QRect(0, 0, 16, 16), Filled(16, 16)},
                {QRect(16, 0, 16, 16), QImage()},
                {QRect(32, 0, 70000, 1), Filled(70000, 1)},
                {QRect(0, 16, 16, 16), Filled(16, 16)}};
    state.interval = 30;
    state.browserOpen = true;
    timer->Action();
    const QString day = Day(2024, 3, 5);
    ASSERT_EQ(state.browserCaptures.size(), 1);
    EXPECT_EQ(state.browserCaptures[0], day + QLatin1Char('|') + Files(day).join(QLatin1Char('+')));
    EXPECT_EQ(Files(day).size(), 2);

    // A tick whose every display fails still says so: nothing new.
    displays = {{QRect(0, 0, 16, 16), QImage()}};
    clock.AdvanceSeconds(30);
    timer->Action();
    ASSERT_EQ(state.browserCaptures.size(), 2);
    EXPECT_EQ(state.browserCaptures[1], day + QLatin1Char('|'));
}

TEST_F(ServicetimerTest, NoDisplaySaysSoAndLeavesTheCount)
{
    displays.clear();
    timer->Action();
    EXPECT_TRUE(state.log.contains(QStringLiteral("No displays found, is computer asleep?")));
    EXPECT_EQ(state.screenshotCount, 0);
    EXPECT_EQ(state.lastScreenshotSets, 0);
}

TEST_F(ServicetimerTest, AWaylandSessionIsSkippedWithOneLinePerProcess)
{
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    timer->Action();
    clock.AdvanceSeconds(60);
    timer->Action();
    EXPECT_EQ(state.log.filter(QStringLiteral("Wayland")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(state.dataFolder + QStringLiteral("/Zizazoduvud")));
    EXPECT_EQ(state.lastScreenshotSets, 0);
    ::unsetenv("WAYLAND_DISPLAY");
}

// ---- the pictures ----

struct ScaleCase {
    QSize bounds;
    QSize picture;
    QSize saved;
};

void PrintTo(const ScaleCase &c, std::ostream *out)
{
    *out << c.picture.width() << "x" << c.picture.height() << " on " << c.bounds.width() << "x" << c.bounds.height();
}

class Scaling : public ServicetimerTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(Scaling, APictureLargerThanItsDisplayIsBroughtToTheDisplaysSize)
{
    const ScaleCase &c = GetParam();
    displays = {{QRect(QPoint(0, 0), c.bounds), Filled(c.picture.width(), c.picture.height())}};
    timer->Action();
    const QStringList files = Files(Day(2024, 3, 5));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(JpegSize(Day(2024, 3, 5) + QLatin1Char('/') + files[0]), c.saved);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Scaling,
                         ::testing::Values(ScaleCase{{1440, 900}, {2880, 1800}, {1440, 900}},
                                           ScaleCase{{1440, 900}, {1440, 900}, {1440, 900}},
                                           ScaleCase{{1440, 900}, {1441, 800}, {1440, 900}},
                                           ScaleCase{{1440, 900}, {1440, 901}, {1440, 900}},
                                           ScaleCase{{1440, 900}, {1000, 700}, {1000, 700}}));

TEST_F(ServicetimerTest, TheQualitySettingReachesTheEncoder)
{
    QImage noisy(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) & 255));
    displays = {{QRect(0, 0, 256, 256), noisy}, {QRect(256, 0, 256, 256), noisy}};
    state.quality = 10;
    state.interval = 30;
    timer->Action();
    const qint64 low = QFileInfo(Day(2024, 3, 5) + "/14-3-27_disp-1_pos0x0.jpg").size();
    state.quality = 95;
    clock.AdvanceSeconds(30);
    timer->Action();
    const qint64 high = QFileInfo(Day(2024, 3, 5) + "/14-3-57_disp-1_pos0x0.jpg").size();
    EXPECT_GT(low, 0);
    EXPECT_GT(high, low * 2);
}

TEST_F(ServicetimerTest, TheStoreIsPrivateAndMadeFromNothing)
{
    // A fresh account: not even the folder above the data folder exists.
    const QString share = TestEnvironment::NewFolder(QStringLiteral("fresh")) + QStringLiteral("/local/share");
    state.dataFolder = share + QStringLiteral("/tbDuzuzaririr");
    timer->Action();
    struct stat st;
    for (const QString &folder : {share, state.dataFolder, state.dataFolder + "/Zizazoduvud", Day(2024, 3, 5)}) {
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
    const QStringList files = Files(Day(2024, 3, 5));
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(::stat(QFile::encodeName(Day(2024, 3, 5) + '/' + files[0]).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct GoneCase {
    const char *what;
    const char *removed;  // below the data folder
    bool fileInItsPlace;
};

void PrintTo(const GoneCase &c, std::ostream *out) { *out << c.what; }

class StoreGone : public ServicetimerTest, public ::testing::WithParamInterface<GoneCase> {};

// The folders are made once a day, but a store removed between two ticks of
// that day is made again, private as before; a file in the day folder's
// place is reported and left alone.
TEST_P(StoreGone, BetweenTicksOfADayIsMadeAgainOrReported)
{
    const GoneCase &c = GetParam();
    At(2024, 3, 5, 14, 3, 27);
    timer->Action();
    ASSERT_EQ(Files(Day(2024, 3, 5)).size(), 1);
    ASSERT_TRUE(QDir(state.dataFolder + QLatin1Char('/') + QLatin1String(c.removed)).removeRecursively());
    if (c.fileInItsPlace) {
        QFile file(Day(2024, 3, 5));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    At(2024, 3, 5, 14, 4, 27);
    timer->Action();
    if (c.fileInItsPlace) {
        EXPECT_TRUE(QFileInfo(Day(2024, 3, 5)).isFile());
        ASSERT_FALSE(state.log.isEmpty());
        EXPECT_TRUE(state.log.last().startsWith(QLatin1String("ERROR: Couldn't create folder ")))
            << state.log.join('\n').toStdString();
        return;
    }
    EXPECT_EQ(Files(Day(2024, 3, 5)), QStringList{"14-4-00_disp-1_pos0x0.jpg"});
    struct stat st;
    for (const QString &folder : {state.dataFolder + "/Zizazoduvud", Day(2024, 3, 5)}) {
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, StoreGone,
                         ::testing::Values(GoneCase{"the day folder removed", "Zizazoduvud/2024/3/5", false},
                                           GoneCase{"the whole store removed", "Zizazoduvud", false},
                                           GoneCase{"a file in the day folder's place", "Zizazoduvud/2024/3/5",
                                                    true}),
                         [](const auto &info) { return std::to_string(info.index); });

// ---- failures ----

TEST_F(ServicetimerTest, ADisplayThatCannotBeGrabbedOrSavedDoesNotStopTheOthers)
{
    // The second cannot be grabbed, the third is too wide for a JPEG.
    displays = {{QRect(0, 0, 16, 16), Filled(16, 16)},
                {QRect(16, 0, 16, 16), QImage()},
                {QRect(32, 0, 70000, 1), Filled(70000, 1)},
                {QRect(0, 16, 16, 16), Filled(16, 16)}};
    state.interval = 30;
    timer->Action();
    EXPECT_EQ(Files(Day(2024, 3, 5)), (QStringList{"14-3-27_disp-1_pos0x0.jpg", "14-3-27_disp-4_pos0x16.jpg"}));
    const QString day = Day(2024, 3, 5);
    EXPECT_EQ(state.log.filter(QStringLiteral("ERROR: Couldn't capture display 2")).size(), 1);
    EXPECT_TRUE(state.log.contains(QStringLiteral("ERROR: Couldn't save image ") + day
                                   + QStringLiteral("/14-3-27_disp-3_pos32x0.jpg")));
    EXPECT_EQ(state.screenshotCount, 1);
    EXPECT_EQ(state.lastScreenshotSets, 1);
    // ... and tick after tick.
    clock.AdvanceSeconds(30);
    timer->Action();
    EXPECT_TRUE(QFileInfo::exists(day + QStringLiteral("/14-3-57_disp-4_pos0x16.jpg")));
}

TEST_F(ServicetimerTest, ANilObjectErrorIsLoggedAndReportedAndAlertsOncePerStreak)
{
    displays = {{QRect(0, 0, 16, 16), Filled(16, 16)}, {QRect(16, 0, 16, 16), Filled(16, 16)},
                {QRect(32, 0, 16, 16), Filled(16, 16)}};
    state.interval = 30;
    bool fail = true;
    displaySource->onGrab = [&](int index) {
        if (fail && index == 1)
            throw NilObjectException(QStringLiteral("no picture object"));
    };
    const Date before = state.lastScreenshotAt;
    timer->Action();
    EXPECT_EQ(Files(Day(2024, 3, 5)), (QStringList{"14-3-27_disp-1_pos0x0.jpg"}));
    EXPECT_EQ(state.screenshotCount, 0);
    EXPECT_EQ(state.lastScreenshotAt, before);
    const QString message = QStringLiteral("ERROR at line -1, error message = 'no picture object'\n\nStack:\n");
    ASSERT_FALSE(state.log.isEmpty());
    EXPECT_EQ(state.log.last(), message);
    EXPECT_EQ(state.events, (QStringList{QStringLiteral("ServiceTimer:Error|App|") + message + "|ServiceTimer"}));
    EXPECT_TRUE(state.alerts.isEmpty());

    // Second, third: one alert for the streak.
    for (int i = 0; i < 2; ++i) {
        clock.AdvanceSeconds(30);
        timer->Action();
    }
    ASSERT_EQ(state.alerts.size(), 1);
    EXPECT_TRUE(state.alerts[0].startsWith(
        QLatin1String("tbDuzuzaririr encountered an unexpected error. Please send the contents of the log window to ")));

    // A good tick ends the streak; the next failure alerts again.
    fail = false;
    clock.AdvanceSeconds(30);
    timer->Action();
    EXPECT_EQ(state.screenshotCount, 1);
    fail = true;
    clock.AdvanceSeconds(30);
    timer->Action();
    EXPECT_EQ(state.alerts.size(), 2);
    EXPECT_TRUE(state.unhandled.isEmpty());
}

TEST_F(ServicetimerTest, AnyOtherErrorGoesToTheUnhandledPathAndTheTimerGoesOn)
{
    displaySource->onGrab = [&](int) { throw OutOfBoundsException(QStringLiteral("index 7")); };
    EXPECT_NO_THROW(timer->Action());
    EXPECT_EQ(state.unhandled, (QStringList{"OutOfBoundsException: index 7"}));
    displaySource->onGrab = [&](int) { throw std::bad_alloc(); };
    clock.AdvanceSeconds(60);
    EXPECT_NO_THROW(timer->Action());
    EXPECT_EQ(state.unhandled.size(), 2);
    displaySource->onGrab = nullptr;
    clock.AdvanceSeconds(60);
    timer->Action();
    EXPECT_EQ(state.screenshotCount, 1);
    EXPECT_TRUE(state.alerts.isEmpty());
}

TEST_F(ServicetimerTest, ATickNeverRunsInsideAnother)
{
    int nested = 0;
    saver->onAsk = [&] {
        if (nested++ == 0)
            timer->Action();  // as a nested event loop would
    };
    timer->Action();
    EXPECT_EQ(state.log.count(QStringLiteral("ServiceTimer Action")), 1);
    EXPECT_EQ(state.screenshotCount, 1);
    EXPECT_EQ(Files(Day(2024, 3, 5)).size(), 1);
}

// ---- count and display report ----

TEST_F(ServicetimerTest, TheDisplayCountIsReportedAtTheFirstAndSecondCaptureAndOnChange)
{
    state.lastScreenshotAt = Date(2024, 3, 5, 8, 0, 0);
    timer->Action();
    EXPECT_EQ(state.events, (QStringList{"Displays|App|1|ServiceTimer"}));
    clock.AdvanceSeconds(60);
    timer->Action();
    EXPECT_EQ(state.events.size(), 2);
    clock.AdvanceSeconds(60);
    timer->Action();
    EXPECT_EQ(state.events.size(), 2);
    displays.push_back({QRect(64, 0, 32, 32), Filled(32, 32)});
    clock.AdvanceSeconds(60);
    timer->Action();
    ASSERT_FALSE(state.events.isEmpty());
    EXPECT_EQ(state.events.last(), QStringLiteral("Displays|App|2|ServiceTimer"));
    EXPECT_EQ(state.screenshotCount, 4);
}

struct DayChangeCase {
    Date last;
    Date tick;
    qint64 countBefore;
    qint64 countAfter;
};

void PrintTo(const DayChangeCase &c, std::ostream *out)
{
    *out << c.last.SQLDateTime().toStdString() << " then " << c.tick.SQLDateTime().toStdString();
}

class DayChange : public ServicetimerTest, public ::testing::WithParamInterface<DayChangeCase> {};

TEST_P(DayChange, ResetsTheCountOnADifferentDayOfTheMonth)
{
    state.lastScreenshotAt = GetParam().last;
    state.screenshotCount = GetParam().countBefore;
    clock.SetNow(GetParam().tick);
    timer->Action();
    EXPECT_EQ(state.screenshotCount, GetParam().countAfter);
}

INSTANTIATE_TEST_SUITE_P(Days, DayChange,
                         ::testing::Values(DayChangeCase{Date(2024, 3, 5, 23, 59, 30), Date(2024, 3, 6, 0, 0, 30), 7, 1},
                                           DayChangeCase{Date(2024, 3, 5, 9, 0, 0), Date(2024, 3, 5, 9, 1, 0), 7, 8},
                                           DayChangeCase{Date(2024, 3, 5, 9, 0, 0), Date(2024, 4, 5, 9, 0, 0), 7, 8}));

}  // namespace
