#include "core/engine/Engine.h"

#include "core/app/BuildSettings.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/data/HeldEditsJournal.h"
#include "core/data/TimeEntries.h"
#include "core/data/Zizazoduvud.h"
#include "core/data/modDuzuzaririr.h"
#include "core/engine/EngineTimer.h"
#include "core/helpers/BAHelper.h"
#include "core/helpers/NamedStrings.h"
#include "core/helpers/modVisualBasic.h"
#include "core/menus/EasyStatusItem.h"
#include "core/menus/tbMenuItem.h"
#include "core/services/AnalyticsService.h"
#include "core/services/BugReporterService.h"
#include "core/services/BundleManagerService.h"
#include "core/services/CoreServices.h"
#include "core/services/UpdaterService.h"
#include "core/windows/CoreDialogs.h"
#include "core/windows/tbAbout.h"
#include "core/windows/tbLog.h"
#include "core/windows/tbStatusWindow.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SystemLog.h"

#include <QAction>
#include <QCoreApplication>
#include <QTimer>
#include <QDir>
#include <QCursor>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QUrl>

Engine::Engine(const QString &dataFolder)
    : SystemTrayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
    , m_dataFolder(dataFolder.isEmpty() ? DefaultDataFolder() : dataFolder)
{
    CoreServices &services = CoreServices::Instance();
    if (services.MakeAnalytics)
        GA = services.MakeAnalytics(*this);
    if (GA)
        GA->Run();
    // Diagnostic messages that are shown bring up this log window.
    BAHelper::SetShowLogWindow([](BAHelper::Cause cause) {
        tbLog::Instance().ShowAndScrollToBottom(cause == BAHelper::Cause::Unexpected);
    });
}

Engine::~Engine()
{
    // The windows and the tray item go before the state they read.
    TrayLook.reset();
    StatusWindow.reset();
    StatusItem.reset();
    // Whichever way the run ends in order, a capture time that waits for the
    // file is written.
    SavePendingSettings();
    if (GA)
        GA->Quit();
    WaitForThreads(2000);
}

QString Engine::DefaultDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/tbDuzuzaririr");
}

QString Engine::ScreenshotFolder() const
{
    return m_dataFolder + QStringLiteral("/Zizazoduvud");
}

// ---------------------------------------------------------------- start-up

void Engine::Init()
{
    WriteLogBanner();
    InstallCrashHandling();
    InitForeground();
    // The scratch picture text is measured on.
    modVisualBasic::SetTempPic(QImage(1024, 1024, QImage::Format_ARGB32));
    CreateMenu();
    CreateStatusItem();
    LoadSettings();
    StartTimers();
    OpenTimeDatabase();
    CreateStores();
    StartUpdater();
    LoadBundles();
}

void Engine::WriteLogBanner()
{
    const QString app = QStringLiteral("APP");
    Log(app, QStringLiteral("== Tarrowby Zizazoduvud =="), false);
    Log(app, QStringLiteral("== by Tarrowby Software =="), false);
    Log(app, QStringLiteral("Version: ") + BuildSettings::ShortVersion() + QStringLiteral("        (build ")
                 + QString::number(BuildSettings::NonReleaseVersion()) + QStringLiteral(")"),
        false);
    Log(app, QStringLiteral("Visit ") + BuildSettings::SupportWebAddress()
                 + QStringLiteral(" for support and for more great software!\n"),
        false);
    Log(app, QString(), false);
    // Every prepared statement is logged from here on, for the life of the process.
    modDuzuzaririr::LogStatementsTBS = true;
}

void Engine::InstallCrashHandling()
{
    if (auto reporter = CoreServices::Instance().BugReporter)
        reporter->init();
}

void Engine::InitForeground()
{
    {
        std::lock_guard locker(m_state);
        ForegroundFlags = std::make_shared<NamedStrings>();
    }
    MakeForeground(false, QStringLiteral("App"));
}

