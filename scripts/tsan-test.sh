#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer (into build-tsan/, a tree of its own)
# and runs them through CTest under Xvfb. Arguments go to ctest (e.g.
# -R 'BundleRunIsolation|MainThread'). TB_JOBS sets the build and test jobs:
#   TB_JOBS=3 scripts/tsan-test.sh
# Every report of a test is printed (halt_on_error=0); a test with any report
# fails (exit code 66). Reports inside Qt, GLib or D-Bus internals are suppressed
# (scripts/tsan.supp says what each rule hides); any other report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TB_JOBS:-$(nproc)}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTB_TSAN=ON -DTB_BUILD_TESTS=ON -DTB_TEST_PER_SUITE=ON >/dev/null
cmake --build build-tsan -j "$jobs"
# A child started through QProcess must not run in the test's own memory
# (scripts/tsan-unshared-clone.c says why).
cc -shared -fPIC -O2 -Wall -Wextra scripts/tsan-unshared-clone.c -o build-tsan/tsan-unshared-clone.so -ldl
export LD_PRELOAD="$PWD/build-tsan/tsan-unshared-clone.so${LD_PRELOAD:+:$LD_PRELOAD}"
# die_after_fork=0: a few tests fork a child that only execs or crashes.
# ignore_noninstrumented_modules is left off on purpose: with it, a thread
# body called from inside a library built without ThreadSanitizer (as
# QThread::create calls it, under the C++ library's pthread_once) is not
# checked at all. Qt, GLib and D-Bus are such libraries: the locks, atomics
# and reference counts that order their own internals (a QMutex is a bare
# futex) are invisible, so reports lying wholly inside them are hidden by the
# rules of scripts/tsan.supp, none of which names anything of the project.
# QMR_ThreadTest.ARaceInARunIsSeenByTheRaceChecker proves that a report
# worker's body is seen.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:report_signal_unsafe=0:history_size=4:die_after_fork=0"
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" "$@"
