#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <QTimer>

#include <malloc.h>

#include <mutex>

namespace {

constexpr int kStartThreshold = 128 * 1024;
constexpr int kWriterThreshold = 32 * 1024 * 1024;
constexpr int kLaterMs = 2000;

std::mutex g_scopeLock;
int g_scopes = 0;

} // namespace

void FreedMemory::ReturnToSystem()
{
    malloc_trim(0);
}

void FreedMemory::ReturnToSystemSoon()
{
    if (!QCoreApplication::instance()) {
        ReturnToSystem();
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [] { ReturnToSystem(); });
    // And once more a little later: what a closing window leaves to deferred
    // deletions and to its worker threads' ends (a report run's pages) is
    // often freed only after the loop's first pass, and nothing else would
    // give those pages back until another window closed.
    QTimer::singleShot(kLaterMs, QCoreApplication::instance(), [] { ReturnToSystem(); });
}

void FreedMemory::KeepLargeBlocksOutOfTheHeap()
{
    // Setting the threshold also turns off its growth with the largest block
    // freed; 128 KiB is the library's own starting value.
    mallopt(M_MMAP_THRESHOLD, kStartThreshold);
}

void FreedMemory::OneHeapForAllThreads()
{
    mallopt(M_ARENA_MAX, 1);
}

FreedMemory::LargeBlocksInHeap::LargeBlocksInHeap()
{
    const std::lock_guard<std::mutex> lock(g_scopeLock);
    if (g_scopes++ == 0) {
        mallopt(M_MMAP_THRESHOLD, kWriterThreshold);
        mallopt(M_TRIM_THRESHOLD, 2 * kWriterThreshold);
    }
}

FreedMemory::LargeBlocksInHeap::~LargeBlocksInHeap()
{
    const std::lock_guard<std::mutex> lock(g_scopeLock);
    if (--g_scopes == 0) {
        // The library's starting values, fixed: what start-up sets anyway.
        mallopt(M_MMAP_THRESHOLD, kStartThreshold);
        mallopt(M_TRIM_THRESHOLD, kStartThreshold);
        malloc_trim(0);
    }
}

bool FreedMemory::LargeBlocksInHeap::Active()
{
    const std::lock_guard<std::mutex> lock(g_scopeLock);
    return g_scopes > 0;
}