void Engine::StartTimers()
{
    CoreServices &services = CoreServices::Instance();
    if (services.MakeServiceTimer)
        ServiceTimer = services.MakeServiceTimer();
    if (ServiceTimer) {
        ServiceTimer->SetMode(EngineTimer::ModeMultiple);
        ServiceTimer->SetPeriod(5000);
        ServiceTimer->SetEnabled(true);
    }
    if (services.MakeCleanupTimer)
        CleanupTimer = services.MakeCleanupTimer();
    if (CleanupTimer) {
        CleanupTimer->SetMode(EngineTimer::ModeMultiple);
        CleanupTimer->SetPeriod(14400000);
        CleanupTimer->SetEnabled(true);
    }
}

void Engine::CreateStores()
{
    Zizazoduvud = std::make_unique<modDuzuzaririr::Zizazoduvud>(ScreenshotFolder());
    TimeEntries = std::make_unique<modDuzuzaririr::TimeEntries>(TimeDB);
    HeldEdits = std::make_unique<modDuzuzaririr::HeldEditsJournal>(m_dataFolder);
    HeldEdits->Load();
    // A locked file writes them once it opens (RetryLockedTimeDatabase).
    if (HeldEdits->HasRecovered() && TimeDatabaseUsable())
        HeldEdits->WriteRecovered(*this, true);
    // The quit's last chance; a session that ends has shortened the waits.
    if (!m_eventContext)
        m_eventContext = std::make_unique<QObject>();
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_eventContext.get(), [this] {
            if (HeldEdits)
                HeldEdits->WriteRecovered(*this, false);
        });
}

void Engine::StartUpdater()
{
    Log(QStringLiteral("APP"),
        QStringLiteral("Service timer interval is ") + QString::number(Interval.load()) + QStringLiteral(" seconds"),
        false);
    auto updater = CoreServices::Instance().Updater;
    if (!updater)
        return;
    updater->SetAutomaticallyCheckForUpdates(GetCheckForUpdates());
    if (updater->AutomaticallyCheckForUpdates())
        Log(QStringLiteral("APP"), QStringLiteral("Auto update check enabled"), false);
    else
        Log(QStringLiteral("APP"), QStringLiteral("Auto update check disabled"), false);
    updater->Init(BuildSettings::UpdateFeedAddress(), QString());
}

void Engine::LoadBundles()
{
    CoreServices &services = CoreServices::Instance();
    if (services.MakeBundleManager)
        BundleManager =
            services.MakeBundleManager(QCoreApplication::applicationFilePath(), m_dataFolder, DestinationBundles());
    if (!BundleManager)
        return;
    // Once the event loop runs, and on bundle threads: a start-up hook that
    // waits on a silent peer must not hold up the first capture, the tray or
    // the windows.
    if (!m_eventContext)
        m_eventContext = std::make_unique<QObject>();
    QTimer::singleShot(0, m_eventContext.get(), [this] {
        if (BundleManager)
            BundleManager->RunHookInBackground(QStringLiteral("app:startup"));
    });
}

bool Engine::WaitForThreads(int milliseconds)
{
    return !GA || GA->Wait(milliseconds);
}

// ---------------------------------------------------------------- log

void Engine::Log(const QString &stream, const QString &message, bool show)
{
    const QString prefix = QStringLiteral("[") + Clock::Instance().Now().SQLDateTime() + QStringLiteral("] ");
    const QString line = prefix + message;
    SystemLog::Write(line);
    {
        // Both lines of one call go in together; nothing else is done under the lock.
        QMutexLocker locker(&m_logLock);
        if (stream.toUpper() != QStringLiteral("APP"))
            AppendLogLine(prefix + QStringLiteral("ERROR: Bad Log Stream ") + stream);
        AppendLogLine(line);
    }
    if (show)
        ShowOnMainThread(message);
}

void Engine::LogAndTell(const QString &stream, const QString &message)
{
    Log(stream, message, false);
    ShowOnMainThread(message, false);
}

void Engine::ShowOnMainThread(const QString &message, bool notice)
{
    // A worker never touches a window: the showing is handed to the main thread,
    // and the worker waits for the user's answer as the framework's did.
    CoreDialogs::RunOnMainThread([message, notice] {
        tbLog::Instance().ShowAndScrollToBottom(notice);
        CoreDialogs::Alert(message);
    });
}

