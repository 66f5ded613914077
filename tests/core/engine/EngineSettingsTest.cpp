/*
 * Checks how the engine loads, defaults, changes and saves its preferences, a text file in the
 * data folder with a key, a tab and a value on each line. A test writes such a file or leaves it
 * out, creates an engine on the folder and calls LoadSettings, for which Load is the short way. It
 * then compares the getters with the log lines, analytics hits, boxes and the file on disk. A
 * screenshot time may wait in memory for a later save, so the order of setters,
 * SavePendingSettings and Stop matters. SaveCounter counts replacements of the file through
 * inotify, which ties the tests to Linux.
 */
#include "core/EngineTestHelper.h"
#include "core/QStringPrinter.h"

#include "core/services/CoreServices.h"
#include "core/helpers/NamedStrings.h"
#include "core/services/StandIns.h"
#include "platform/Clock.h"
#include "platform/RuntimeException.h"
#include "core/CoreDialogAnswers.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

QString PrefsPath(const QString &folder)
{
    return folder + QStringLiteral("/tbDuzuzaririr.preferences");
}

void WriteFile(const QString &path, const QString &text)
{
    QFile file(path);
    // A failed ASSERT leaves only this function, not the calling test, which would go on without
    // the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// The file's entries as "key=value", in file order.
QStringList FileEntries(const QString &path)
{
    QFile file(path);
    // A missing file gives the same empty list as an empty one; tests that must tell them apart
    // ask QFile::exists.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList entries;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        entries.append(QString(line).replace(QLatin1Char('\t'), QLatin1Char('=')));
    return entries;
}

// The message part of the log lines, without their time stamp.
QStringList Messages(const Engine &engine)
{
    QStringList messages;
    // The first "] " ends the stamp, so a later one inside the message stays in the text.
    for (const QString &line : engine.AppLog())
        messages.append(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
    return messages;
}

QStringList Hits(const Engine &engine)
{
    // The cast gives null if the engine has no sender or one of another type, and the hits then
    // read as empty.
    auto sender = std::dynamic_pointer_cast<AnalyticsStandIn>(engine.GA);
    return sender ? sender->Hits() : QStringList();
}

class EngineSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.Install();
        folder = TestEnvironment::NewFolder(QStringLiteral("data"));
    }
    // Some tests stop the engine themselves, so Stop also has to work when none is running.
    void TearDown() override { EngineTestHelper::Stop(); }

    Engine &Load(const QString &prefsText = QString(), bool writeFile = false)
    {
        // Without writeFile the text is ignored. The engine then finds whatever the folder holds:
        // nothing in a new one, or the file an earlier engine of the same test saved.
        if (writeFile)
            WriteFile(PrefsPath(folder), prefsText);
        Engine &engine = EngineTestHelper::Create(folder);
        engine.LoadSettings();
        return engine;
    }

    // This time comes back as the first lastScreenshotAt and, written as 2026-03-09_101530, in the
    // name of an unreadable file that is kept aside.
    FakeClock clock{QDateTime(QDate(2026, 3, 9), QTime(10, 15, 30))};
    QString folder;
    CoreDialogAnswers dialogs;
};

