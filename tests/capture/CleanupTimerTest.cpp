/*
 * Runs the cleanup of dated capture folders on real files in temporary folders, with the clock and
 * the host replaced by fakes. Tests build a year/month/day tree below the root, call Action()
 * directly, and then check what is left on disk and what was recorded. The timer owns its host,
 * but the host only refers to the fixture's state, so settings are changed and logs are read
 * through that state. Days before the cut-off go first, then the months and years left empty.
 */
#include "CaptureFakes.h"

#include "capture/CleanupTimer.h"
#include "platform/Clock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

#include <limits>
#include <memory>

namespace {

class CleanupTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake clock is in place before the timer is made, so the real date can never decide
        // which folders are old.
        clock.Install();
        state.dataFolder = TestEnvironment::NewFolder(QStringLiteral("data")) + QStringLiteral("/tbDuzuzaririr");
        // Root is just a path at this point; File and Folder create it when a test needs it. The
        // test without a store depends on it being absent.
        root = state.dataFolder + QStringLiteral("/Zizazoduvud");
        timer = std::make_unique<CleanupTimer>(std::make_unique<RecordingHost>(state));
    }

    // Creates a file (and its folders) below `base`.
    static void File(const QString &base, const QString &relative)
    {
        const QString path = base + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A failed ASSERT returns from this helper alone: the test is marked as failed but goes on
        // after the call.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    void Folder(const QString &relative) const { QDir().mkpath(root + QLatin1Char('/') + relative); }
    bool Exists(const QString &relative) const
    {
        // exists() follows links and is false for one whose target is gone, so the link itself is
        // checked as well.
        return QFileInfo::exists(root + QLatin1Char('/') + relative)
               || QFileInfo(root + QLatin1Char('/') + relative).isSymLink();
    }

    FakeClock clock{QDateTime(QDate(2024, 3, 20), QTime(10, 0, 0))};
    // Declared before the timer and so destroyed after it, because the timer's host holds a
    // reference to this state.
    RecordingHost::State state;
    QString root;
    std::unique_ptr<CleanupTimer> timer;
};

struct RetentionCase {
    const char *what;
    QDateTime now;
    qint64 days;
    const char *folder;
    bool deleted;
};

void PrintTo(const RetentionCase &c, std::ostream *out) { *out << c.what; }

class Retention : public CleanupTimerTest, public ::testing::WithParamInterface<RetentionCase> {};

TEST_P(Retention, DeletesExactlyTheDaysBeforeTheCutOff)
{
    const RetentionCase &c = GetParam();
    clock.SetNow(c.now);
    state.cleanupDays = c.days;
    const QString folder = QLatin1String(c.folder);
    File(root, folder + QStringLiteral("/9-30-00_disp-1_pos0x0.jpg"));
    // The name begins with a dot, which many directory listings leave out. A day can only be
    // removed when this entry is removed too.
    File(root, folder + QStringLiteral("/.capture-abc123"));
    Folder(QStringLiteral("2030/1/1"));  // keeps the tree's top alive
    timer->Action();
    EXPECT_EQ(!Exists(folder), c.deleted) << c.what;
    const QString line = (c.deleted ? QStringLiteral("Cleanup: ** delete folder ") : QStringLiteral("Do not delete folder "))
                         + root + QLatin1Char('/') + folder;
    // A kept day is logged as well, so the log shows that the folder was looked at and not merely
    // missed.
    EXPECT_TRUE(state.log.contains(line)) << c.what << "\n" << state.log.join('\n').toStdString();
    EXPECT_EQ(state.log.first(), QStringLiteral("CleanupTimer Action"));
}

const QDateTime kTen(QDate(2024, 3, 20), QTime(10, 0, 0));
const QDateTime kMidnight(QDate(2024, 3, 20), QTime(0, 0, 0));