void Engine::AppendLogLine(const QString &line)
{
    // One line never takes more than a quarter of the ring.
    constexpr qsizetype longest = kMaxLogCharacters / 4;
    if (line.size() > longest)
        m_appLog.append(line.left(longest) + QStringLiteral(" [cut: %1 characters]").arg(line.size()));
    else
        m_appLog.append(line);
    m_appLogCharacters += m_appLog.last().size();
    while (m_appLog.size() > kMaxLogLines || (m_appLogCharacters > kMaxLogCharacters && m_appLog.size() > 1)) {
        m_appLogCharacters -= m_appLog.first().size();
        m_appLog.removeFirst();
        ++m_appLogDropped;
    }
}

QStringList Engine::AppLog() const
{
    // A list of its own, never the ring's buffer shared: a logging thread
    // appends to and trims the ring in place once the caller's copy is gone,
    // and the list's own count of sharers is read without ordering.
    QMutexLocker locker(&m_logLock);
    QStringList copy;
    copy.reserve(m_appLog.size());
    for (const QString &line : m_appLog)
        copy.append(line);
    return copy;
}

qsizetype Engine::AppLogCount() const
{
    QMutexLocker locker(&m_logLock);
    return m_appLog.size();
}

bool Engine::HasErrors()
{
    QMutexLocker locker(&m_logLock);
    const qsizetype last = m_appLog.size() - 1;
    const qsizetype stop = std::max<qsizetype>(0, last - 10);
    for (qsizetype i = last; i >= stop && i >= 0; --i) {
        // Counted from the first line ever logged, so the ring's turning does
        // not move the line reported last.
        const qsizetype line = m_appLogDropped + i;
        if (line != m_hasErrorsLast && m_appLog.at(i).contains(QStringLiteral("ScriptError"), Qt::CaseInsensitive)) {
            m_hasErrorsLast = line;
            return true;
        }
    }
    return false;
}

QString Engine::getMyAppName() const
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (name.endsWith(QStringLiteral(".debug"), Qt::CaseInsensitive))
        name.chop(6);
    return name;
}

// ---------------------------------------------------------------- windows

void Engine::MakeForeground(bool foreground, const QString &name)
{
    // There is no process-type switch on Linux: the flags are kept, and the
    // application is brought to the front; the switch itself always succeeds.
    // Bundle threads ask WindowIsOpen while windows open and close.
    std::lock_guard locker(m_state);
    if (!ForegroundFlags)
        ForegroundFlags = std::make_shared<NamedStrings>();
    if (foreground) {
        ForegroundFlags->Set(name, QStringLiteral("1"));
        return;
    }
    ForegroundFlags->Set(name, QStringLiteral("0"));
}

qint64 Engine::CountForegroundWindows() const
{
    std::lock_guard locker(m_state);
    if (!ForegroundFlags)
        return 0;
    const DictionaryRef items = ForegroundFlags->Items();
    qint64 count = 0;
    for (int i = 0; i < items->Count(); ++i)
        if (items->ValueAt(i).StringValue() == QStringLiteral("1"))
            ++count;
    return count;
}

bool Engine::WindowIsOpen(const QString &name) const
{
    std::lock_guard locker(m_state);
    if (!ForegroundFlags)
        return false;
    return ForegroundFlags->Get(name, QString()) == QStringLiteral("1");
}

// ---------------------------------------------------------------- status menu

