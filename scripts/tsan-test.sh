#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer (into build-tsan/, a tree of its own)
# and runs them through CTest under Xvfb. Arguments go to ctest (e.g.
# -R 'BundleRunIsolation|MainThread'). TB_JOBS sets the build and test jobs:
#   TB_JOBS=3 scripts/tsan-test.sh
# Every report of a test is printed (halt_on_error=0); a test with any report
# fails (exit code 66). Reports inside Qt, GLib or D-Bus internals are suppressed
# (scripts/tsan.supp says what each rule hides) or dropped by a preloaded filter
# (scripts/tsan-library-races.c says which); any other report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TB_JOBS:-$(nproc)}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# Batched sources (TB_UNITY) as test.sh builds them: a cold build several times
# faster. Should the batched build fail, the tree is built file by file.
if ! { cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTB_TSAN=ON -DTB_BUILD_TESTS=ON \
         -DTB_TEST_PER_SUITE=ON -DTB_UNITY=ON >/dev/null && cmake --build build-tsan -j "$jobs"; }; then
  echo "tsan-test.sh: the batched build failed; building file by file" >&2
  cmake -S . -B build-tsan -DTB_UNITY=OFF >/dev/null
  cmake --build build-tsan -j "$jobs"
fi
# A child started through QProcess must not run in the test's own memory
# (scripts/tsan-unshared-clone.c says why).
cc -shared -fPIC -O2 -Wall -Wextra scripts/tsan-unshared-clone.c -o build-tsan/tsan-unshared-clone.so -ldl
# Reports lying inside Qt and the libraries under it (both accesses made by
# their own code) are dropped: scripts/tsan-library-races.c says which and why.
cc -shared -fPIC -O2 -Wall -Wextra scripts/tsan-library-races.c -o build-tsan/tsan-library-races.so
export LD_PRELOAD="$PWD/build-tsan/tsan-unshared-clone.so:$PWD/build-tsan/tsan-library-races.so${LD_PRELOAD:+:$LD_PRELOAD}"
# die_after_fork=0: a few tests fork a child that only execs or crashes.
# history_size=7 (the most): with less, the earlier access of a report made
# in a busy test often cannot be restored, and such a report is kept (but
# for a library freeing a block it allocated itself: the filter says why).
# Qt, GLib and D-Bus are built without ThreadSanitizer: the locks, atomics
# and reference counts that order their own internals (a QMutex is a bare
# futex) are invisible, so their hand-overs come out as reports. Those the
# rules of scripts/tsan.supp can name (none names anything of the project)
# are suppressed there; the rest are dropped by the preloaded filter.
# The runtime's own ways of ignoring such libraries are left off on purpose
# (small programs under this runtime showed it):
# - ignore_noninstrumented_modules (and ignore_interceptors_accesses) also
#   hide the project's own memcpy/free races and every body run under a
#   pthread_once: std::call_once, and a thread started by QThread::create.
# - called_from_lib:<a Qt library> also drops the locks Qt takes through the
#   C library: the end of a QThread seen through QThread::wait is lost, and
#   the project's code after a wait() comes out racing with the thread.
# QMR_ThreadTest.ARaceInARunIsSeenByTheRaceChecker proves that a report
# worker's body is seen.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:report_signal_unsafe=0:history_size=7:die_after_fork=0"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" "$@"
