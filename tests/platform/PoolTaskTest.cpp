#include "platform/PoolTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Where the pool thread reports back; its lock is the project's own, so the
// sanitizer sees this side of the hand-over.
struct Report {
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id ranOn;
    std::thread::id releasedOn;
    int seen = 0;
    bool released = false;

    bool WaitReleased()
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [this] { return released; });
    }
};

// Held by the work: notes the thread that lets go of it.
struct Held {
    explicit Held(Report *to) : report(to) {}
    Report *report;
    ~Held()
    {
        {
            std::lock_guard guard(report->lock);
            report->releasedOn = std::this_thread::get_id();
            report->released = true;
        }
        report->changed.notify_all();
    }
};

}  // namespace

// The work runs away from the caller, reads what the caller wrote before
// handing it over (a plain value: under ThreadSanitizer a hand-over it cannot
// see is a report), and what it holds is let go of on the pool thread too.
TEST(PoolTaskTest, TheWorkAndWhatItHoldsEndOnAPoolThread)
{
    for (int round = 0; round < 20; ++round) {
        Report report;
        const int value = round + 1;  // written here into the work, read there
        auto held = std::make_shared<Held>(&report);
        PoolTask::Start([held = std::move(held), value, &report] {
            std::lock_guard guard(report.lock);
            report.ranOn = std::this_thread::get_id();
            report.seen = value;
        });
        ASSERT_TRUE(report.WaitReleased()) << round;
        std::lock_guard guard(report.lock);
        EXPECT_NE(report.ranOn, std::this_thread::get_id());
        EXPECT_EQ(report.releasedOn, report.ranOn);
        EXPECT_EQ(report.seen, round + 1);
    }
}
