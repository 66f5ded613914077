#include "services/BugReporter.h"

#include "core/app/BuildSettings.h"
#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/Backtrace.h"
#include "platform/CrashHandler.h"
#include "platform/EscapedException.h"
#include "platform/MainThread.h"
#include "platform/MessageDialog.h"
#include "platform/ScopeGuard.h"
#include "platform/SystemLog.h"
#include "services/BugReporterWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Class-level state: one copy per process, kept between reports.
std::mutex g_lock;
QString g_companyName;
bool g_companyNameReadOnly = false;
QString g_emailAddress;
bool g_emailAddressReadonly = false;
QString g_customData;
// A reserve released when a report starts, so a report caused by running
// out of memory has some to work with.
std::unique_ptr<char[]> g_reserve;
// The one pending report of an exception raised off the main thread.
std::unique_ptr<EscapedException> g_delayed;
std::atomic<int> g_openReports{0};
BugReporter::Responder g_responder;
std::function<void(int)> g_exit;

void releaseReserve()
{
    std::lock_guard lock(g_lock);
    g_reserve.reset();
}

UnhandledError describe(const RuntimeException &error)
{
    UnhandledError out;
    out.className = error.ClassName();
    out.message = error.Message();
    out.errorNumber = error.ErrorNumber();
    out.stack = error.StackFrames();
    if (const auto *escaped = dynamic_cast<const EscapedException *>(&error))
        out.native = escaped->IsNative();
    return out;
}

void logLine(const QString &message)
{
    if (Engine *engine = App().Engine.get())
        engine->Log(QStringLiteral("APP"), message, false);
}

bool isCrashFileName(const QString &name)
{
    const QString prefix = QStringLiteral("tbDuzuzaririr");
    return name.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0
        && name.endsWith(QLatin1String(CrashHandler::kFileSuffix), Qt::CaseInsensitive);
}

// The crash files of the folder, oldest (smallest name) first.
QStringList crashFiles(const QString &folder)
{
    QStringList names;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (isCrashFileName(name))
            names << name;
    }
    names.sort();
    return names;
}

}  // namespace

// ---------------------------------------------------------------- state

void BugReporter::SetCompanyName(const QString &name, bool readOnly)
{
    std::lock_guard lock(g_lock);
    g_companyName = name;
    g_companyNameReadOnly = readOnly;
}

void BugReporter::SetEmailAddress(const QString &address, bool readOnly)
{
    std::lock_guard lock(g_lock);
    g_emailAddress = address;
    g_emailAddressReadonly = readOnly;
}

void BugReporter::SetCustomData(const QString &data)
{
    std::lock_guard lock(g_lock);
    g_customData = data;
}

QString BugReporter::CompanyName()
{
    std::lock_guard lock(g_lock);
    return g_companyName;
}

bool BugReporter::CompanyNameReadOnly()
{
    std::lock_guard lock(g_lock);
    return g_companyNameReadOnly;
}

QString BugReporter::EmailAddress()
{
    std::lock_guard lock(g_lock);
    return g_emailAddress;
}

bool BugReporter::EmailAddressReadonly()
{
    std::lock_guard lock(g_lock);
    return g_emailAddressReadonly;
}

QString BugReporter::CustomData()
{
    std::lock_guard lock(g_lock);
    return g_customData;
}

bool BugReporter::ReportOpen()
{
    return g_openReports.load() > 0;
}

void BugReporter::SetResponder(Responder responder)
{
    g_responder = std::move(responder);
}

void BugReporter::SetExitFunction(std::function<void(int)> exit)
{
    g_exit = std::move(exit);
}

void BugReporter::Exit(int code)
{
    if (g_exit) {
        g_exit(code);
        return;
    }
    SystemLog::Write(QStringLiteral("Ending after an error, exit code %1").arg(code));
    ::_exit(code);
}

void BugReporter::RunModal(BugReporterWindow &window)
{
    g_openReports.fetch_add(1);
    ScopeGuard closed([] { g_openReports.fetch_sub(1); });
    if (g_responder) {
        Responder responder = g_responder;
        QPointer<BugReporterWindow> guarded(&window);
        QTimer::singleShot(0, &window, [responder, guarded] {
            if (guarded)
                responder(*guarded);
        });
    }
    window.exec();
}

QString BugReporter::CrashFolder()
{
    const Engine *engine = App().Engine.get();
    const QString data = engine ? engine->DataFolder() : Engine::DefaultDataFolder();
    return data + QStringLiteral("/Crashes");
}

// ---------------------------------------------------------------- entry points