TEST_F(EngineSettingsTest, FirstStartWritesTheDefaultsAndQueuesTheStartEvents)
{
    // Neither of the two levels exists yet, so the load has to create both.
    const QString data = folder + QStringLiteral("/nested/tbDuzuzaririr");
    Engine &engine = EngineTestHelper::Create(data);
    engine.LoadSettings();

    // The folder that will hold the screen pictures is the user's alone.
    EXPECT_EQ(QFileInfo(data).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    QStringList entries = FileEntries(PrefsPath(data));
    // Sorted because the order of the keys in the file is not part of the check. Capitals sort
    // first, which puts EntryRoundTo at the top.
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"EntryRoundTo=15", "appAnalyticsEnabled=1", "checkForUpdates=1", "cleanupDays=45",
                                    "interval=60", "lastActivityID=100", "lastScreenshotAt=2026-03-09 10:15:30",
                                    "quality=70", "weekStart=1"}));
    const QStringList hits = Hits(engine);
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits[0], QStringLiteral("event Startup:First Start App 1 Startup"));
    EXPECT_TRUE(hits[1].startsWith(QStringLiteral("event Startup:MacOS App "))) << hits[1].toStdString();
    EXPECT_EQ(hits[2], QStringLiteral("event Startup App 1 Startup"));
    // No fallback setter ran.
    for (const QString &message : Messages(engine))
        EXPECT_FALSE(message.startsWith(QStringLiteral("Set "))) << message.toStdString();
    EXPECT_EQ(engine.GetInterval(), 60);
    EXPECT_EQ(engine.GetEntryRoundTo(), 15);
    EXPECT_EQ(engine.WeekStart.load(), 1);
    EXPECT_TRUE(engine.GetCheckForUpdates());
    EXPECT_EQ(engine.GetLastScreenshotAt().SQLDateTime(), QStringLiteral("2026-03-09 10:15:30"));
}

TEST_F(EngineSettingsTest, NewEngineAnswersItsInitialValuesBeforeTheLoad)
{
    // Create alone reads no preferences. Rounding 0, update check off and week start 0 differ from
    // the 15, on and 1 that a load without a file brings.
    Engine &engine = EngineTestHelper::Create(folder);
    EXPECT_EQ(engine.GetInterval(), 60);
    EXPECT_EQ(engine.GetCleanupDays(), 45);
    EXPECT_EQ(engine.GetQuality(), 70);
    EXPECT_EQ(engine.GetEntryRoundTo(), 0);
    EXPECT_EQ(engine.GetLastActivityId(), 100);
    EXPECT_TRUE(engine.GetAppAnalyticsEnabled());
    EXPECT_FALSE(engine.GetCheckForUpdates());
    EXPECT_EQ(engine.WeekStart.load(), 0);
    // There is no time to give before the load, and the getter throws instead of returning an
    // empty date.
    EXPECT_THROW(engine.GetLastScreenshotAt(), NilObjectException);
}

TEST_F(EngineSettingsTest, MissingKeysGetTheirFallbacksThroughTheSetters)
{
    // Week start, rounding and update check are missing, so they go through their setters, which
    // log and save them. A missing cleanupDays just keeps its initial 45.
    Engine &engine = Load(QStringLiteral("interval\t30\nquality\t80\n"), true);
    const QStringList messages = Messages(engine);
    EXPECT_TRUE(messages.contains(QStringLiteral("Set new week start 1")));
    EXPECT_TRUE(messages.contains(QStringLiteral("Set entry rounding to 15 minute increments")));
    EXPECT_TRUE(messages.contains(QStringLiteral("Set new CheckForUpdates true")));
    // A file without lastActivityID keeps 100 and writes nothing for it.
    EXPECT_FALSE(messages.contains(QStringLiteral("Set new LastActivityId 100")));
    const QStringList entries = FileEntries(PrefsPath(folder));
    EXPECT_TRUE(entries.contains(QStringLiteral("weekStart=1")));
    EXPECT_TRUE(entries.contains(QStringLiteral("EntryRoundTo=15")));
    EXPECT_TRUE(entries.contains(QStringLiteral("checkForUpdates=1")));
    EXPECT_EQ(engine.GetInterval(), 30);
    EXPECT_EQ(engine.GetQuality(), 80);
    EXPECT_EQ(engine.GetCleanupDays(), 45);
    // Not a first start: only the plain start event.
    EXPECT_EQ(Hits(engine), QStringList{QStringLiteral("event Startup App 1 Startup")});
}

