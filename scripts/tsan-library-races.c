/* Preloaded by tsan-test.sh into the ThreadSanitizer test runs only.
 *
 * Qt, GLib, D-Bus and the X and text libraries under them are built without
 * ThreadSanitizer: their own loads and stores are never seen, and neither are
 * the locks they order them with (a QMutex is a bare futex). What is seen of
 * them is only what they do through the C library: allocating, freeing,
 * copying (malloc, free, new, delete, memcpy, memmove, strlen). Two such calls
 * on the two sides of one of their own hand-overs (an event posted to another
 * thread and deleted there, the thread pool's lists, an image converted in
 * slices, a reply of the proxy resolver's thread) come out as a race whose
 * stacks name the project's code further down, as the caller that started
 * the library's work, so no suppression rule can name them without also
 * naming the project's own code.
 *
 * Here a report is dropped when
 * - every access it names was made by one of those libraries' own code (the
 *   first frame above the sanitizer's runtime and the C library lies in
 *   that library), or
 * - the later access is such a library's freeing of a block whose reference
 *   count the earlier one dropped atomically, or
 * - the earlier access is such a library's allocation of a block whose
 *   reference count the later one changes atomically, or
 * - the later access is such a library's freeing of a block those libraries
 *   allocated on the other access's thread, and that access is a plain write
 *   whose stack the sanitizer could no longer restore: the allocation
 * (insideLibraries and freeOfLibraryBlockAgainstLostAllocation say why each
 * holds). A report with an access made by the project's code (the Qt and C++
 * header code compiled into it included) is otherwise kept, whatever the
 * other side did; so is any report without accesses (lock misuse, leaked
 * threads), any access made by a library not listed below, and any other
 * access whose stack the sanitizer could not restore.
 *
 * With TB_TSAN_COUNT_DROPPED set, the number dropped is printed on standard
 * error at exit; with TB_TSAN_DEBUG_FILTER set, how each access was judged.
 */
#include <stdatomic.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int __tsan_get_report_data(void *report, const char **description, int *count, int *stack_count, int *mop_count,
                           int *loc_count, int *mutex_count, int *thread_count, int *unique_tid_count,
                           void **sleep_trace, size_t trace_size);
int __tsan_get_report_mop(void *report, size_t idx, int *tid, void **addr, int *size, int *write, int *atomic,
                          void **trace, size_t trace_size);
int __sanitizer_get_module_and_offset_for_pc(void *pc, char *module_path, size_t module_path_len,
                                             void **pc_offset);
void __sanitizer_symbolize_pc(void *pc, const char *fmt, char *out_buf, size_t out_buf_size);
int __tsan_get_alloc_stack(uintptr_t addr, uintptr_t *trace, uintptr_t size, int *thread_id, uint64_t *os_id);
/* Weak: the runner preloads this into every program it starts, the shell and
 * the X server among them, which have no sanitizer runtime to ask. */
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                                                    void (*free_hook)(const volatile void *));

/* Libraries built without the race checker whose internal hand-overs the
 * runs meet. Matched against the start of the file name. */
static const char *const kLibraries[] = {
    "libQt6",       /* Qt's modules and its platform plug-in */
    "libglib-2.0.", /* the event dispatcher */
    "libdbus-1.",   /* the D-Bus connection thread */
    "libxcb",       /* the X connection's reader thread */
    "libproxy.",    /* the proxy resolver Qt runs on a thread of its own */
    "libfontconfig.",
    "libharfbuzz.",
    "libfreetype.",
    "libpng16.",    /* Qt's image readers and writers */
    "libjpeg.",
};

static atomic_int g_dropped;

