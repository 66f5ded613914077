#include "reports/engine/QMR_Thread.h"

#include "platform/MainThread.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "platform/UnhandledException.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct QMR_Thread::RunState {
    quint64 id = 0;
    std::atomic<bool> stop { false };
    // Under the core's lock.
    bool killed = false;
    bool finishedDelivered = false;
    bool ended = false;
    std::vector<std::function<void()>> killActions;
    // Main thread only.
    std::unique_ptr<QThread> worker;
};

// What the workers share with the main thread. Posted dispatch calls hold it,
// so a call arriving after the object is gone finds `owner` empty (both are
// read and cleared on the main thread only).
struct QMR_Thread::Core {
    mutable std::mutex lock;
    struct Event {
        quint64 run;
        QString name;
    };
    struct Update {
        quint64 run;
        DictionaryRef update;
    };
    std::deque<Event> events;
    std::deque<Update> updates;
    bool armed = false;
    quint64 nextRun = 1;
    std::shared_ptr<RunState> current;
    std::vector<std::shared_ptr<RunState>> runs; // not yet joined
    QMR_Thread *owner = nullptr;

    // Under `lock`: the dispatch call is posted once until it runs.
    void Arm(const std::shared_ptr<Core> &self)
    {
        if (armed)
            return;
        armed = true;
        MainThread::Post([self] {
            if (self->owner)
                self->owner->DispatchEvents();
        });
    }

    std::shared_ptr<RunState> Find(quint64 id) const
    {
        for (const auto &run : runs)
            if (run->id == id)
                return run;
        return nullptr;
    }
};

namespace {
// The run the calling worker works for, with the object it belongs to.
thread_local const void *t_owner = nullptr;
thread_local QMR_Thread *t_thread = nullptr;

// A worker whose body is called straight from its run(). QThread::create
// would call it through std::async's deferred state, inside a pthread_once of
// the C++ library: a race checker told to ignore what libraries do then
// ignores the whole run.
class Worker : public QThread {
public:
    explicit Worker(std::function<void()> body) : m_body(std::move(body)) {}

protected:
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};
} // namespace

namespace {
// Every live object, for the process's end (main thread only).
std::vector<QMR_Thread *> g_all;
} // namespace

QMR_Thread::QMR_Thread(QObject *parent)
    : QObject(parent)
    , m_core(std::make_shared<Core>())
{
    m_core->owner = this;
    g_all.push_back(this);
}

bool QMR_Thread::StopAll(QDeadlineTimer deadline)
{
    std::vector<std::shared_ptr<RunState>> runs;
    for (QMR_Thread *thread : std::vector<QMR_Thread *>(g_all)) {
        thread->Kill();
        std::lock_guard guard(thread->m_core->lock);
        for (const auto &run : thread->m_core->runs) {
            run->stop = true;
            runs.push_back(run);
        }
    }
    MainThread::WakeWaiting();
    bool allEnded = true;
    for (const auto &run : runs) {
        if (run->worker && !run->worker->wait(deadline))
            allEnded = false;
    }
    return allEnded;
}

QMR_Thread::~QMR_Thread()
{
    std::erase(g_all, this);
    m_destroying = true;
    std::vector<std::shared_ptr<RunState>> runs;
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard guard(m_core->lock);
        m_core->owner = nullptr;
        runs = m_core->runs;
        for (auto &run : runs) {
            run->stop = true;
            if (!run->killed) {
                run->killed = true;
                for (auto &action : run->killActions)
                    actions.push_back(std::move(action));
                run->killActions.clear();
            }
        }
        m_core->events.clear();
        m_core->updates.clear();
    }
    for (auto &action : actions)
        UnhandledException::Guard(action);
    MainThread::WakeWaiting();
    for (auto &run : runs) {
        if (!run->worker)
            continue;
        // A stopped worker may still wait for the main thread (a dialog it
        // asked for before the stop): serve the loop until it has ended.
        while (!run->worker->wait(10)) {
            if (QCoreApplication::instance() && MainThread::IsMainThread())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
}

void QMR_Thread::SetRunHandler(RunHandler handler)
{
    m_runHandler = std::move(handler);
}

void QMR_Thread::Run()
{
    if (State() == Running)
        Kill();
    ReapWorkers();
    auto run = std::make_shared<RunState>();
    {
        std::lock_guard guard(m_core->lock);
        run->id = m_core->nextRun++;
        m_core->current = run;
        m_core->runs.push_back(run);
    }
    RunHandler handler = m_runHandler;
    // The worker holds its run weakly: the run owns the worker. Whoever joins
    // the worker holds the run until the join, so it is there for the body.
    run->worker = std::make_unique<Worker>([this, weak = std::weak_ptr<RunState>(run), handler] {
        if (const auto own = weak.lock())
            Event_Run(own, handler);
    });
    run->worker->setObjectName(QStringLiteral("QMR_Thread"));
    run->worker->start();
}

void QMR_Thread::Kill()
{
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard guard(m_core->lock);
        const auto run = m_core->current;
        if (!run || run->killed || run->finishedDelivered)
            return;
        run->killed = true;
        run->stop = true;
        actions.swap(run->killActions);
        std::erase_if(m_core->events, [&](const Core::Event &e) { return e.run == run->id; });
        std::erase_if(m_core->updates, [&](const Core::Update &u) { return u.run == run->id; });
        m_core->events.push_back({ run->id, QStringLiteral("Killed") });
        m_core->events.push_back({ run->id, QStringLiteral("Finished") });
        m_core->Arm(m_core);
    }
    // Outside the lock: an action may take locks of its own (a script
    // engine's cancel).
    for (auto &action : actions)
        UnhandledException::Guard(action);
    MainThread::WakeWaiting();
}