TEST_F(EngineSettingsTest, StoredValuesAndTheirReadings)
{
    struct Case {
        const char *file;
        qint64 interval, cleanup, quality, roundTo, lastActivity;
        bool updates, analytics;
    };
    // A key left out of a row is expected at its default: 60, 45, 70, 100 and analytics on. Each
    // row gives week start, rounding and update check, so their fallbacks stay out of play. The
    // rows spell entryRoundTo with a small and a capital E, and both have to be found.
    const Case cases[] = {
        // zeros for retention and quality stay 0; an interval of 0 is used as 60
        {"interval\t0\ncleanupDays\t0\nquality\t0\nweekStart\t2\nentryRoundTo\t10\ncheckForUpdates\t1\n", 60, 0, 0, 10,
         100, true, true},
        // "entryRoundTo" 0 reads "timsheetRoundTo"
        {"weekStart\t1\nentryRoundTo\t0\ntimsheetRoundTo\t30\ncheckForUpdates\t-1\n", 60, 45, 70, 30, 100, false, true},
        // three-state values: any positive is on, 0 or negative off; analytics 0 becomes on
        {"weekStart\t1\nEntryRoundTo\t15\ncheckForUpdates\t5\nappAnalyticsEnabled\t-3\n", 60, 45, 70, 15, 100, true,
         false},
        {"weekStart\t1\nEntryRoundTo\t15\ncheckForUpdates\t-3\nappAnalyticsEnabled\t0\n", 60, 45, 70, 15, 100, false,
         true},
        // the counter written by the setter under another spelling is found
        {"weekStart\t1\nEntryRoundTo\t15\ncheckForUpdates\t1\nlastActivityId\t250\n", 60, 45, 70, 15, 250, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // A new folder for each case, since the engine saves into the one it was given.
        folder = TestEnvironment::NewFolder(QStringLiteral("data"));
        Engine &engine = Load(QString::fromUtf8(c.file), true);
        EXPECT_EQ(engine.GetInterval(), c.interval);
        EXPECT_EQ(engine.GetCleanupDays(), c.cleanup);
        EXPECT_EQ(engine.GetQuality(), c.quality);
        EXPECT_EQ(engine.GetEntryRoundTo(), c.roundTo);
        EXPECT_EQ(engine.GetLastActivityId(), c.lastActivity);
        EXPECT_EQ(engine.GetCheckForUpdates(), c.updates);
        EXPECT_EQ(engine.GetAppAnalyticsEnabled(), c.analytics);
        // Ends this case's engine before the next one is created on another folder.
        EngineTestHelper::Stop();
    }
}

TEST_F(EngineSettingsTest, ZeroActivityCounterIsRaisedThroughTheSetterKeepingTheKeySpelling)
{
    Engine &engine = Load(QStringLiteral("weekStart\t1\nEntryRoundTo\t15\ncheckForUpdates\t1\nlastActivityID\t0\n"), true);
    // A stored 0 is treated differently from a missing key: it is raised to 100 with a log line
    // and a save, where a missing one keeps 100 silently.
    EXPECT_EQ(engine.GetLastActivityId(), 100);
    EXPECT_TRUE(Messages(engine).contains(QStringLiteral("Set new LastActivityId 100")));
    EXPECT_TRUE(FileEntries(PrefsPath(folder)).contains(QStringLiteral("lastActivityID=100")));
}

TEST_F(EngineSettingsTest, ActivityIdsAboveTheCounterRaiseIt)
{
    // The file has no counter, so it starts at 100. Id 5 lies below it, 140 raises it, and 120 is
    // then below the new value, which leaves exactly one warning.
    Engine &engine = Load(QStringLiteral("weekStart\t1\nEntryRoundTo\t15\ncheckForUpdates\t1\nactivities\t"
                                         "[{\"id\":5,\"name\":\"a\"},{\"id\":140,\"name\":\"b\"},{\"id\":120,\"name\":\"c\"}]\n"),
                          true);
    const QStringList messages = Messages(engine);
    EXPECT_EQ(messages.filter(QStringLiteral("Warning: LastActivityID")),
              QStringList{QStringLiteral("Warning: LastActivityID currently set to 100 but found an activity with ID 140, "
                                         "value will be increased to this number")});
    EXPECT_EQ(engine.GetLastActivityId(), 140);
    // With no such key in the file the setter writes its own spelling, lastActivityId; a spelling
    // already there would be kept.
    EXPECT_TRUE(FileEntries(PrefsPath(folder)).contains(QStringLiteral("lastActivityId=140")));
    EXPECT_TRUE(dialogs.Shown().isEmpty());
}

TEST_F(EngineSettingsTest, ActivitiesThatAreNotJsonAreReportedAndTheStartGoesOn)
{
    Engine &engine = Load(QStringLiteral("weekStart\t1\nEntryRoundTo\t15\ncheckForUpdates\t1\nactivities\tnot json\n"), true);
    const QString error = QStringLiteral(
        "Error trying to validate LastActivityID -- the stored activities value doesn't appear to be valid JSON");
    EXPECT_TRUE(Messages(engine).contains(error));
    EXPECT_EQ(dialogs.Shown(), QStringList{error});
    EXPECT_EQ(engine.GetLastActivityId(), 100);
}

TEST_F(EngineSettingsTest, TheActivityCounterOnlyGrows)
{
    Engine &engine = Load();
    const QStringList before = FileEntries(PrefsPath(folder));
    // A lower number is refused with a box, and neither the value nor the file changes.
    engine.SetLastActivityId(99);
    EXPECT_EQ(engine.GetLastActivityId(), 100);
    EXPECT_EQ(FileEntries(PrefsPath(folder)), before);
    ASSERT_EQ(dialogs.Shown().size(), 1);
    EXPECT_TRUE(dialogs.Shown()[0].contains(QStringLiteral("Tried to rollback LastActivityID to 99 from 100")));
    engine.SetLastActivityId(101);
    EXPECT_EQ(engine.GetLastActivityId(), 101);
}

TEST_F(EngineSettingsTest, SettersLogStoreAndSaveOnlyOnChange)
{
    Engine &engine = Load();
    struct Case {
        std::function<void()> set;
        const char *line;
        const char *entry;
    };
    // Each value differs from the one loaded, so each setter has to log and save. The flags are
    // stored as 1 and -1, because a stored 0 does not mean off for every flag: analytics reads it
    // as on. The targets lose their line feed first, so "[\n]" is logged as 2 chars.
    const Case cases[] = {
        {[&] { engine.SetInterval(120); }, "Set new interval 120 seconds", "interval=120"},
        {[&] { engine.SetCleanupDays(10); }, "Set new cleanup setting 10 days", "cleanupDays=10"},
        {[&] { engine.SetQuality(55); }, "Set new quality 55%", "quality=55"},
        {[&] { engine.SetWeekStart(2); }, "Set new week start 2", "weekStart=2"},
        {[&] { engine.SetEntryRoundTo(30); }, "Set entry rounding to 30 minute increments", "EntryRoundTo=30"},
        {[&] { engine.SetAppAnalyticsEnabled(false); }, "Set new AppAnalyticsEnabled false", "appAnalyticsEnabled=-1"},
        {[&] { engine.SetCheckForUpdates(false); }, "Set new CheckForUpdates false", "checkForUpdates=-1"},
        {[&] { engine.SetPublishTargets(QStringLiteral("[\n]")); }, "Set new publish target settings: 2 chars",
         "publishTargets=[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        c.set();
        // The setter's line has to be the newest one in the log, so nothing may be logged after
        // it.
        EXPECT_EQ(Messages(engine).last(), QString::fromUtf8(c.line));
        EXPECT_TRUE(FileEntries(PrefsPath(folder)).contains(QString::fromUtf8(c.entry)));
    }
    // The same values again: only the two flags log again.
    const qsizetype lines = engine.AppLogCount();
    engine.SetInterval(120);
    engine.SetQuality(55);
    // Equal to the stored text once that has lost its line feed, so it counts as unchanged.
    engine.SetPublishTargets(QStringLiteral("[]"));
    EXPECT_EQ(engine.AppLogCount(), lines);
    engine.SetAppAnalyticsEnabled(false);
    EXPECT_EQ(engine.AppLogCount(), lines + 1);
}

TEST_F(EngineSettingsTest, SetActivitiesRemovesLineEndsBeforeComparing)
{
    Engine &engine = Load();
    engine.SetActivities(QStringLiteral("[{\"id\":1,\n\"name\":\"x\"}]"));
    EXPECT_EQ(engine.GetActivities(), QStringLiteral("[{\"id\":1,\"name\":\"x\"}]"));
    const qsizetype lines = engine.AppLogCount();
    // The line feed sits in another place, but the text without it is the stored one, so nothing
    // is logged.
    engine.SetActivities(QStringLiteral("[{\"id\":1,\"name\":\"x\"}\n]"));
    EXPECT_EQ(engine.AppLogCount(), lines);
    // An empty value is a change like any other and is logged with 0 chars, but its key has to
    // disappear from the file.
    engine.SetActivities(QString());
    EXPECT_EQ(Messages(engine).last(), QStringLiteral("Set new activities settings: 0 chars"));
    for (const QString &entry : FileEntries(PrefsPath(folder)))
        EXPECT_FALSE(entry.startsWith(QStringLiteral("activities=")));
}

TEST_F(EngineSettingsTest, LastScreenshotTimeIsWrittenOnlyWhenTheSecondChanges)
{
    Engine &engine = Load();
    const Date at(2026, 3, 9, 11, 0, 0);
    engine.SetLastScreenshotAt(at);
    EXPECT_TRUE(FileEntries(PrefsPath(folder)).contains(QStringLiteral("lastScreenshotAt=2026-03-09 11:00:00")));
    // With the file gone a save could not go unnoticed, because it would create the file again.
    QFile::remove(PrefsPath(folder));
    engine.SetLastScreenshotAt(at);
    EXPECT_FALSE(QFile::exists(PrefsPath(folder)));
    EXPECT_EQ(engine.GetLastScreenshotAt(), at);
}

TEST_F(EngineSettingsTest, CaptureTimesReachTheFileEveryOtherIntervalAndNoneIsLostAtTheEnd)
{
    // Captures a minute apart: the file's copy may trail by one interval, no more.
    Engine &engine = Load(QStringLiteral("interval\t60\nlastScreenshotAt\t2026-03-09 10:00:00\n"), true);
    // Reads the time from the file and not from the engine. "lastScreenshotAt=" is 17 characters
    // long; without the entry the result is empty.
    const auto stored = [&] {
        for (const QString &entry : FileEntries(PrefsPath(folder)))
            if (entry.startsWith(QStringLiteral("lastScreenshotAt=")))
                return entry.mid(17);
        return QString();
    };
    struct Step {
        int hour, minute, second;
        const char *inFile;
    };
    // The distance is measured from the time in the file, not from the last one set. 10:03:01 is
    // 61 seconds after the stored 10:02:00 and waits; 10:04:00 comes only 59 seconds later but is
    // 120 seconds after the stored time, so it is written.
    const Step steps[] = {
        {10, 1, 0, "2026-03-09 10:00:00"},   // one interval behind: waits
        {10, 2, 0, "2026-03-09 10:02:00"},   // two behind: written
        {10, 3, 1, "2026-03-09 10:02:00"},   // a late tick waits too
        {10, 4, 0, "2026-03-09 10:04:00"},
        {12, 0, 0, "2026-03-09 12:00:00"},   // after a pause: at once
        {11, 0, 0, "2026-03-09 11:00:00"},   // the clock set back: at once
    };
    for (const Step &step : steps) {
        const Date at(2026, 3, 9, step.hour, step.minute, step.second);
        SCOPED_TRACE(at.SQLDateTime().toStdString());
        engine.SetLastScreenshotAt(at);
        // The getter gives the new time at once, whether or not it has reached the file.
        EXPECT_EQ(engine.GetLastScreenshotAt(), at);
        EXPECT_EQ(stored(), QString::fromLatin1(step.inFile));
    }

    // One waiting goes out with any other setting.
    engine.SetLastScreenshotAt(Date(2026, 3, 9, 11, 1, 0));
    EXPECT_EQ(stored(), QStringLiteral("2026-03-09 11:00:00"));
    // Saving one setting writes them all, so the waiting time no longer has to reach two
    // intervals.
    engine.SetQuality(40);
    EXPECT_EQ(stored(), QStringLiteral("2026-03-09 11:01:00"));

    // And at quit: asked for, then again with nothing waiting (no write).
    engine.SetLastScreenshotAt(Date(2026, 3, 9, 11, 2, 0));
    EXPECT_EQ(stored(), QStringLiteral("2026-03-09 11:01:00"));
    engine.SavePendingSettings();
    EXPECT_EQ(stored(), QStringLiteral("2026-03-09 11:02:00"));
    // Removed so that a second call that wrote anything would be seen by the file coming back.
    QFile::remove(PrefsPath(folder));
    engine.SavePendingSettings();
    EXPECT_FALSE(QFile::exists(PrefsPath(folder)));

    // The engine's end writes one still waiting.
    engine.SetQuality(41);
    engine.SetLastScreenshotAt(Date(2026, 3, 9, 11, 3, 0));
    EXPECT_EQ(stored(), QStringLiteral("2026-03-09 11:02:00"));
    // Ending the engine is the only thing left that can write the waiting time.
    EngineTestHelper::Stop();
    EXPECT_EQ(stored(), QStringLiteral("2026-03-09 11:03:00"));
}

TEST_F(EngineSettingsTest, UnreadablePreferencesAreKeptAsideNotOverwritten)
{
    // A folder where the file should be cannot be read as text.
    QDir().mkpath(PrefsPath(folder));
    // A file inside the folder shows afterwards that the whole thing was moved and not emptied or
    // made anew.
    QFile marker(PrefsPath(folder) + QStringLiteral("/activities-were-here"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    Engine &engine = Load();
    // The name ends in a time stamp, so the wildcard finds it whatever the stamp is.
    QStringList aside = QDir(folder).entryList({QStringLiteral("tbDuzuzaririr.preferences.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + aside[0] + QStringLiteral("/activities-were-here")));
    // Taken as a first start: the defaults are written to a new file.
    EXPECT_TRUE(QFileInfo(PrefsPath(folder)).isFile());
    const QStringList hits = Hits(engine);
    ASSERT_FALSE(hits.isEmpty());
    // The first event differs from the one sent when the data folder itself is new: Upgrade Prefs
    // in place of First Start.
    EXPECT_EQ(hits[0], QStringLiteral("event Startup:Upgrade Prefs App 1 Startup"));
    EXPECT_TRUE(engine.PrefsSavingEnabled());
}

TEST_F(EngineSettingsTest, PreferencesThatCanNeitherBeReadNorMovedAsideAreNeverOverwritten)
{
    // The name taken below carries the fixed clock's time, 10:15:30 as 101530, and is therefore
    // the very name the engine tries to move to.
    QDir().mkpath(PrefsPath(folder));
    // Something already holds the name the file would be kept under.
    WriteFile(PrefsPath(folder) + QStringLiteral(".unreadable-2026-03-09_101530"), QStringLiteral("taken"));

    Engine &engine = Load();
    // Saving is switched off for the whole run, because a save would replace what could not be
    // read.
    EXPECT_FALSE(engine.PrefsSavingEnabled());
    EXPECT_TRUE(QFileInfo(PrefsPath(folder)).isDir());
    ASSERT_EQ(dialogs.Shown().size(), 1);
    EXPECT_TRUE(dialogs.Shown()[0].contains(QStringLiteral("could not be read")));
    // The settings still work for this run, in memory only.
    engine.SetInterval(90);
    EXPECT_EQ(engine.GetInterval(), 90);
    EXPECT_TRUE(QFileInfo(PrefsPath(folder)).isDir());
    // The box from the load stays the only one; a setter that cannot save does not report it
    // again.
    EXPECT_EQ(dialogs.Shown().size(), 1);
}

TEST_F(EngineSettingsTest, ADataFolderThatCannotBeCreatedIsNamedToTheUserWithWhatIsInTheWay)
{
    // A file where a folder should be stops the creation even for root.
    WriteFile(folder + QStringLiteral("/notAFolder"), QStringLiteral("x"));
    QDir().mkpath(folder + QStringLiteral("/writable"));
    // In the second case the missing folder "deeper" lies between. The message still has to name
    // the file that blocks the way, not the first path that could not be made.
    const struct {
        const char *dataFolder;
        const char *inTheWay;
    } cases[] = {
        {"/notAFolder/tbDuzuzaririr", "/notAFolder is not a folder"},
        {"/notAFolder/deeper/tbDuzuzaririr", "/notAFolder is not a folder"},
    };
    for (const auto &c : cases) {
        const QString dataFolder = folder + QString::fromLatin1(c.dataFolder);
        Engine &engine = EngineTestHelper::Create(dataFolder);
        const auto shown = dialogs.Shown().size();
        // The user is told first and the exception then ends the load, so a caller that catches it
        // need not show the message again.
        EXPECT_THROW(engine.LoadSettings(), IOException) << c.dataFolder;
        ASSERT_EQ(dialogs.Shown().size(), shown + 1) << c.dataFolder;
        const QString message = dialogs.Shown().back();
        EXPECT_TRUE(message.startsWith(QStringLiteral("The data folder ") + dataFolder + QStringLiteral(" cannot be created: ")
                                       + folder + QString::fromLatin1(c.inTheWay)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("XDG_DATA_HOME"))) << message.toStdString();
        // Stop has to work for an engine whose load has failed, too.
        EngineTestHelper::Stop();
    }
}

}  // namespace

namespace {

// Counts the times the preferences file is replaced in the folder: every save
// writes a new file and renames it over the old one.
class SaveCounter {
public:
    // Only replacements made after this point are counted, so the counter has to exist before the
    // engine that saves.
    explicit SaveCounter(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK)), m_watch(inotify_add_watch(m_fd, folder.toLocal8Bit().constData(), IN_MOVED_TO))
    {
    }
    ~SaveCounter() { close(m_fd); }
    // Reading takes the events out of the queue, so a second call counts only the saves since the
    // first.
    int Saves()
    {
        int count = 0;
        // The bytes are read as inotify_event below, so the buffer needs that type's alignment.
        // More events than fit are fetched by the next read.
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            // The descriptor does not block, so an empty queue gives -1 and ends the count instead
            // of waiting for a save. An error ends it the same way.
            if (n <= 0)
                return count;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // A len of 0 means that no name follows the record. The name is that of the move's
                // target, so moves to other names in the folder do not count.
                if (event->len > 0 && QString::fromLocal8Bit(event->name) == QStringLiteral("tbDuzuzaririr.preferences"))
                    ++count;
                // Records vary in size: a fixed head and len bytes of name, padding included. A
                // step of the head alone would land inside the name.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
    // Both calls give -1 on failure. Without this check a count of 0 could also mean that nothing
    // was being watched.
    bool Watching() const { return m_fd >= 0 && m_watch >= 0; }

private:
    // Has to stay declared before m_watch: members are initialized in the order of their
    // declaration, and adding the watch uses this descriptor.
    int m_fd;
    int m_watch;
};

}  // namespace

TEST_F(EngineSettingsTest, ManyActivitiesAboveTheCounterAreSavedOnce)
{
    QString activities = QStringLiteral("[");
    // Ascending ids from 101 to 600 each lie above the counter the one before has set, which makes
    // 500 raises, the costliest order.
    for (int id = 101; id <= 600; ++id)
        activities += QStringLiteral("{\"id\":%1,\"name\":\"a%1\"},").arg(id);
    // Id 7 lies below the counter and raises nothing; it also closes the list after the loop's
    // last comma.
    activities += QStringLiteral("{\"id\":7,\"name\":\"old\"}]");
    WriteFile(PrefsPath(folder), QStringLiteral("interval\t60\nweekStart\t1\nEntryRoundTo\t15\ncheckForUpdates\t1\n"
                                                "lastActivityID\t100\nactivities\t")
                                     + activities + u'\n');
    // Set up between writing the file and creating the engine, so that all saves during the load
    // are seen.
    SaveCounter counter(folder);
    ASSERT_TRUE(counter.Watching());
    Engine &engine = EngineTestHelper::Create(folder);
    engine.LoadSettings();

    // The keys that would get their fallback through a setter are all in the file, so the one save
    // comes from the raises alone.
    EXPECT_EQ(counter.Saves(), 1);
    EXPECT_EQ(engine.GetLastActivityId(), 600);
    EXPECT_TRUE(FileEntries(PrefsPath(folder)).contains(QStringLiteral("lastActivityID=600")));
    const QStringList messages = Messages(engine);
    // The lines each raise logged before are all still there, in order.
    ASSERT_EQ(messages.filter(QStringLiteral("Warning: LastActivityID")).size(), 500);
    ASSERT_EQ(messages.filter(QStringLiteral("Set new LastActivityId")).size(), 500);
    // The lines come in pairs, a warning and then the new value. The second warning already speaks
    // of 101, so each raise has to take effect before the next id is looked at.
    const qsizetype first = messages.indexOf(QStringLiteral(
        "Warning: LastActivityID currently set to 100 but found an activity with ID 101, value will be increased to this number"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(messages.at(first + 1), QStringLiteral("Set new LastActivityId 101"));
    EXPECT_EQ(messages.at(first + 2), QStringLiteral("Warning: LastActivityID currently set to 101 but found an activity "
                                                     "with ID 102, value will be increased to this number"));
    EXPECT_TRUE(messages.contains(QStringLiteral("Set new LastActivityId 600")));
}

TEST_F(EngineSettingsTest, AnIntervalThatIsNoPositiveNumberIsUsedAsTheDefaultWithoutRewritingTheFile)
{
    // Anything above 0 is used as it stands, even 1. Zero, a negative number and text that is no
    // number all give 60 and a log line quoting what was stored.
    const struct {
        const char *stored;
        qint64 used;
        bool logged;
    } cases[] = {{"0", 60, true},  {"-5", 60, true}, {"abc", 60, true}, {"1", 1, false},
                 {"2", 2, false},  {"90", 90, false}};
    for (const auto &c : cases) {
        // Ends the engine of the round before, so that it cannot write after the folder has
        // changed; in the first round there is none.
        EngineTestHelper::Stop();
        folder = TestEnvironment::NewFolder(QStringLiteral("data"));
        // Holds the keys whose absence would make the load save, so the file can be compared as a
        // whole and a rewrite of the interval would show.
        const QString text = QStringLiteral("interval\t") + QString::fromLatin1(c.stored)
                             + QStringLiteral("\nweekStart\t1\nEntryRoundTo\t15\ncheckForUpdates\t1\nlastActivityID\t100\n");
        Engine &engine = Load(text, true);
        EXPECT_EQ(engine.GetInterval(), c.used) << c.stored;
        EXPECT_EQ(Messages(engine).contains(QStringLiteral("The stored interval \"") + QString::fromLatin1(c.stored)
                                            + QStringLiteral("\" is not a number of seconds above 0; using 60 seconds")),
                  c.logged)
            << c.stored;
        QFile file(PrefsPath(folder));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), text) << c.stored;
    }
}

TEST_F(EngineSettingsTest, PreferencesAreCreatedAndSavedForTheUserAlone)
{
    // Qt reports the owner's rights a second time as those of the current user, so both sets are
    // needed for an exact comparison.
    const QFileDevice::Permissions mine = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                          | QFileDevice::WriteUser;
    Load();
    EXPECT_EQ(QFileInfo(PrefsPath(folder)).permissions(), mine);
    // Stopped before the rights are widened, so that a save at the engine's end cannot narrow them
    // again and hide what is tested.
    EngineTestHelper::Stop();

    // A file an older version left readable by everyone is narrowed at its next save.
    QFile::setPermissions(PrefsPath(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ReadOther);
    Engine &engine = Load();
    // The file exists by now, so Load only reads it; this change brings about the save that has to
    // narrow the rights.
    engine.SetQuality(55);
    EXPECT_EQ(QFileInfo(PrefsPath(folder)).permissions(), mine);
    EXPECT_TRUE(FileEntries(PrefsPath(folder)).contains(QStringLiteral("quality=55")));
}
