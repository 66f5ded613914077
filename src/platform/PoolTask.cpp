#include "platform/PoolTask.h"

#include <QRunnable>
#include <QThreadPool>

#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace {

class Task : public QRunnable {
public:
    explicit Task(std::function<void()> work) : m_work(std::move(work)) { setAutoDelete(true); }
    void run() override
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
        m_work();
        // What the work held goes here, on the pool thread.
        m_work = nullptr;
    }

private:
    std::function<void()> m_work;
};

}  // namespace

void PoolTask::Start(std::function<void()> work)
{
    // Past the application's end (the last owner of a run's report let go
    // while the application's queue is emptied) there is no pool: the work
    // runs here.
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool) {
        if (work)
            work();
        return;
    }
    auto *task = new Task(std::move(work));
#if defined(__SANITIZE_THREAD__)
    __tsan_release(task);
#endif
    pool->start(task);
}
