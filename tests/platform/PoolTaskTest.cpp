#include "platform/PoolTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Where the pool threads report back; its lock is the project's own, so the
// sanitizer sees this side of the hand-over.
struct Report {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread::id> ranOn;
    std::vector<std::thread::id> releasedOn;
    int sum = 0;

    bool WaitReleased(size_t count)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return releasedOn.size() == count; });
    }
};

// Held by a work: notes the thread that lets go of it.
struct Held {
    explicit Held(Report *to) : report(to) {}
    Report *report;
    ~Held()
    {
        // Notified under the lock: once the last release is seen the waiter
        // returns and the report (its condition variable too) goes away.
        std::lock_guard guard(report->lock);
        report->releasedOn.push_back(std::this_thread::get_id());
        report->changed.notify_all();
    }
};

}  // namespace

// Works started back to back run away from the caller, each reading what the
// caller wrote into it (plain values: under ThreadSanitizer a hand-over it
// cannot see, such as a pool thread taking the next queued work under Qt's
// own lock, is a report), and what each holds is let go of on the thread
// that ran it.
TEST(PoolTaskTest, WorksAndWhatTheyHoldEndOnPoolThreads)
{
    constexpr int kWorks = 64;
    Report report;
    for (int i = 1; i <= kWorks; ++i) {
        auto held = std::make_shared<Held>(&report);
        PoolTask::Start([held = std::move(held), i, &report] {
            std::lock_guard guard(report.lock);
            report.ranOn.push_back(std::this_thread::get_id());
            report.sum += i;
        });
    }
    ASSERT_TRUE(report.WaitReleased(kWorks));
    std::lock_guard guard(report.lock);
    EXPECT_EQ(report.sum, kWorks * (kWorks + 1) / 2);
    ASSERT_EQ(report.ranOn.size(), size_t(kWorks));
    for (const std::thread::id &ran : report.ranOn)
        EXPECT_NE(ran, std::this_thread::get_id());
    // Each work was let go of where it ran (the same set of threads).
    std::vector<std::thread::id> ran = report.ranOn, released = report.releasedOn;
    std::sort(ran.begin(), ran.end());
    std::sort(released.begin(), released.end());
    EXPECT_EQ(ran, released);
}
