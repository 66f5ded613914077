// The engine's settings: their load at start-up, getters and saving setters.
#include "core/engine/Engine.h"

#include "core/services/AnalyticsService.h"
#include "core/windows/CoreDialogs.h"
#include "core/engine/EngineTimer.h"
#include "core/helpers/NamedStrings.h"
#include "core/data/modDuzuzaririr.h"
#include "platform/Clock.h"
#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"
#include "platform/SystemIdentity.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kApp = QStringLiteral("APP");

QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

// ---------------------------------------------------------------- getters

QString Engine::GetActivities() const
{
    std::lock_guard locker(m_state);
    return m_activitiesData;
}

bool Engine::GetAppAnalyticsEnabled() const { return AppAnalyticsEnabled.load() > 0; }
bool Engine::GetCheckForUpdates() const { return CheckForUpdates.load() > 0; }
qint64 Engine::GetCleanupDays() const { return CleanupDays.load(); }
qint64 Engine::GetEntryRoundTo() const { return EntryRoundTo.load(); }
qint64 Engine::GetInterval() const { return Interval.load(); }
qint64 Engine::GetLastActivityId() const { return LastActivityID.load(); }
qint64 Engine::GetQuality() const { return Quality.load(); }

Date Engine::GetLastScreenshotAt() const
{
    std::lock_guard locker(m_state);
    if (!m_lastScreenshotAt)
        throw NilObjectException(QStringLiteral("The time of the last capture is not set"));
    return *m_lastScreenshotAt;
}

QString Engine::GetPublishTargets() const
{
    std::lock_guard locker(m_state);
    return m_publishTargetsData;
}

// ---------------------------------------------------------------- setters

void Engine::SaveSettings()
{
    if (!Prefs)
        throw NilObjectException(QStringLiteral("The preferences are not loaded"));
    // After an unreadable file could not be moved aside nothing is written over it.
    if (!m_prefsSavingEnabled)
        return;
    // The session ends: its end must not wait on a box (the time of the last
    // capture is saved at the quit).
    if (!Prefs->Save(QFileInfo(PrefsFile), !SystemShuttingDown.load()))
        return;
    // Every save writes the whole store, the latest capture time included.
    m_lastScreenshotPending = false;
    if (m_lastScreenshotAt)
        m_lastScreenshotInFile = m_lastScreenshotAt->TotalSecondsInteger();
}

void Engine::SavePendingSettings()
{
    std::lock_guard locker(m_state);
    if (m_lastScreenshotPending && Prefs)
        SaveSettings();
}

void Engine::SetIntegerSetting(std::atomic<qint64> &property, qint64 value, const QString &key,
                               const QString &logLine)
{
    if (property.load() == value)
        return;
    Log(kApp, logLine, false);
    std::lock_guard locker(m_state);
    property = value;
    if (!Prefs)
        throw NilObjectException(QStringLiteral("The preferences are not loaded"));
    Prefs->Set(key, value);
    SaveSettings();
}

void Engine::SetCleanupDays(qint64 days)
{
    SetIntegerSetting(CleanupDays, days, QStringLiteral("cleanupDays"),
                      QStringLiteral("Set new cleanup setting ") + QString::number(days) + QStringLiteral(" days"));
}

void Engine::SetQuality(qint64 percent)
{
    SetIntegerSetting(Quality, percent, QStringLiteral("quality"),
                      QStringLiteral("Set new quality ") + QString::number(percent) + QStringLiteral("%"));
}

void Engine::SetWeekStart(qint64 day)
{
    SetIntegerSetting(WeekStart, day, QStringLiteral("weekStart"),
                      QStringLiteral("Set new week start ") + QString::number(day));
}

void Engine::SetEntryRoundTo(qint64 minutes)
{
    SetIntegerSetting(EntryRoundTo, minutes, QStringLiteral("EntryRoundTo"),
                      QStringLiteral("Set entry rounding to ") + QString::number(minutes)
                          + QStringLiteral(" minute increments"));
}

void Engine::SetInterval(qint64 seconds)
{
    if (Interval.load() == seconds)
        return;
    Log(kApp, QStringLiteral("Set new interval ") + QString::number(seconds) + QStringLiteral(" seconds"), false);
    std::lock_guard locker(m_state);
    Interval = seconds;
    if (ServiceTimer)
        ServiceTimer->SetPeriod(seconds * 1000);
    if (!Prefs)
        throw NilObjectException(QStringLiteral("The preferences are not loaded"));
    Prefs->Set(QStringLiteral("interval"), seconds);
    SaveSettings();
}