// A day folder counts as its midnight and goes when that is before now minus the days. 45 days
// before 20 March 10:00 is 4 February 10:00, so 4 February goes; run at midnight, the cut-off is 4
// February 0:00 and the day stays. Values below 1 act as 2, giving 18 March 10:00. 5000 days lead
// back to July 2010, between the two folders tested.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, Retention,
    ::testing::Values(RetentionCase{"45 days back from 10:00", kTen, 45, "2024/2/4", true},
                      RetentionCase{"the day after the cut-off", kTen, 45, "2024/2/5", false},
                      RetentionCase{"a run at exactly midnight keeps the cut-off day", kMidnight, 45, "2024/2/4", false},
                      RetentionCase{"but not the day before", kMidnight, 45, "2024/2/3", true},
                      RetentionCase{"one day keeps today", kTen, 1, "2024/3/20", false},
                      RetentionCase{"one day drops yesterday", kTen, 1, "2024/3/19", true},
                      RetentionCase{"0 counts as 2: today stays", kTen, 0, "2024/3/20", false},
                      RetentionCase{"0 counts as 2: yesterday stays", kTen, 0, "2024/3/19", false},
                      RetentionCase{"0 counts as 2: two days ago goes", kTen, 0, "2024/3/18", true},
                      RetentionCase{"negative counts as 2", kTen, -7, "2024/3/19", false},
                      RetentionCase{"the most negative counts as 2", kTen, std::numeric_limits<qint64>::min(),
                                    "2024/3/20", false},
                      RetentionCase{"above 999 keeps its meaning", kTen, 5000, "2015/1/1", false},
                      RetentionCase{"above 999 still deletes older days", kTen, 5000, "2010/1/1", true},
                      RetentionCase{"no cut-off date: nothing goes", kTen, std::numeric_limits<qint64>::max(),
                                    "1990/1/1", false},
                      RetentionCase{"leading zeros read as numbers", kTen, 45, "2024/01/05", true},
                      RetentionCase{"a date that does not exist stays", kTen, 45, "2023/2/30", false}));

TEST_F(CleanupTimerTest, TouchesOnlyTheStoresOwnFoldersAndFollowsNoLink)
{
    const QString outside = TestEnvironment::NewFolder(QStringLiteral("outside"));
    File(outside, QStringLiteral("keep.txt"));
    // These paths look like days when reached through the links: 2019/1/1 through the year link,
    // and 2023/1/2 through the month link. A walk that followed either would find old captures to
    // delete.
    File(outside, QStringLiteral("1/1/9-0-00_disp-1_pos0x0.jpg"));
    File(outside, QStringLiteral("2/9-0-00_disp-1_pos0x0.jpg"));

    File(root, QStringLiteral("2023/5/1/9-0-00_disp-1_pos0x0.jpg"));   // old: goes
    File(root, QStringLiteral("readme.txt"));                          // stray at the root
    File(root, QStringLiteral("2023/notes.txt"));                      // stray in a year
    File(root, QStringLiteral("2022/4/notes.txt"));                    // stray in a month
    File(root, QStringLiteral("2022/4/2/9-0-00_disp-1_pos0x0.jpg"));   // old day beside it
    File(root, QStringLiteral("photos/2020/1/a.jpg"));                 // not a year
    File(root, QStringLiteral("2021/misc/1/a.jpg"));                   // not a month
    File(root, QStringLiteral("2021/6/old-stuff/a.jpg"));              // not a day
    // QFile::link creates no folders, so each link is made after a File call that created its
    // parent.
    QFile::link(outside, root + QStringLiteral("/2019"));              // a year that is a link
    QFile::link(outside, root + QStringLiteral("/2023/1"));            // a month that is a link
    QFile::link(outside + QStringLiteral("/2"), root + QStringLiteral("/2023/5/2"));  // a day that is a link
    File(root, QStringLiteral("2023/6/3/9-0-00_disp-1_pos0x0.jpg"));
    QFile::link(outside + QStringLiteral("/keep.txt"), root + QStringLiteral("/2023/6/3/link.jpg"));
    File(root, QStringLiteral("2024/3/20/9-0-00_disp-1_pos0x0.jpg"));  // today

    timer->Action();

    // 2023/5 stays: the link in it is an entry of its own.
    for (const char *gone : {"2023/5/1", "2022/4/2"})
        EXPECT_FALSE(Exists(QLatin1String(gone))) << gone;
    for (const char *kept : {"readme.txt", "2023/notes.txt", "2022/4/notes.txt", "photos/2020/1/a.jpg",
                             "2021/misc/1/a.jpg", "2021/6/old-stuff/a.jpg", "2019", "2023/1", "2023/5/2",
                             "2024/3/20/9-0-00_disp-1_pos0x0.jpg"})
        EXPECT_TRUE(Exists(QLatin1String(kept))) << kept;
    // Nothing behind a link was touched.
    for (const char *kept : {"keep.txt", "1/1/9-0-00_disp-1_pos0x0.jpg", "2/9-0-00_disp-1_pos0x0.jpg"})
        EXPECT_TRUE(QFileInfo::exists(outside + QLatin1Char('/') + QLatin1String(kept))) << kept;
    // The old day that holds a link loses its captures and stays, logged.
    EXPECT_FALSE(Exists(QStringLiteral("2023/6/3/9-0-00_disp-1_pos0x0.jpg")));
    EXPECT_TRUE(Exists(QStringLiteral("2023/6/3/link.jpg")));
    EXPECT_TRUE(state.log.contains(QStringLiteral("Do not delete folder ") + root + QStringLiteral("/2021/6/old-stuff")));
    // The filter must find exactly one line: the failure is reported once for the day, not again
    // for its month or year.
    EXPECT_EQ(state.log.filter(QStringLiteral("Cleanup: couldn't delete ") + root + QStringLiteral("/2023/6/3")).size(), 1);
    // A name that is no year is passed over without a log line, whereas a bad name at day level is
    // logged as kept.
    EXPECT_FALSE(state.log.filter(QStringLiteral("photos")).size());
}

