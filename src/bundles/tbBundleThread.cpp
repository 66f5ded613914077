#include "bundles/tbBundleThread.h"

#include "bundles/tbBundleEngine.h"
#include "platform/RuntimeException.h"

tbBundleThread::tbBundleThread(tbBundleRef bundle, const QString &hook, bool useCache, const QString &params,
                               tbHookRun bind)
    : Bundle(std::move(bundle)), Hook(hook), LastResult(params), UseCache(useCache), m_bind(std::move(bind))
{
    // The bundle's shared settings may be rebound to another destination
    // before this thread starts: the run keeps the ones it was asked with.
    if (!m_bind.Settings && Bundle)
        m_bind.Settings = Bundle->BoundSettings()->Clone();
    m_bind.CancelRequested = &m_cancelRequested;
}

tbBundleThread::~tbBundleThread()
{
    if (isRunning()) {
        Cancel();
        wait();
    }
}

void tbBundleThread::Cancel()
{
    // Kept for a run that has not yet started: the bundle only hears of
    // cancels while it runs.
    m_cancelRequested.store(true);
    if (Bundle)
        Bundle->Cancel();
}

void tbBundleThread::SetComplete(const QString &result)
{
    {
        QMutexLocker lock(&m_lock);
        m_result = result;
        m_outcome.Result = result;
        m_outcome.Status = tbHookStatus::Cached;
    }
    m_complete.store(true, std::memory_order_release);
}

QString tbBundleThread::Result() const
{
    QMutexLocker lock(&m_lock);
    return m_result;
}

tbHookOutcome tbBundleThread::Outcome() const
{
    QMutexLocker lock(&m_lock);
    return m_outcome;
}

void tbBundleThread::run()
{
    m_complete.store(false, std::memory_order_release);
    tbHookOutcome outcome;
    try {
        if (!Bundle)
            throw NilObjectException(QStringLiteral("No bundle to run ") + Hook + QStringLiteral(" on"));
        outcome = Bundle->Run(Hook, UseCache, LastResult, m_bind);
    } catch (const std::exception &error) {
        // Nothing may leave a thread; the creator must still see the end.
        const auto *runtime = dynamic_cast<const RuntimeException *>(&error);
        tbBundleEngine::Log(QStringLiteral("Bundle thread for hook ") + Hook + QStringLiteral(" failed: ")
                            + (runtime ? runtime->Message() : QString::fromUtf8(error.what())));
        outcome = tbHookOutcome();
        outcome.Status = tbHookStatus::Skipped;
        outcome.ScriptError = true;
    }
    {
        QMutexLocker lock(&m_lock);
        m_result = outcome.Result;
        m_outcome = outcome;
    }
    m_complete.store(true, std::memory_order_release);
}