void Engine::SetLastActivityId(qint64 id)
{
    const qint64 current = LastActivityID.load();
    if (id == current)
        return;
    if (id < current) {
        Log(kApp,
            QStringLiteral("An error occured") + EndOfLine() + EndOfLine() + QStringLiteral("Tried to rollback LastActivityID to ")
                + QString::number(id) + QStringLiteral(" from ") + QString::number(current)
                + QStringLiteral(", but this counter is only allowed to increment."),
            true);
        return;
    }
    SetIntegerSetting(LastActivityID, id, QStringLiteral("lastActivityId"),
                      QStringLiteral("Set new LastActivityId ") + QString::number(id));
}

void Engine::SetAppAnalyticsEnabled(bool on)
{
    Log(kApp, QStringLiteral("Set new AppAnalyticsEnabled ") + BoolText(on), false);
    std::lock_guard locker(m_state);
    AppAnalyticsEnabled = on ? 1 : -1;
    if (!Prefs)
        throw NilObjectException(QStringLiteral("The preferences are not loaded"));
    Prefs->Set(QStringLiteral("appAnalyticsEnabled"), qint64(on ? 1 : -1));
    SaveSettings();
}

void Engine::SetCheckForUpdates(bool on)
{
    Log(kApp, QStringLiteral("Set new CheckForUpdates ") + BoolText(on), false);
    std::lock_guard locker(m_state);
    CheckForUpdates = on ? 1 : -1;
    if (!Prefs)
        throw NilObjectException(QStringLiteral("The preferences are not loaded"));
    Prefs->Set(QStringLiteral("checkForUpdates"), qint64(on ? 1 : -1));
    SaveSettings();
}

void Engine::SetLastScreenshotAt(const Date &time)
{
    std::lock_guard locker(m_state);
    if (m_lastScreenshotAt && m_lastScreenshotAt->TotalSecondsInteger() == time.TotalSecondsInteger())
        return;
    m_lastScreenshotAt = time;
    if (!Prefs)
        throw NilObjectException(QStringLiteral("The preferences are not loaded"));
    Prefs->Set(QStringLiteral("lastScreenshotAt"), time);
    // Set at every capture: rewriting and syncing the whole file each time
    // was a sixth of a capture's cost. The file's copy may trail by up to one
    // interval (a second of slack for the timer's jitter), so every other
    // capture writes it; a waiting one is also written with any other
    // setting and at quit.
    const qint64 seconds = time.TotalSecondsInteger();
    const qint64 allowed = std::max<qint64>(Interval.load(), 1) + 1;
    if (m_lastScreenshotInFile && seconds >= *m_lastScreenshotInFile
        && seconds - *m_lastScreenshotInFile <= allowed) {
        m_lastScreenshotPending = seconds != *m_lastScreenshotInFile;
        return;
    }
    SaveSettings();
}

void Engine::SetActivities(const QString &json)
{
    const QString text = QString(json).remove(EndOfLine());
    {
        std::lock_guard locker(m_state);
        if (text == m_activitiesData)
            return;
    }
    Log(kApp, QStringLiteral("Set new activities settings: ") + QString::number(text.size()) + QStringLiteral(" chars"),
        false);
    {
        std::lock_guard locker(m_state);
        m_activitiesData = text;
        if (!Prefs)
            throw NilObjectException(QStringLiteral("The preferences are not loaded"));
        Prefs->Set(QStringLiteral("activities"), text);
        SaveSettings();
    }
    modDuzuzaririr::RefreshAllJobLists();
}

void Engine::SetPublishTargets(const QString &json)
{
    const QString text = KeepDestinationUuids(QString(json).remove(EndOfLine()));
    {
        std::lock_guard locker(m_state);
        if (text == m_publishTargetsData)
            return;
    }
    Log(kApp,
        QStringLiteral("Set new publish target settings: ") + QString::number(text.size()) + QStringLiteral(" chars"),
        false);
    std::lock_guard locker(m_state);
    m_publishTargetsData = text;
    if (!Prefs)
        throw NilObjectException(QStringLiteral("The preferences are not loaded"));
    Prefs->Set(QStringLiteral("publishTargets"), text);
    SaveSettings();
}