static const char *baseName(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* The sanitizer's runtime, and the C library, whose functions act for their
 * caller (strdup allocating for the proxy resolver): the access is the
 * caller's. */
static bool isRuntime(const char *name)
{
    return strncmp(name, "libtsan.", 8) == 0 || strncmp(name, "libc.so", 7) == 0;
}

static bool isListedLibrary(const char *name)
{
    for (size_t i = 0; i < sizeof kLibraries / sizeof kLibraries[0]; ++i)
        if (strncmp(name, kLibraries[i], strlen(kLibraries[i])) == 0)
            return true;
    return false;
}

/* The name of the runtime's function at pc, without the prefixes its
 * interceptors carry ("__interceptor_malloc" is malloc). */
static const char *runtimeFunction(void *pc, char *name, size_t size)
{
    static const char *const kPrefixes[] = {"___interceptor_", "__interceptor_", "__tsan_"};
    name[0] = 0;
    __sanitizer_symbolize_pc(pc, "%f", name, size);
    for (size_t i = 0; i < sizeof kPrefixes / sizeof kPrefixes[0]; ++i)
        if (strncmp(name, kPrefixes[i], strlen(kPrefixes[i])) == 0)
            return name + strlen(kPrefixes[i]);
    return name;
}

/* Whether the access is the allocation of the memory (a fresh block, so no
 * realloc, which also moves the old one). */
static bool isAllocation(void *pc)
{
    static const char *const kAllocators[] = {"malloc", "calloc", "operator new", "posix_memalign",
                                              "aligned_alloc", "memalign"};
    char buffer[128];
    const char *name = runtimeFunction(pc, buffer, sizeof buffer);
    for (size_t i = 0; i < sizeof kAllocators / sizeof kAllocators[0]; ++i)
        if (strncmp(name, kAllocators[i], strlen(kAllocators[i])) == 0)
            return true;
    return false;
}

/* Whether the access frees the memory (realloc, which may grow a block in
 * place, is not counted). */
static bool isFree(void *pc)
{
    static const char *const kFreers[] = {"free", "operator delete", "cfree"};
    char buffer[128];
    const char *name = runtimeFunction(pc, buffer, sizeof buffer);
    for (size_t i = 0; i < sizeof kFreers / sizeof kFreers[0]; ++i)
        if (strncmp(name, kFreers[i], strlen(kFreers[i])) == 0)
            return true;
    return false;
}

/* Whether the access was made by a listed library's own code. */
static bool madeByLibrary(void **trace, size_t frames)
{
    for (size_t i = 0; i < frames && trace[i]; ++i) {
        char path[512];
        void *offset = NULL;
        if (!__sanitizer_get_module_and_offset_for_pc(trace[i], path, sizeof path, &offset))
            return false;
        const char *name = baseName(path);
        if (isRuntime(name))
            continue;
        return isListedLibrary(name);
    }
    return false;
}

/* The block the calling thread is freeing, as the runtime knew it just
 * before: the thread that allocated it and the stack it did so from. The
 * runtime forgets a block before it checks its freeing for races, so the
 * report cannot tell; the free hook runs just before, on the same thread,
 * and the report comes out of the same call. */
struct FreedBlock {
    uintptr_t start;
    int thread; /* -1: not a block of the runtime's heap */
    void *trace[8];
};
static __thread __attribute__((tls_model("initial-exec"))) struct FreedBlock t_freeing;

static void onAllocate(const volatile void *block, size_t size)
{
    (void)block;
    (void)size;
}

static void onFree(const volatile void *block)
{
    uintptr_t trace[8] = {0};
    uint64_t osThread = 0;
    int thread = -1;
    /* The runtime's debugging call reads its list of threads without the
     * list's lock; the list moves only when a process holds hundreds of
     * threads at once, which no test does. */
    const int frames = block ? __tsan_get_alloc_stack((uintptr_t)block, trace, 8, &thread, &osThread) : 0;
    t_freeing.start = (uintptr_t)block;
    t_freeing.thread = frames > 0 ? thread : -1;
    for (int i = 0; i < 8; ++i)
        t_freeing.trace[i] = i < frames ? (void *)trace[i] : NULL;
}

__attribute__((constructor)) static void watchFrees(void)
{
    if (__sanitizer_install_malloc_and_free_hooks)
        __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree);
}

__attribute__((destructor)) static void printDropped(void)
{
    const int dropped = atomic_load(&g_dropped);
    if (dropped && getenv("TB_TSAN_COUNT_DROPPED"))
        fprintf(stderr, "ThreadSanitizer: %d report(s) lying inside Qt and its libraries dropped\n",
                dropped);
}

/* Whether the report lies inside the listed libraries (see the top). */
static bool insideLibraries(const void *report, int mops)
{
    bool allByLibraries = true;
    bool freedByLibrary = false;
    bool laterAtomic = false;
    for (int i = 0; i < mops; ++i) {
        void *trace[64] = {0};
        int tid = 0, size = 0, write = 0, atomic = 0;
        void *address = NULL;
        if (!__tsan_get_report_mop((void *)report, (size_t)i, &tid, &address, &size, &write, &atomic, trace, 64))
            return false;
        /* A listed library freeing a block whose reference count another
         * thread dropped atomically before: the library's own drop of the
         * count to zero, which the sanitizer cannot see, orders the two (a
         * string let go of in Qt's code after another thread's copy went). */
        if (i == 1 && freedByLibrary && atomic)
            return true;
        if (i == 0)
            laterAtomic = atomic != 0;
        if (getenv("TB_TSAN_DEBUG_FILTER")) {
            char buffer[128];
            fprintf(stderr, "tsan-filter: access %d by thread %d at %p, by library %d, runtime function '%s', atomic %d\n",
                    i, tid, address, madeByLibrary(trace, 64),
                    trace[0] ? runtimeFunction(trace[0], buffer, sizeof buffer) : "", atomic);
        }
        if (!madeByLibrary(trace, 64)) {
            allByLibraries = false;
            continue;
        }
        if (i == 0 && isFree(trace[0]))
            freedByLibrary = true;
        /* The earlier access being a listed library's allocation of a block
         * whose reference count the later one changes atomically: the
         * reference came through the library's own hand-over (a reply's
         * string made on Qt's D-Bus thread, let go of by its reader). A
         * plain read or write of such a block is kept: it may be the
         * project sharing a value unordered. */
        if (i == 1 && laterAtomic && isAllocation(trace[0]))
            return true;
    }
    return allByLibraries;
}

