#pragma once

#include <QImage>

// Shrinks a picture into one the caller already has: each target pixel is the
// average of the source area it covers (the kind of smoothing Qt's smooth
// scaling gives a picture made smaller). Where Qt's scaling makes a new
// picture each time and shares the rows out to its thread pool, this runs
// on the calling thread alone and writes into the target's own memory, so a
// caller that keeps its pictures' memory between pictures touches no fresh
// pages and wakes no other thread.
class AreaScale {
public:
    // Both Format_RGB32 and not null; the source at least as large as the
    // target both ways. Returns false (the target untouched) otherwise.
    static bool Into(const QImage &source, QImage &target);
};