// The root itself may be a link and is followed, unlike links further down. The link must survive
// the run, and the log names folders by the path through root, not by their real place.
TEST_F(CleanupTimerTest, AStoreMovedElsewhereAndLinkedBackIsCleanedThroughTheLink)
{
    const QString moved
        = TestEnvironment::NewFolder(QStringLiteral("larger disk")) + QStringLiteral("/captures");
    File(moved, QStringLiteral("2024/2/4/9-0-00_disp-1_pos0x0.jpg"));
    File(moved, QStringLiteral("2024/2/5/9-0-00_disp-1_pos0x0.jpg"));
    // The link needs its parent folder to exist, while root itself must still be free for the link
    // to take its name.
    QDir().mkpath(state.dataFolder);
    ASSERT_TRUE(QFile::link(moved, root));

    timer->Action();

    EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("/2024/2/4")));
    EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/2024/2/5/9-0-00_disp-1_pos0x0.jpg")));
    EXPECT_TRUE(QFileInfo(root).isSymLink());
    EXPECT_TRUE(
        state.log.contains(QStringLiteral("Cleanup: ** delete folder ") + root + QStringLiteral("/2024/2/4")))
        << state.log.join('\n').toStdString();
}

// The cut-off is 4 February 2024, so both days of 2023 go and take their months and the year with
// them. February 2024 loses day 1 but stays for day 10. Folders that were empty from the start go
// whatever their date, even the current month or a later year.
TEST_F(CleanupTimerTest, RemovesMonthsAndYearsLeftEmptyAndKeepsThoseWithAKeptDay)
{
    File(root, QStringLiteral("2023/11/30/a_disp-1.jpg"));
    File(root, QStringLiteral("2023/12/1/a_disp-1.jpg"));
    File(root, QStringLiteral("2024/2/1/a_disp-1.jpg"));
    File(root, QStringLiteral("2024/2/10/a_disp-1.jpg"));
    Folder(QStringLiteral("2024/3"));    // empty month of the current month
    Folder(QStringLiteral("2025"));      // empty year
    timer->Action();
    for (const char *gone : {"2023", "2024/2/1", "2024/3", "2025"})
        EXPECT_FALSE(Exists(QLatin1String(gone))) << gone;
    EXPECT_TRUE(Exists(QStringLiteral("2024/2/10/a_disp-1.jpg")));
}

