#pragma once

#include "platform/Date.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AnalyticsService;
class BundleManagerService;
class EasyStatusItem;
class EngineTimer;
class NamedStrings;
class QAction;
class QMenu;
class QObject;
class QTimer;
class SQLiteDatabase;
class tbBundleBase;
class tbStatusWindow;
struct JSONWriteOptions;
struct KnownBundle;

namespace modDuzuzaririr {
class HeldEditsJournal;
class TimeEntries;
class Zizazoduvud;
}  // namespace modDuzuzaririr

// The single object that holds the running system's state: the settings and the
// preferences store, the application log, the window flags, the status menu, the
// capture and retention timers, the time database, the two data stores, the
// bundle registry and the analytics sender. Reached as App().Engine.
//
// Threads: the engine is used from the main thread, the analytics sender's thread
// and the bundle hook thread. The integer settings are atomics; texts, the date,
// the preferences store and the log are guarded by the engine's locks, so every
// operation is seen whole by the other threads. A log line asked to be shown from
// a worker is appended there and shown on the main thread.
//
// Tests: construct an Engine on a folder of their own and run the start-up steps
// they need one by one (LoadSettings, OpenTimeDatabase, CreateStores), without a
// tray or windows; tests/core/EngineTestHelper.h does this and installs the engine
// as App().Engine. SetMigrationPauseMilliseconds(0) removes the 0.1 s pauses.
class Engine {
public:
    // dataFolder: where the preferences file, "time.db" and the capture tree live;
    // empty means the user's folder (DefaultDataFolder). Creates the analytics
    // sender (CoreServices) into GA and starts its thread.
    explicit Engine(const QString &dataFolder = QString());
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // $XDG_DATA_HOME/tbDuzuzaririr (default ~/.local/share/tbDuzuzaririr).
    static QString DefaultDataFolder();
    QString DataFolder() const { return m_dataFolder; }
    // The capture tree "Zizazoduvud" inside the data folder.
    QString ScreenshotFolder() const;

    // ---- start-up: Init runs every step in order; tests may run single steps ----
    void Init();
    void WriteLogBanner();          // banner lines, statement logging on
    void InstallCrashHandling();    // bug reporter's init
    void InitForeground();          // ForegroundFlags, agent mode
    void CreateMenu();
    void CreateStatusItem();
    void LoadSettings();            // data folder, preferences file, fallbacks
    void StartTimers();             // capture (5000 ms) and retention (4 h) timers
    void OpenTimeDatabase();        // "time.db" with its migrations
    void CreateStores(); // Zizazoduvud, TimeEntries, the held edits
    void StartUpdater();            // interval line, update check flag, updater Init
    void LoadBundles();             // bundle manager; the "app:startup" hook once the event loop runs

    // ---- settings getters ----
    QString GetActivities() const;
    bool GetAppAnalyticsEnabled() const;
    bool GetCheckForUpdates() const;
    qint64 GetCleanupDays() const;
    qint64 GetEntryRoundTo() const;
    qint64 GetInterval() const;
    qint64 GetLastActivityId() const;
    // The time of the last capture; raises NilObjectException before the
    // settings are loaded (the value is unset then).
    Date GetLastScreenshotAt() const;
    QString GetPublishTargets() const;
    qint64 GetQuality() const;

    // ---- settings setters: each saves the whole preferences file ----
    void SetActivities(const QString &json);
    void SetAppAnalyticsEnabled(bool on);
    void SetCheckForUpdates(bool on);
    void SetCleanupDays(qint64 days);
    void SetEntryRoundTo(qint64 minutes);
    void SetInterval(qint64 seconds);
    void SetLastActivityId(qint64 id);
    void SetLastScreenshotAt(const Date &time);
    void SetPublishTargets(const QString &json);
    void SetQuality(qint64 percent);
    void SetWeekStart(qint64 day);

    // Keeps a stored text that could not be read under a key of its own, so
    // the next save does not lose it; false when that key already held it.
    bool KeepSettingAside(const QString &key, const QString &text);

    // ---- activities and publishing ----
    bool SetActivityName(qint64 id, const QString &name, bool publish, const QString &mappings,
                         qint64 tag, const QString &meta);
    // One row of the activities table, as SetActivityName writes it.
    struct ActivityRow {
        qint64 Id = 0;
        QString Name;
        bool Publish = true;
        QString Mappings;
    };
    // Writes the rows of every activity in one transaction: all or none, and
    // a file another program holds is waited for once, not once a row. A
    // refusal is logged and told in one box; true when all were written.
    bool SetActivityRows(const QList<ActivityRow> &rows);
    // The last SetActivityRows was refused: the table is behind the
    // "activities" setting until the rows are written again.
    bool ActivityRowsBehind() const { return m_activityRowsBehind; }
    // The bundle of the named publish destination with the destination's settings
    // written into it, or null after telling the user why. A destination holds
    // the uuid of the bundle it was made with (recorded at its first binding
    // when it has none) and is never handed to a bundle with another one.
    std::shared_ptr<tbBundleBase> GetPublishBundle(const QString &name);
    // Each destination's bundle name and recorded uuid (those with both).
    QList<KnownBundle> DestinationBundles() const;
    // The member of a stored destination that holds its bundle's uuid, and
    // how the destinations' text is written.
    static QString DestinationUuidKey();
    static JSONWriteOptions PublishTargetsWriteOptions();

