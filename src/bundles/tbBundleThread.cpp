#include "bundles/tbBundleThread.h"

#include "bundles/tbBundleEngine.h"
#include "platform/CrashHandler.h"
#include "platform/MainThread.h"
#include "platform/RuntimeException.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Every bundle thread that exists, so the quit can reach the runs still
// under way. A thread is taken out before its destructor waits for it.
QMutex s_threadsLock;
std::vector<tbBundleThread *> s_threads;

const QString kPublish = QStringLiteral("entry:publish");

// Lets the main thread's events run for a moment (a worker waiting for a
// dialog or a shown log line is answered or refused there); elsewhere just
// a short pause.
void ServeBriefly(int milliseconds)
{
    if (MainThread::IsMainThread()) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
    }
}

QString RunName(const QString &bundle, const QString &hook)
{
    return QStringLiteral("bundle '") + bundle + QStringLiteral("' for hook ") + hook;
}

}  // namespace

tbBundleThread::tbBundleThread(tbBundleRef bundle, const QString &hook, bool useCache, const QString &params,
                               tbHookRun bind)
    : Bundle(std::move(bundle)), Hook(hook), LastResult(params), UseCache(useCache), m_bind(std::move(bind))
{
    // The bundle may be bound to another destination before this thread
    // starts: the run keeps the settings it was asked with.
    if (!m_bind.Settings && Bundle)
        m_bind.Settings = Bundle->BoundSettings()->Clone();
    m_bind.CancelRequested = &m_cancelRequested;
    m_bind.RunId = &m_runId;
    QMutexLocker lock(&s_threadsLock);
    s_threads.push_back(this);
}

tbBundleThread::~tbBundleThread()
{
    {
        QMutexLocker lock(&s_threadsLock);
        s_threads.erase(std::remove(s_threads.begin(), s_threads.end(), this), s_threads.end());
    }
    if (isRunning()) {
        Cancel();
        WaitServed();
    }
    // Joined: what the run wrote is ours before the members go.
    (void)m_complete.load(std::memory_order_acquire);
}

void tbBundleThread::Cancel()
{
    if (m_complete.load(std::memory_order_acquire))
        return;
    // Set first, then look for the run: the run stores its identifier before
    // it reads this flag, so one of the two always sees the other.
    m_cancelRequested.store(true);
    const quint64 runId = m_runId.load();
    if (runId != 0 && Bundle)
        Bundle->Cancel(runId);
    // A request to the main thread made before the run was admitted watches
    // this thread's own flag.
    MainThread::WakeWaiting();
}

bool tbBundleThread::WaitServed(QDeadlineTimer deadline)
{
    if (!MainThread::IsMainThread())
        return wait(deadline);
    while (!wait(QDeadlineTimer(10))) {
        if (deadline.hasExpired())
            return false;
        ServeBriefly(10);
    }
    return true;
}

bool tbBundleThread::wait(QDeadlineTimer deadline)
{
    if (!QThread::wait(deadline))
        return false;
    (void)m_complete.load(std::memory_order_acquire);
    return true;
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

QString tbBundleThread::CachedResult() const
{
    return Bundle ? Bundle->GetHookCache(Hook, UseCache, LastResult, m_bind.Settings) : QString();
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
    const CrashHandler::ThreadStack crashStack;
    m_complete.store(false, std::memory_order_release);
    // Until the bundle admits the run (a refusal shows its message from
    // here), this thread's own cancel ends what it asks of the main thread.
    const MainThread::CancelScope cancelScope(&m_cancelRequested);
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
        outcome.Failed = true;
    }
    {
        QMutexLocker lock(&m_lock);
        m_result = outcome.Result;
        m_outcome = outcome;
    }
    m_end->cancelled.store(outcome.Cancelled);
    m_end->ended.store(true);
    m_complete.store(true, std::memory_order_release);
}

bool tbBundleThread::AnyRunning()
{
    QMutexLocker lock(&s_threadsLock);
    return std::any_of(s_threads.begin(), s_threads.end(), [](tbBundleThread *t) { return t->isRunning(); });
}

bool tbBundleThread::StopAll(QDeadlineTimer deadline, const std::function<void()> &cancelOthers)
{
    struct Cut {
        std::shared_ptr<EndState> end;
        QString name;
        bool publish;
    };
    std::vector<Cut> cut;
    {
        QMutexLocker lock(&s_threadsLock);
        for (tbBundleThread *thread : s_threads) {
            if (!thread->isRunning() || thread->m_end->ended.load())
                continue;
            thread->m_end->stoppedAtQuit.store(true);
            thread->Cancel();
            cut.push_back({thread->m_end, RunName(thread->Bundle ? thread->Bundle->Name() : QString(), thread->Hook),
                           thread->Hook == kPublish});
        }
    }
    if (cancelOthers)
        cancelOthers();
    while (AnyRunning() && !deadline.hasExpired())
        ServeBriefly(10);
    // What the runs' creators are told at their end is handled now, before
    // the event loop is gone.
    if (MainThread::IsMainThread())
        QCoreApplication::sendPostedEvents();

    bool allEnded = true;
    for (const Cut &c : cut) {
        if (!c.end->ended.load()) {
            allEnded = false;
            tbBundleEngine::Log(QStringLiteral("Quit: the run of ") + c.name
                                + QStringLiteral(" was still under way and ends with the application."));
        } else if (c.end->cancelled.load()) {
            tbBundleEngine::Log(QStringLiteral("Quit: cut off the run of ") + c.name + QStringLiteral("."));
        } else {
            continue;  // it ended on its own as the quit came, and was reported so
        }
        if (c.publish)
            tbBundleEngine::Log(QStringLiteral("Publishing aborted by user or script."));
    }
    return allEnded;
}