// Deleting a day is not recursive: a folder inside it makes the removal fail. The failure must not
// end the run, so the next day and the next month are still handled, and 2023/2 goes once it is
// empty.
TEST_F(CleanupTimerTest, AnItemThatCannotBeDeletedIsLoggedAndTheWalkGoesOn)
{
    File(root, QStringLiteral("2023/1/1/sub/a.jpg"));  // a folder inside a day stays, and so its day
    File(root, QStringLiteral("2023/1/2/a.jpg"));
    File(root, QStringLiteral("2023/2/1/a.jpg"));
    timer->Action();
    EXPECT_TRUE(Exists(QStringLiteral("2023/1/1/sub/a.jpg")));
    EXPECT_FALSE(Exists(QStringLiteral("2023/1/2")));
    EXPECT_FALSE(Exists(QStringLiteral("2023/2")));
    // The colon ends the path, so a line about a day such as 2023/1/10 would not be counted here.
    EXPECT_EQ(state.log.filter(QStringLiteral("Cleanup: couldn't delete ") + root + QStringLiteral("/2023/1/1:")).size(), 1);
}

struct RefreshCase {
    bool browserOpen;
    bool oldDay;
    int refreshes;
};

void PrintTo(const RefreshCase &c, std::ostream *out)
{
    *out << (c.browserOpen ? "open" : "closed") << (c.oldDay ? ", a day deleted" : ", nothing deleted");
}

class BrowserRefresh : public CleanupTimerTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(BrowserRefresh, OnlyAnOpenBrowserIsToldAndOnlyWhenADayWent)
{
    // The fake host answers the question about an open window from this flag, and just for the
    // browser's name.
    state.browserOpen = GetParam().browserOpen;
    // Both days lie after the cut-off of 4 February and stay, so the day added below is the only
    // one that can be deleted.
    File(root, QStringLiteral("2024/3/1/a.jpg"));
    File(root, QStringLiteral("2024/3/20/a.jpg"));
    // Removing an empty month is no reason for a refresh: with the browser open and no old day,
    // the expected count is 0.
    Folder(QStringLiteral("2022/1"));  // an empty month goes in every case
    if (GetParam().oldDay)
        File(root, QStringLiteral("2023/1/1/a.jpg"));
    timer->Action();
    EXPECT_EQ(state.browserRefreshes, GetParam().refreshes);
    EXPECT_FALSE(Exists(QStringLiteral("2022")));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowserRefresh,
                         ::testing::Values(RefreshCase{true, true, 1}, RefreshCase{true, false, 0},
                                           RefreshCase{false, true, 0}, RefreshCase{false, false, 0}));

TEST_F(CleanupTimerTest, NoStoreLogsOnlyTheActionLine)
{
    timer->Action();
    // Comparing the whole list shows that a missing store is neither reported as an error nor
    // created by the run.
    EXPECT_EQ(state.log, QStringList{"CleanupTimer Action"});
    EXPECT_FALSE(QFileInfo::exists(root));
}

// An exception inside Action() must not leave it, but goes to the host's UnhandledException. The
// recording host throws it again to learn its type and notes the class name and message.
TEST_F(CleanupTimerTest, AnErrorGoesToTheUnhandledPath)
{
    struct Failing : RecordingHost {
        using RecordingHost::RecordingHost;
        // The setting is read during the run, so throwing here puts the error in the middle of
        // Action() and not in the constructor.
        qint64 GetCleanupDays() override { throw KeyNotFoundException(QStringLiteral("cleanupDays")); }
    };
    CleanupTimer failing(std::make_unique<Failing>(state));
    EXPECT_NO_THROW(failing.Action());
    EXPECT_EQ(state.unhandled, QStringList{"KeyNotFoundException: cleanupDays"});
}

}  // namespace