int QMR_Thread::State() const
{
    std::lock_guard guard(m_core->lock);
    const auto &run = m_core->current;
    return run && !run->killed && !run->finishedDelivered ? Running : NotRunning;
}

std::shared_ptr<QMR_Thread::RunState> QMR_Thread::CallingRun() const
{
    // Under the lock.
    if (t_thread == this && t_owner)
        return m_core->Find(static_cast<const RunState *>(t_owner)->id);
    return m_core->current;
}

void QMR_Thread::UpdateUI(const DictionaryRef &update)
{
    std::lock_guard guard(m_core->lock);
    const auto run = CallingRun();
    // A killed run has been answered with "Killed" and "Finished": what it
    // still says would reach its owner after the end.
    if (run && run->killed)
        return;
    m_core->updates.push_back({ run ? run->id : 0, update });
    m_core->Arm(m_core);
}

void QMR_Thread::PushEvent(const std::shared_ptr<RunState> &run, const QString &name)
{
    std::lock_guard guard(m_core->lock);
    if (run->killed)
        return;
    m_core->events.push_back({ run->id, name });
    m_core->Arm(m_core);
}

const std::atomic<bool> *QMR_Thread::StopFlag() const
{
    std::lock_guard guard(m_core->lock);
    const auto run = CallingRun();
    return run ? &run->stop : nullptr;
}

bool QMR_Thread::KillRequested() const
{
    if (t_thread == this && t_owner)
        return static_cast<const RunState *>(t_owner)->stop.load();
    const std::atomic<bool> *flag = StopFlag();
    return flag && flag->load();
}

void QMR_Thread::CheckKilled() const
{
    if (KillRequested())
        throw ThreadEndException();
}

void QMR_Thread::Yield() const
{
    std::this_thread::yield();
    CheckKilled();
}

void QMR_Thread::OnKill(std::function<void()> action)
{
    bool now = false;
    {
        std::lock_guard guard(m_core->lock);
        const auto run = CallingRun();
        if (!run)
            return;
        if (run->killed)
            now = true;
        else
            run->killActions.push_back(action);
    }
    if (now)
        UnhandledException::Guard(action);
}

int QMR_Thread::LiveWorkers() const
{
    std::lock_guard guard(m_core->lock);
    return int(m_core->runs.size());
}

bool QMR_Thread::WaitForEnd(int timeoutMs) const
{
    std::shared_ptr<RunState> run;
    {
        std::lock_guard guard(m_core->lock);
        run = m_core->current;
    }
    return !run || !run->worker || run->worker->wait(QDeadlineTimer(timeoutMs));
}

void QMR_Thread::Event_Run(const std::shared_ptr<RunState> &run, const RunHandler &handler)
{
    t_thread = this;
    t_owner = run.get();
    // A dialog the run asks of the main thread gives up when it is stopped.
    const MainThread::CancelScope cancelScope(&run->stop);
    bool killed = false;
    try {
        PushEvent(run, QStringLiteral("Start"));
        if (handler)
            handler(*this);
    } catch (const ThreadEndException &) {
        killed = true;
    } catch (...) {
        killed = true;
        UnhandledException::Report(std::current_exception());
    }
    try {
        if (killed)
            PushEvent(run, QStringLiteral("Killed"));
        PushEvent(run, QStringLiteral("Finished"));
    } catch (...) {
        UnhandledException::Report(std::current_exception());
    }
    {
        std::lock_guard guard(m_core->lock);
        run->ended = true;
        // The main thread joins the ended worker at its next chance.
        const auto core = m_core;
        MainThread::Post([core] {
            if (core->owner)
                core->owner->ReapWorkers();
        });
    }
    t_owner = nullptr;
    t_thread = nullptr;
}

void QMR_Thread::ReapWorkers()
{
    std::vector<std::shared_ptr<RunState>> ended;
    {
        std::lock_guard guard(m_core->lock);
        std::erase_if(m_core->runs, [&](const std::shared_ptr<RunState> &run) {
            if (!run->ended)
                return false;
            ended.push_back(run);
            return true;
        });
    }
    for (auto &run : ended)
        if (run->worker)
            run->worker->wait();
}

void QMR_Thread::DispatchEvents()
{
    // A handler's modal box runs a nested loop that would dispatch again:
    // the outer dispatch goes on once the handler returns.
    if (m_dispatching || m_destroying)
        return;
    m_dispatching = true;
    // A handler may delete this object (its pane closing).
    const QPointer<QMR_Thread> alive(this);
    const ScopeGuard done([this, &alive] {
        if (alive)
            m_dispatching = false;
    });
    for (;;) {
        // Each pass: the oldest event, then the oldest update, each taken
        // under the lock and raised outside it.
        bool delivered = false;
        Core::Event event;
        bool haveEvent = false;
        {
            std::lock_guard guard(m_core->lock);
            m_core->armed = false;
            if (!m_core->events.empty()) {
                event = m_core->events.front();
                m_core->events.pop_front();
                haveEvent = true;
                if (event.name == QLatin1String("Finished") && m_core->current
                    && m_core->current->id == event.run)
                    m_core->current->finishedDelivered = true;
            }
        }
        if (haveEvent) {
            delivered = true;
            UnhandledException::Guard([&] { emit HandleEvent(event.name); });
            if (!alive || m_destroying)
                return;
        }
        Core::Update update;
        bool haveUpdate = false;
        {
            std::lock_guard guard(m_core->lock);
            if (!m_core->updates.empty()) {
                update = m_core->updates.front();
                m_core->updates.pop_front();
                haveUpdate = true;
            }
        }
        if (haveUpdate) {
            delivered = true;
            UnhandledException::Guard([&] { emit UIUpdate(update.update); });
            if (!alive || m_destroying)
                return;
        }
        if (!delivered)
            return;
    }
}
