#pragma once

#include <functional>

// Runs work on Qt's global thread pool, for work the caller does not wait for
// (letting go of large data away from the main thread). The work, and
// everything it holds, is destroyed on the pool thread after it ran. The
// hand-over is made visible to ThreadSanitizer, which cannot see the pool's
// own queue lock (Qt is not built with it).
class PoolTask {
public:
    static void Start(std::function<void()> work);
};
