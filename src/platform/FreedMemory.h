#pragma once

// Gives the heap pages that freed memory left behind back to the system.
//
// glibc raises its mmap threshold to the size of the largest block freed, so
// after a window that decoded a few pictures of several MB each, later
// pictures come from the heap arenas, and when the window closes their pages
// stay with the process: resident memory would stay at the window's peak.
class FreedMemory {
public:
    // At once.
    static void ReturnToSystem();
    // From the event loop, after what is being deleted now has gone (a window
    // closing with WA_DeleteOnClose frees its members after its destructor),
    // and again two seconds later for what is freed after that.
    static void ReturnToSystemSoon();

    // Once, at start-up: blocks of 128 KiB and more (pictures, their decode
    // buffers) get mappings of their own, unmapped when freed, for the whole
    // run, instead of moving into the heap once a first large block was freed.
    // In the heap they end up between small blocks that outlive them, and the
    // pages around those stay resident after the window that made them has
    // gone, trimmed or not.
    static void KeepLargeBlocksOutOfTheHeap();

    // Once, at start-up, before any thread starts: every thread allocates
    // from the one main heap. A thread's own arena keeps what was freed in
    // it at its top, and the return cannot give that back: a report run's
    // pages, made on the worker thread and freed when the window closed,
    // stayed resident for the rest of the run (tens of MB). The threads that
    // allocate much (the report worker, the capture) rarely run together
    // with the GUI's allocations, so sharing one lock costs little.
    static void OneHeapForAllThreads();

    // For the life of one (a PDF being written), blocks of up to 32 MB come
    // from the heap and its top is not trimmed. A PDF writer reads and
    // compresses every page through two 10 MB buffers: as mappings of their
    // own, or at a top of the heap trimmed after each page, every page paid
    // for mapping and faulting 20 MB again, which tripled the write. The last
    // one to end puts the start-up policy back and returns what is free.
    // Nests, and may be made on any thread.
    class LargeBlocksInHeap {
    public:
        LargeBlocksInHeap();
        ~LargeBlocksInHeap();
        LargeBlocksInHeap(const LargeBlocksInHeap &) = delete;
        LargeBlocksInHeap &operator=(const LargeBlocksInHeap &) = delete;

        // Whether one exists now, on any thread.
        static bool Active();
    };
};
