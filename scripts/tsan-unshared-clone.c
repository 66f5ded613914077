/* Preloaded by tsan-test.sh into the ThreadSanitizer test runs only.
 *
 * QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): until exec the
 * child runs in the parent's memory, on the parent thread's TLS, and calls
 * functions ThreadSanitizer intercepts (sigaction, dup3, close), which then
 * update the sanitizer's state of the parent's thread as if the parent had
 * made them. After such a start the process's sanitizer was seen to miss the
 * main thread's locks: every later hand-over between the main thread and a
 * worker came out as a race (hundreds in a test that started its loopback
 * server through QProcess, each naming as the mutex's creation a worker's
 * lock that the main thread had taken first). The sanitizer turns vfork into
 * fork for such reasons; Qt calls clone directly.
 *
 * Here such a clone gets its own copy of the memory instead (fork semantics):
 * the child still runs the same code and execs the same program, the parent
 * just does not wait for the exec. Nothing of the parent's own accesses is
 * hidden. Threads (CLONE_THREAD) are left alone.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>

typedef int (*CloneFn)(int (*)(void *), void *, int, void *, ...);

int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    static CloneFn real;
    if (!real)
        real = (CloneFn)dlsym(RTLD_NEXT, "clone");
    va_list ap;
    va_start(ap, arg);
    void *parentTid = va_arg(ap, void *);
    void *tls = va_arg(ap, void *);
    void *childTid = va_arg(ap, void *);
    va_end(ap);
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