/* Whether the report is a listed library's freeing of a block that the
 * listed libraries' code allocated on the thread of the other access, and
 * that access is a plain write whose stack the runtime could no longer
 * restore (it keeps about a thread's last four million accesses; a test that
 * goes on through whole pictures after handing work to Qt's pool outlives
 * them). The runtime records an allocation as a write to the whole block,
 * and a later write of the allocating thread before it next takes or lets go
 * of a lock as that same write. So this is what Qt's own hand-over of a block
 * it made looks like (a task queued to its pool on one thread, deleted by the
 * pool's thread once run, Qt's lock between them unseen) once the allocating
 * thread's history has moved on; with the stack kept, insideLibraries drops
 * the same report.
 * Kept: a block the project allocated (its allocation's stack names the
 * project), whoever frees it; an access whose stack is restored; a read or
 * an atomic access; an access by any other thread.
 * What it could hide: the project's write into a block Qt made, on the thread
 * that made it, long before Qt frees it on another thread with nothing the
 * runtime sees between. Qt frees a block of one thread on another only after
 * a hand-over: Qt's own (a queued call, its pool) orders the write in fact;
 * one by the project that the runtime sees orders it too, so there is no
 * report at all; one by the project without any order shows as a race on
 * what carried the block over, unless that was a relaxed atomic. */
static bool freeOfLibraryBlockAgainstLostAllocation(const void *report, int mops)
{
    if (mops != 2 || t_freeing.thread < 0)
        return false;
    void *later[64] = {0};
    void *earlier[64] = {0};
    int laterThread = 0, earlierThread = 0, size = 0, write = 0, atomic = 0;
    void *address = NULL;
    if (!__tsan_get_report_mop((void *)report, 0, &laterThread, &address, &size, &write, &atomic, later, 64))
        return false;
    /* The free under way on this thread; the runtime checks at most a
     * block's first kilobyte. */
    const uintptr_t at = (uintptr_t)address;
    if (!later[0] || !isFree(later[0]) || !madeByLibrary(later, 64) || at < t_freeing.start
        || at - t_freeing.start >= 1024)
        return false;
    if (!__tsan_get_report_mop((void *)report, 1, &earlierThread, &address, &size, &write, &atomic, earlier, 64))
        return false;
    if (getenv("TB_TSAN_DEBUG_FILTER")) {
        char path[512] = "";
        void *offset = NULL;
        for (int i = 0; i < 8 && t_freeing.trace[i]; ++i) {
            __sanitizer_get_module_and_offset_for_pc(t_freeing.trace[i], path, sizeof path, &offset);
            fprintf(stderr, "tsan-filter: freed block %#lx allocated by thread %d at %s+%p\n",
                    (unsigned long)t_freeing.start, t_freeing.thread, baseName(path), offset);
        }
        fprintf(stderr, "tsan-filter: other access by thread %d, stack %s, write %d, atomic %d\n", earlierThread,
                earlier[0] ? "restored" : "lost", write, atomic);
    }
    return !earlier[0] && write && !atomic && earlierThread == t_freeing.thread
           && madeByLibrary(t_freeing.trace, 8);
}

/* The runtime asks this hook about every report (a weak default that only
 * passes the suppression rules' answer on). */
bool OnReport(const void *report, bool suppressed) __asm__("_ZN6__tsan8OnReportEPKNS_10ReportDescEb");
bool OnReport(const void *report, bool suppressed)
{
    if (suppressed)
        return true;
    const char *description = NULL;
    int count = 0, stacks = 0, mops = 0, locs = 0, mutexes = 0, threads = 0, tids = 0;
    void *sleep[1];
    if (!__tsan_get_report_data((void *)report, &description, &count, &stacks, &mops, &locs, &mutexes, &threads,
                                &tids, sleep, 1))
        return false;
    if (getenv("TB_TSAN_DEBUG_FILTER"))
        fprintf(stderr, "tsan-filter: report '%s' with %d accesses\n", description ? description : "", mops);
    if (mops == 0 || !(insideLibraries(report, mops) || freeOfLibraryBlockAgainstLostAllocation(report, mops)))
        return false;
    atomic_fetch_add(&g_dropped, 1);
    return true;
}