bool Engine::KeepSettingAside(const QString &key, const QString &text)
{
    std::lock_guard locker(m_state);
    if (!Prefs)
        throw NilObjectException(QStringLiteral("The preferences are not loaded"));
    const QString kept = QString(text).remove(EndOfLine());
    if (Prefs->Get(key, QString()) == kept)
        return false;
    Prefs->Set(key, kept);
    SaveSettings();
    return true;
}

// ---------------------------------------------------------------- load

bool Engine::MakeDataFolder(QString *blocking, QString *reason) const
{
    if (QFileInfo(m_dataFolder).isDir())
        return true;
    // It will hold pictures of the user's screens and their time entries:
    // for the user's eyes only.
    if (QDir().mkpath(m_dataFolder) && QFileInfo(m_dataFolder).isDir()) {
        QFile::setPermissions(m_dataFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return true;
    }
    QString inTheWay = QFileInfo(m_dataFolder).absoluteFilePath();
    while (!QFileInfo::exists(inTheWay) && QFileInfo(inTheWay).path() != inTheWay)
        inTheWay = QFileInfo(inTheWay).path();
    if (blocking)
        *blocking = inTheWay;
    if (reason)
        *reason = QFileInfo(inTheWay).isDir() ? inTheWay + QStringLiteral(" cannot be written")
                                              : inTheWay + QStringLiteral(" is not a folder");
    return false;
}

void Engine::LoadSettings()
{
    QString blocking;
    QString reason;
    if (!MakeDataFolder(&blocking, &reason)) {
        // Not a fault of the program, so the error report that follows is no
        // help on its own: the user is told which folder is in the way.
        CoreDialogs::Alert(QStringLiteral("The data folder ") + m_dataFolder + QStringLiteral(" cannot be created: ")
                           + reason
                           + QStringLiteral(".\n\nTarrowby Zizazoduvud keeps its settings, captures and time entries "
                                            "there and can neither capture nor save anything without it. Make ")
                           + blocking
                           + QStringLiteral(" a folder you can write to, or set XDG_DATA_HOME to one, and start the "
                                            "application again."));
        throw IOException(QStringLiteral("Cannot create the data folder ") + m_dataFolder);
    }
    PrefsFile = m_dataFolder + QStringLiteral("/tbDuzuzaririr.preferences");

    bool firstStart = false;
    const QFileInfo file(PrefsFile);
    if (file.exists()) {
        Prefs = std::make_shared<NamedStrings>();
        if (!Prefs->Read(file)) {
            if (GA)
                GA->AddEvent(QStringLiteral("Startup:Upgrade Prefs"), QStringLiteral("App"), QStringLiteral("1"),
                             QStringLiteral("Startup"));
            firstStart = true;
            // A file that exists but cannot be read still holds the user's
            // activities and destinations: keep it, aside, before anything is
            // saved in its place.
            const QString aside = PrefsFile + QStringLiteral(".unreadable-")
                + Clock::Instance().Now().SQLDateTime().replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(':'));
            if (QFile::rename(PrefsFile, aside)) {
                Log(kApp, QStringLiteral("The preferences file could not be read; it was kept as ") + aside, false);
            } else {
                m_prefsSavingEnabled = false;
                Log(kApp, QStringLiteral("The preferences file could not be read or moved aside; settings will not be saved"),
                    false);
                if (!m_prefsFailureTold) {
                    m_prefsFailureTold = true;
                    CoreDialogs::Alert(QStringLiteral("The preferences file ") + PrefsFile
                                       + QStringLiteral(" could not be read. It has been left as it is, and changes "
                                                        "to the settings will not be saved until the application is "
                                                        "started again."));
                }
            }
        }
    }
    if (!Prefs) {
        firstStart = true;
        Prefs = std::make_shared<NamedStrings>();
        Prefs->Set(QStringLiteral("interval"), qint64(60));
        Prefs->Set(QStringLiteral("lastScreenshotAt"), Clock::Instance().Now());
        Prefs->Set(QStringLiteral("cleanupDays"), qint64(45));
        Prefs->Set(QStringLiteral("quality"), qint64(70));
        Prefs->Set(QStringLiteral("weekStart"), qint64(1));
        Prefs->Set(QStringLiteral("lastActivityID"), qint64(100));
        Prefs->Set(QStringLiteral("EntryRoundTo"), qint64(15));
        Prefs->Set(QStringLiteral("checkForUpdates"), qint64(1));
        Prefs->Set(QStringLiteral("appAnalyticsEnabled"), qint64(1));
        SaveSettings();
    }
    if (firstStart && GA) {
        GA->AddEvent(QStringLiteral("Startup:First Start"), QStringLiteral("App"), QStringLiteral("1"),
                     QStringLiteral("Startup"));
        GA->AddEvent(QStringLiteral("Startup:MacOS"), QStringLiteral("App"), QString::number(SystemIdentity::Instance().OSVersionNumber()),
                     QStringLiteral("Startup"));
    }

    auto readInteger = [this](const QString &key, std::atomic<qint64> &property) {
        qint64 value = property.load();
        Prefs->Get(key, value);
        property = value;
    };
    {
        std::lock_guard locker(m_state);
        readInteger(QStringLiteral("interval"), Interval);
        // 0, a negative number or a text that is no number would make the
        // capture timer run at its 2 s floor; such a value gets the default
        // for this run (the file keeps what it holds).
        if (Interval.load() <= 0) {
            Interval = 60;
            Log(kApp,
                QStringLiteral("The stored interval \"") + Prefs->Get(QStringLiteral("interval"), QString())
                    + QStringLiteral("\" is not a number of seconds above 0; using 60 seconds"),
                false);
        }
        std::optional<Date> last = m_lastScreenshotAt;
        Prefs->Get(QStringLiteral("lastScreenshotAt"), last);
        if (!last || last->TotalSecondsInteger() == 0)
            last = Clock::Instance().Now();
        else
            m_lastScreenshotInFile = last->TotalSecondsInteger();
        m_lastScreenshotAt = last;
        readInteger(QStringLiteral("cleanupDays"), CleanupDays);
        readInteger(QStringLiteral("quality"), Quality);
        Prefs->Get(QStringLiteral("publishTargets"), m_publishTargetsData);
        Prefs->Get(QStringLiteral("activities"), m_activitiesData);
        readInteger(QStringLiteral("weekStart"), WeekStart);
        readInteger(QStringLiteral("lastActivityID"), LastActivityID);
        readInteger(QStringLiteral("entryRoundTo"), EntryRoundTo);
        if (EntryRoundTo.load() == 0)
            readInteger(QStringLiteral("timsheetRoundTo"), EntryRoundTo);
        readInteger(QStringLiteral("checkForUpdates"), CheckForUpdates);
        readInteger(QStringLiteral("appAnalyticsEnabled"), AppAnalyticsEnabled);
        if (AppAnalyticsEnabled.load() == 0)
            AppAnalyticsEnabled = 1;
    }
    // From here on the analytics setting is the user's, not the initial "on".
    SettingsLoaded = true;
    if (GA)
        GA->AddEvent(QStringLiteral("Startup"), QStringLiteral("App"), QStringLiteral("1"), QStringLiteral("Startup"));

    if (WeekStart.load() == 0)
        SetWeekStart(1);
    if (EntryRoundTo.load() == 0)
        SetEntryRoundTo(15);
    if (LastActivityID.load() == 0)
        SetLastActivityId(100);
    if (CheckForUpdates.load() == 0)
        SetCheckForUpdates(true);

    CheckLastActivityId();
}

