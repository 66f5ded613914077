#!/usr/bin/env bash
# Sets up what is missing, builds the tests with AddressSanitizer and UBSan
# (into build-test/) and runs the whole suite through CTest under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
jobs=${TB_JOBS:-$(nproc)}
# Paths relative to the checkout, so a fresh clone reuses what an earlier build compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# Batched sources (TB_UNITY) make a cold build several times faster. Should a new
# file clash with a neighbour in its batch, the tree is built file by file
# instead, so the suite still runs (add the file to cmake/TbUnitySkip.cmake).
if ! { cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTB_SANITIZE=ON -DTB_BUILD_TESTS=ON \
         -DTB_TEST_PER_SUITE=ON -DTB_UNITY=ON >/dev/null && cmake --build build-test -j "$jobs"; }; then
  echo "test.sh: the batched build failed; building file by file" >&2
  cmake -S . -B build-test -DTB_UNITY=OFF >/dev/null
  cmake --build build-test -j "$jobs"
fi
# intercept_tls_get_addr=0: this libasan misreads glibc's dynamic TLS vector once a
# plug-in with thread-local data is loaded, and the leak checker then dies at
# exit ("Tracer caught signal 11") in a test that passed.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0:suppressions=$PWD/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# -noreset: otherwise the server starts over whenever its last client leaves, and a
# test that connects in that moment finds no display.
rc=0
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir build-test --output-on-failure --no-tests=error -j "$jobs" "$@" || rc=$?
# A failing test's own lines can be buried in thousands of log lines: what
# failed is repeated last, where a shortened log still shows it.
if [ "$rc" -ne 0 ] && [ -f build-test/Testing/Temporary/LastTest.log ]; then
  echo "test.sh: what the failing tests reported:"
  grep -a -A8 -E ': Failure$|ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:|^\[  FAILED  \] [^0-9]' \
    build-test/Testing/Temporary/LastTest.log | head -n 200 || true
fi
exit "$rc"