    // ---- log ----
    void Log(const QString &stream, const QString &message, bool show);
    // As Log with show true, for a message that names its own cause (a
    // bundle still busy with another run): the log window opens without
    // the request to send its contents in, which would mislead.
    void LogAndTell(const QString &stream, const QString &message);
    // A consistent copy of the application log, oldest line first.
    QStringList AppLog() const;
    qsizetype AppLogCount() const;
    bool HasErrors();
    QString getMyAppName() const;

    // ---- windows and process type ----
    void MakeForeground(bool foreground, const QString &name);
    qint64 CountForegroundWindows() const;
    bool WindowIsOpen(const QString &name) const;
    void DoMenuItem(qint64 tag);
    // A later start of the application asked this one to come forward: the
    // status window is raised, or the status menu pops up at the pointer.
    void ShowStatus();

    // ---- migrations ----
    bool MigrationApplied(qint64 no, const QString &name);
    void MigrationCheckErrorsAndLog(qint64 no, const QString &name);
    bool MigrationCreateRecord(qint64 no, const QString &name);
    // The pause before each migration record (100 ms); tests and the start-up
    // measurement set 0.
    void SetMigrationPauseMilliseconds(int milliseconds) { m_migrationPauseMs = milliseconds; }
    // How long a start waits on a locked "time.db" before it tries again in
    // the background, and the pause between the later tries (5 s and 5 s;
    // tests make both short).
    void SetTimeDatabaseLockTiming(int waitMilliseconds, int retryMilliseconds)
    {
        m_lockWaitMs = waitMilliseconds;
        m_lockRetryMs = retryMilliseconds;
    }
    int LockWaitMilliseconds() const { return m_lockWaitMs; }

    // False when "time.db" turned out not to be a usable time database: saving
    // entries is then refused (the file is never written into), for the run
    // when it was so at the start. One met while the program ran is looked
    // at again before each write (KeepTimeDatabaseInPlace).
    bool TimeDatabaseUsable() const { return m_timeDatabaseUsable; }
    bool UnusableTimeDatabaseMetWhileRunning() const { return m_unusableMetWhileRunning; }
    // True while another program holds "time.db" locked and the engine is
    // still trying to open it (or has given up for this run).
    bool TimeDatabaseLocked() const { return m_timeDatabaseLocked; }
    // Run before the time database is written. When the file the connection
    // has open is no longer "time.db" of the data folder (the folder or the
    // file was deleted or renamed while the program ran), "time.db" is opened
    // again at its place, made anew with its tables where there is none (and
    // the data folder with it), so that nothing is written into a file no one
    // will see again. False when that cannot be done now: the write is then
    // refused, for the reason TimeDatabaseMovedWhy gives, and the next write
    // tries again. Meanwhile reads go on from the file that went. A file at
    // the place found no usable time database while the program ran is
    // opened again the same way, so that a good one put back there takes the
    // write; while it is still none, true, and the write refuses it.
    bool KeepTimeDatabaseInPlace();
    QString TimeDatabaseMovedWhy() const { return m_timeDatabaseMovedWhy; }
    // False when the preferences could not be kept safe this run (an unreadable
    // file that could not be moved aside): nothing is saved over it.
    bool PrefsSavingEnabled() const { return m_prefsSavingEnabled; }
    // Writes the preferences when a value is still waiting for the file (the
    // time of the last capture, which is written every other capture); a
    // clean quit calls it so nothing set is lost.
    void SavePendingSettings();

    // Bounded wait, at quit, for the threads the engine started (the analytics
    // sender); true when all of them have ended.
    bool WaitForThreads(int milliseconds);

    // ---- properties ----
    std::atomic<qint64> AppAnalyticsEnabled{1};
    std::atomic<qint64> CheckForUpdates{0};
    std::atomic<qint64> CleanupDays{45};
    std::atomic<qint64> EntryRoundTo{0};
    std::atomic<qint64> Interval{60};
    std::atomic<qint64> LastActivityID{100};
    std::atomic<qint64> Quality{70};
    std::atomic<qint64> WeekStart{0};
    std::atomic<qint64> ScreenshotCount{0};
    std::atomic<bool> SystemOffline{false};
    std::atomic<bool> SystemShuttingDown{false};
    // Set once LoadSettings has read the stored settings: until then
    // AppAnalyticsEnabled holds its initial value, not the user's choice.
    std::atomic<bool> SettingsLoaded{false};