void Engine::CheckLastActivityId()
{
    const QString activities = GetActivities();
    if (activities.isEmpty())
        return;
    // The counter is raised in memory while the activities are walked and
    // saved once at the end: one save per activity made a long list take
    // minutes at every start.
    const qint64 before = LastActivityID.load();
    qint64 counter = before;
    try {
        const JSONItemRef json = JSONItem::Parse(activities);
        for (int i = 0; i < json->Count(); ++i) {
            const qint64 id = json->ChildAt(i)->Value(QStringLiteral("id")).Int64Value();
            if (id > counter) {
                Log(kApp,
                    QStringLiteral("Warning: LastActivityID currently set to ") + QString::number(counter)
                        + QStringLiteral(" but found an activity with ID ") + QString::number(id)
                        + QStringLiteral(", value will be increased to this number"),
                    false);
                Log(kApp, QStringLiteral("Set new LastActivityId ") + QString::number(id), false);
                counter = id;
            }
        }
    } catch (const RuntimeException &) {
        Log(kApp,
            QStringLiteral("Error trying to validate LastActivityID -- the stored activities value doesn't appear to be valid JSON"),
            true);
    }
    // What the walk reached is kept, also when it ended early.
    if (counter > before) {
        std::lock_guard locker(m_state);
        LastActivityID = counter;
        if (!Prefs)
            throw NilObjectException(QStringLiteral("The preferences are not loaded"));
        Prefs->Set(QStringLiteral("lastActivityId"), counter);
        SaveSettings();
    }
}
