#!/bin/sh
# Builds every libFuzzer target with clang in build-fuzz/ (a tree of its own:
# the test build never contains them) and, when a number of seconds is given,
# runs each that long, one core per target at the lowest priority, on a copy of
# its corpus (the report-file target also starts from the test suite's report
# fixtures). Usage:
#   scripts/fuzz.sh                 # build only
#   scripts/fuzz.sh 600 [target...] # build, then run each (or the named) target 600 s
# Environment:
#   TB_JOBS       build jobs (3)
#   TB_FUZZ_CPUS  the cores to run on, one target on each at a time ("2 3");
#                 as many targets run at once as cores are named
# Findings (crash-*, leak-*, timeout-*, oom-*) are left in
# build-fuzz/findings/<target>/, with the run's log and final figures
# (executions, cov, ft) in build-fuzz/findings/<target>/run.log. The exit
# status is 1 when any target found something.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-fuzz"
seconds=${1:-0}
[ $# -gt 0 ] && shift
cpus=${TB_FUZZ_CPUS:-"2 3"}
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTB_BUILD_TESTS=OFF -DTB_BUILD_FUZZ=ON >/dev/null
taskset -c "$(echo $cpus | tr ' ' ',')" cmake --build "$out" --target fuzzers -j "${TB_JOBS:-3}"
[ "$seconds" -gt 0 ] || exit 0

targets=${*:-"plist_fuzzer script_fuzzer csv_import_fuzzer band_reader_fuzzer report_file_fuzzer font_tables_fuzzer"}

# run_target <target> <cpu>
run_target() {
  target=$1
  case $target in
    plist_fuzzer) seeds="$root/fuzz/plist/corpus"; dict="$root/fuzz/plist/plist.dict" ;;
    script_fuzzer) seeds="$root/fuzz/script/corpus"; dict="$root/fuzz/script/script.dict" ;;
    csv_import_fuzzer) seeds="$root/fuzz/reports/corpus"; dict="" ;;
    band_reader_fuzzer) seeds="$root/fuzz/reports/bands/corpus"; dict="$root/fuzz/reports/bands/bands.dict" ;;
    report_file_fuzzer) seeds="$root/fuzz/reports/file/corpus $root/tests/reports/definition/fixtures"
                        dict="$root/fuzz/reports/bands/bands.dict" ;;
    font_tables_fuzzer) seeds="$root/fuzz/reports/fonts/corpus"; dict="" ;;
    *) echo "no such fuzz target: $target" >&2; return 2 ;;
  esac
  corpus="$out/corpus/$target"
  findings="$out/findings/$target"
  mkdir -p "$corpus" "$findings"
  for folder in $seeds; do
    find "$folder" -maxdepth 1 -type f -exec cp {} "$corpus/" \;
  done
  # The font and GUI libraries keep caches until exit; those are no leaks of ours.
  (cd "$findings" && QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$root/fuzz/reports/bands/lsan.supp \
    nice -n 19 taskset -c "$2" "$out/fuzz/$target" "$corpus" ${dict:+-dict=$dict} -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=4096 -print_final_stats=1) >"$findings/run.log" 2>&1 || true
  echo "== $target ($seconds s on core $2)"
  grep -aE '^(stat::|Done |#[0-9]+\s+DONE)' "$findings/run.log" || tail -5 "$findings/run.log"
  # Inputs slower than ten seconds are shown, but only these fail the run.
  ls "$findings" | grep -E '^slow-unit-' || true
  ls "$findings" | grep -E '^(crash|leak|timeout|oom)-' && return 1
  return 0
}

status=0
set -- $targets
while [ $# -gt 0 ]; do
  pids=""
  for cpu in $cpus; do
    [ $# -gt 0 ] || break
    run_target "$1" "$cpu" &
    pids="$pids $!"
    shift
  done
  for pid in $pids; do
    wait "$pid" || status=1
  done
done
exit $status