    std::shared_ptr<AnalyticsService> GA;
    std::unique_ptr<BundleManagerService> BundleManager;
    std::unique_ptr<EngineTimer> ServiceTimer;
    std::unique_ptr<EngineTimer> CleanupTimer;
    std::shared_ptr<NamedStrings> ForegroundFlags;
    std::shared_ptr<NamedStrings> Prefs;
    QString PrefsFile;
    std::shared_ptr<SQLiteDatabase> TimeDB;
    std::unique_ptr<modDuzuzaririr::TimeEntries> TimeEntries;
    // The edits the time database refused that the windows hold, kept on
    // disk until they are written (made with the stores).
    std::unique_ptr<modDuzuzaririr::HeldEditsJournal> HeldEdits;
    std::unique_ptr<modDuzuzaririr::Zizazoduvud> Zizazoduvud;

    // The status menu (built once), its rows in menu order, separators included.
    std::unique_ptr<QMenu> Menu;
    QList<QAction *> Items;
    // The tray item, or, where no system tray exists, the small status window.
    std::unique_ptr<EasyStatusItem> StatusItem;
    std::unique_ptr<tbStatusWindow> StatusWindow;
    // Whether the desktop has a system tray now (the platform's answer;
    // tests answer for it).
    std::function<bool()> SystemTrayAvailable;
    // While the status window stands in, the tray is looked for again every
    // kTrayLookMs for kTrayLooks times: started at login, the application
    // may come before the panel that holds the tray. Once there, the tray
    // icon takes the status window's place.
    void LookForTray();
    std::unique_ptr<QTimer> TrayLook;
    int TrayLooksLeft = 0;
    static constexpr int kTrayLookMs = 10000;
    static constexpr int kTrayLooks = 30;

private:
    void SaveSettings();
    void SetIntegerSetting(std::atomic<qint64> &property, qint64 value, const QString &key,
                           const QString &logLine);
    void CheckLastActivityId();
    void MigrateTimeDatabase();
    void Migration1002();
    bool BeginMigration();
    bool ProbeTimeDatabase();
    bool ConnectAndMigrate();
    // The log line and, at a start, the log window and a box.
    void TellUnusableTimeDatabase(const QString &message);
    // Creates the file of a new time database, for the user alone, and its
    // tables; false, with SQLite's words for why, when a step failed (the
    // connection stays open once the file was made).
    static bool CreateTimeDatabaseFile(SQLiteDatabase &db, QString *why);
    // Makes the data folder unless it is there; false when it cannot be
    // made, with the file or folder in the way and why.
    bool MakeDataFolder(QString *blocking, QString *reason) const;
    void RetryWhileLocked();
    // The activities table left behind the "activities" setting (a refused
    // write the process did not live to repeat) gets the setting's rows.
    void CatchUpActivityRows();
    bool TimeDatabaseBusy() const;
    void RetryLockedTimeDatabase();
    void ShowLogWindowAndAlert(const QString &message);
    void ShowOnMainThread(const QString &message, bool notice = true);
    QString KeepDestinationUuids(const QString &text) const;

    QString m_dataFolder;

    // Texts, the date and the preferences store.
    mutable std::recursive_mutex m_state;
    QString m_activitiesData;
    QString m_publishTargetsData;
    std::optional<Date> m_lastScreenshotAt;
    // The time of the last capture as the preferences file holds it, and
    // whether a later one waits to be written.
    std::optional<qint64> m_lastScreenshotInFile;
    bool m_lastScreenshotPending = false;

    // The log has its own lock: it is appended to from every thread and never
    // held while anything else is done.
    mutable QMutex m_logLock;
    QStringList m_appLog;
    // The log is a ring: the oldest lines go once it holds kMaxLogLines or
    // kMaxLogCharacters (the log window and the bug report read what is
    // left, its tail). Lines are counted from the first ever logged.
    static constexpr qsizetype kMaxLogLines = 20'000;
    static constexpr qsizetype kMaxLogCharacters = qsizetype(8) << 20;
    qsizetype m_appLogCharacters = 0;
    qsizetype m_appLogDropped = 0;
    void AppendLogLine(const QString &line);
    qsizetype m_hasErrorsLast = -1;

    int m_migrationPauseMs = 100;
    bool m_migrationErrorShown = false;
    double m_firstMigrationToday = -1;
    double m_lastMigrationElapsed = -1;
    bool m_timeDatabaseUsable = true;
    bool m_activityRowsBehind = false;
    bool m_timeDatabaseLocked = false;
    QString m_timeDatabaseMovedWhy;
    // The file at time.db's place is opened while the program runs.
    bool m_reopeningTimeDatabase = false;
    // The file at time.db's place, opened while the program ran, was no
    // usable time database.
    bool m_unusableMetWhileRunning = false;
    bool m_migrationOpen = false;
    int m_lockWaitMs = 5000;
    int m_lockRetryMs = 5000;
    int m_lockRetriesLeft = 0;
    std::unique_ptr<QTimer> m_lockRetryTimer;
    // Where the engine's deferred work is queued; it goes with the engine.
    std::unique_ptr<QObject> m_eventContext;
    bool m_prefsSavingEnabled = true;
    bool m_prefsFailureTold = false;
};