void BugReporter::init()
{
    {
        std::lock_guard lock(g_lock);
        // Not zero-filled: what a reserve secures here is address space and
        // commit charge (the limits an allocation fails on), which an untouched
        // block holds as well; filling it would keep 1 MB resident all day.
        g_reserve = std::make_unique_for_overwrite<char[]>(0x100000);
    }
    // The folder is made by the handler when it needs it: making it here,
    // before the settings are loaded, would create the data folder without
    // the owner-only permissions start-up gives it.
    const QString folder = CrashFolder();
    CrashHandler::Install(folder, BuildSettings::ShortVersion() + QStringLiteral(" (build ")
                                      + QString::number(BuildSettings::NonReleaseVersion()) + QLatin1Char(')'));
    // A few crash files are kept; the oldest go.
    const QStringList names = crashFiles(folder);
    for (qsizetype i = 0; i + kCrashFilesKept < names.size(); ++i)
        QFile::remove(folder + QLatin1Char('/') + names.at(i));
}

bool BugReporter::UnhandledException(const RuntimeException &error)
{
    releaseReserve();
    if (!MainThread::IsMainThread()) {
        // Nothing is shown on this thread: the report waits for the main
        // thread's event loop, and this thread goes on at once.
        {
            std::lock_guard lock(g_lock);
            g_delayed = std::make_unique<EscapedException>(describe(error));
        }
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { TakeDeferred(); }, Qt::QueuedConnection);
        else
            SystemLog::Write(error.ClassName() + QStringLiteral(": ") + error.Message());
        return true;
    }
    ReportOnMainThread(error);
    return true;
}

void BugReporter::TakeDeferred()
{
    std::unique_ptr<EscapedException> error;
    {
        std::lock_guard lock(g_lock);
        error = std::move(g_delayed);
    }
    // A later deferral replaced an earlier one before it was taken: one
    // report, for the later exception.
    if (error)
        ReportOnMainThread(*error);
}

void BugReporter::ReportOnMainThread(const RuntimeException &error)
{
    const UnhandledError described = describe(error);
    if (ReportOpen()) {
        // A failure of the reporter itself: a second reporter on top of the
        // first would only fail the same way.
        const QString text = QStringLiteral("Error inside the bug reporter: ") + described.className
            + QStringLiteral(": ") + described.message;
        SystemLog::Write(text);
        logLine(text);
        return;
    }
    if (described.native) {
        ShowExceptionReporter(QStringLiteral("C++ exception"), Backtrace::Symbolize(described.stack), &error);
        Exit(1);
        return;
    }
    const QString name = error.ClassName();
    SystemLog::Write(name);
    SystemLog::Write(error.Message());
    {
        BugReporterWindow window;
        window.ReasonText = name;
        window.SetClassificationBugReport();
        window.Reason()->setText(kReasonException() + QLatin1Char(' ') + name);
        window.SetDetails(&error, QString());
        window.CheckSending();
        RunModal(window);
    }
    MessageDialog dialog;
    dialog.Icon = MessageDialog::IconType::Caution;
    dialog.ActionButton = {kquitLabel(), true};
    dialog.CancelButton = {kCancel(), false};
    dialog.AlternateActionButton = {kContinueLabel(), true};
    dialog.Message = kContinueQuestion();
    dialog.Explanation = kContinueExplanation();
    if (dialog.ShowModal() == MessageDialog::Result::Action)
        Exit(1);
}

void BugReporter::ShowExceptionReporter(const QString &reason, const QStringList &backtrace,
                                        const RuntimeException *exception)
{
    BugReporterWindow window;
    releaseReserve();
    std::unique_ptr<RuntimeException> dummy;
    if (backtrace.isEmpty() && !exception) {
        // Made, not thrown: it keeps the stack of the place it was made.
        dummy = std::make_unique<RuntimeException>(QStringLiteral("Dummy Exception to get stack trace."));
        exception = dummy.get();
    }
    window.BackTraceLines = backtrace;
    window.SetClassificationBugReport();
    window.ReasonText = reason;
    window.Reason()->setText(kReasonException() + reason);
    window.SetDetails(exception, QString());
    window.CheckSending();
    RunModal(window);
}

void BugReporter::showBugReport()
{
    BugReporterWindow window;
    window.SetDetails(nullptr, QString());
    window.Reason()->setText(kReasonBugReport());
    window.SetClassificationBugReport();
    window.CheckSending();
    RunModal(window);
}

void BugReporter::showFeatureRequest()
{
    BugReporterWindow window;
    window.ReasonText = QStringLiteral("Feature Request");
    window.StaticText4()->setText(kFeatureRequest());
    window.Reason()->setText(kReasonFeature());
    window.SetDetails(nullptr, QString());
    window.SetClassificationFeatureRequest();
    window.DisableSteps();
    window.CheckSending();
    RunModal(window);
}

void BugReporter::CheckForCrashes()
{
    const QString folder = CrashFolder();
    const QStringList names = crashFiles(folder);
    if (names.isEmpty())
        return;
    BugReporterWindow window;
    window.SetClassificationBugReport();
    window.Reason()->setText(kReasonCrash());
    window.SetDetails(nullptr, folder + QLatin1Char('/') + names.last());
    window.CheckSending();
    RunModal(window);
}
