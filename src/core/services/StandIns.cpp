#include "core/services/StandIns.h"

#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"

namespace {
void LogLine(const QString &message)
{
    // Without an engine there is no application log, and the message is dropped.
    if (Engine *engine = App().Engine.get())
        engine->Log(QStringLiteral("APP"), message, false);
}
}  // namespace

void AnalyticsStandIn::AddEvent(const QString &action, const QString &category, const QString &value,
                                const QString &label)
{
    QMutexLocker locker(&m_lock);
    // Empty fields are kept, so action "open", category "menu", an empty value and label "x" give
    // "event open menu  x" with two spaces.
    m_hits.append(QStringList{QStringLiteral("event"), action, category, value, label}.join(QLatin1Char(' ')));
}

void AnalyticsStandIn::AddPageView(const QString &page)
{
    QMutexLocker locker(&m_lock);
    m_hits.append(QStringLiteral("pageview ") + page);
}

void AnalyticsStandIn::AddTiming(const QString &category, const QString &variable, qint64 seconds,
                                 const QString &label)
{
    QMutexLocker locker(&m_lock);
    m_hits.append(QStringList{QStringLiteral("timing"), category, variable, QString::number(seconds), label}
                      .join(QLatin1Char(' ')));
}

void AnalyticsStandIn::Quit()
{
    // The flag and the list change under one lock, so no other thread can see the flag set while
    // the old hits are still listed.
    QMutexLocker locker(&m_lock);
    m_quit = true;
    m_hits.clear();
}

QStringList AnalyticsStandIn::Hits() const
{
    QMutexLocker locker(&m_lock);
    // The caller gets its own copy, taken under the lock; later hits do not appear in it.
    return m_hits;
}

bool AnalyticsStandIn::QuitCalled() const
{
    QMutexLocker locker(&m_lock);
    return m_quit;
}

void UpdaterStandIn::Init(const QString &feedAddress, const QString &)
{
    m_feed = feedAddress;
}

void UpdaterStandIn::CheckForUpdates()
{
    LogLine(QStringLiteral("[Updater] Internal error, updater is not a reference to a valid instance of SUUpdaterTBS"));
}

bool BugReporterStandIn::UnhandledException(const RuntimeException &error)
{
    const QString text = error.ClassName() + QStringLiteral(": ") + error.Message();
    // This comes first because it does not depend on the engine: the exception is recorded even
    // when LogLine has nowhere to write.
    SystemLog::Write(text);
    LogLine(QStringLiteral("Unhandled exception: ") + text);
    return true;
}

void BugReporterStandIn::showBugReport()
{
    LogLine(QStringLiteral("Bug reports are not available in this build"));
}

void BugReporterStandIn::showFeatureRequest()
{
    LogLine(QStringLiteral("Feature requests are not available in this build"));
}

QString BundleManagerStandIn::RunHook(const QString &hookName, bool)
{
    // Names are kept in call order, repeats included. Background runs land here too, since the
    // inherited RunHookInBackground calls RunHook.
    m_hooks.append(hookName);
    return QString();
}

std::shared_ptr<tbBundleBase> BundleManagerStandIn::BundleNamed(const QString &)
{
    // Callers must be ready for null, whatever name they ask for.
    return nullptr;
}