void Engine::CreateMenu()
{
    struct GenericMenuItem {
        const char *Label;
        qint64 Tag;
    };
    // "&" marks the letter that chooses the row in the open menu and presses
    // its button (with Alt) in the status window; the log names the row
    // without it.
    static const GenericMenuItem table[] = {
        {"Show &Screenshot Browser", 103}, {"Show &Entry Browser", 111}, {"&Reports", 113},
        {"Show &Log", 104}, {"&Preferences...", 102}, {"-", 0}, {"&About...", 110},
        {"&Visit Website...", 105}, {"&Check for updates...", 109}, {"Report &Bug...", 106},
        {"Request &Feature...", 107}, {"-", 0}, {"&Quit", 101}};
    Menu = std::make_unique<QMenu>();
    Menu->setTitle(QString());
    for (const GenericMenuItem &entry : table) {
        const QString label = QString::fromUtf8(entry.Label);
        if (label == QStringLiteral("-")) {
            Items.append(Menu->addSeparator());
            continue;
        }
        auto *item = new tbMenuItem(label, entry.Tag, Menu.get());
        Menu->addAction(item);
        Items.append(item);
    }
}

void Engine::CreateStatusItem()
{
    // The old item leaves the tray before the new one comes, so there is never two.
    if (StatusItem)
        StatusItem->Close();
    StatusItem.reset();
    if (!SystemTrayAvailable()) {
        // A desktop without a tray (or Xvfb): the menu's commands go into a small
        // window of their own instead, made once.
        if (!StatusWindow) {
            Log(QStringLiteral("APP"), QStringLiteral("No system tray available: showing the status window"), false);
            StatusWindow = std::make_unique<tbStatusWindow>(Items);
            StatusWindow->show();
            TrayLooksLeft = kTrayLooks;
            if (!TrayLook) {
                TrayLook = std::make_unique<QTimer>();
                TrayLook->setInterval(kTrayLookMs);
                QObject::connect(TrayLook.get(), &QTimer::timeout, [this] { LookForTray(); });
            }
            TrayLook->start();
        }
        return;
    }
    StatusItem = std::make_unique<EasyStatusItem>(EasyStatusItem::MakeIcon(), Menu.get(), true);
}

void Engine::LookForTray()
{
    const bool lastLook = --TrayLooksLeft <= 0;
    if (TrayLook && (!StatusWindow || lastLook))
        TrayLook->stop();
    if (!StatusWindow || !SystemTrayAvailable())
        return;
    if (TrayLook)
        TrayLook->stop();
    Log(QStringLiteral("APP"), QStringLiteral("A system tray is available now: the status window gives way to it"),
        false);
    StatusWindow.reset();
    CreateStatusItem();
}

void Engine::ShowStatus()
{
    Log(QStringLiteral("APP"), QStringLiteral("Another start asked for the status menu"), false);
    if (StatusWindow) {
        StatusWindow->showNormal();
        StatusWindow->raise();
        StatusWindow->activateWindow();
        return;
    }
    if (Menu)
        Menu->popup(QCursor::pos());
}

void Engine::DoMenuItem(qint64 tag)
{
    WindowAccessors &windows = CoreServices::Instance().Windows;
    switch (tag) {
    case 101:
        App().Quit(0);
        break;
    case 102:
        if (windows.ShowPreferences)
            windows.ShowPreferences(WindowAccessors::PreferencesKeepTab);
        break;
    case 103:
        if (windows.ShowBrowser)
            windows.ShowBrowser();
        break;
    case 104: {
        tbLog &log = tbLog::Instance();
        log.show();
        log.raise();
        log.activateWindow();
        break;
    }
    case 105:
        DesktopServices::OpenWebAddress(QUrl(BuildSettings::ProductWebSite()));
        break;
    case 106:
        if (auto reporter = CoreServices::Instance().BugReporter)
            reporter->showBugReport();
        break;
    case 107:
        if (auto reporter = CoreServices::Instance().BugReporter)
            reporter->showFeatureRequest();
        break;
    case 109:
        if (auto updater = CoreServices::Instance().Updater)
            updater->CheckForUpdates();
        break;
    case 110: {
        tbAbout &about = tbAbout::Instance();
        about.show();
        about.raise();
        about.activateWindow();
        break;
    }
    case 111:
        if (windows.ShowEntryBrowser)
            windows.ShowEntryBrowser();
        break;
    case 113:
        if (windows.NewReportsWindow)
            windows.NewReportsWindow();
        break;
    default:
        break;
    }
}
