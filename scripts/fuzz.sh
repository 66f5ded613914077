#!/bin/sh
# Builds every libFuzzer target with clang in build-fuzz/ and, when a number
# of seconds is given, runs each that long on one core at the lowest
# priority, on a copy of its corpus (the report-file target also starts from
# the test suite's report fixtures). Usage:
#   scripts/fuzz.sh                 # build only
#   scripts/fuzz.sh 600 [target...] # build, then run each (or the named) target 600 s
# Findings (crash-*, leak-*, timeout-*) are left in build-fuzz/findings/<target>/.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-fuzz"
seconds=${1:-0}
[ $# -gt 0 ] && shift
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTB_BUILD_TESTS=OFF -DTB_BUILD_FUZZ=ON >/dev/null
cmake --build "$out" --target fuzzers -j "${TB_JOBS:-3}"
[ "$seconds" -gt 0 ] || exit 0

targets=${*:-"plist_fuzzer script_fuzzer csv_import_fuzzer band_reader_fuzzer report_file_fuzzer"}
status=0
for target in $targets; do
  case $target in
    plist_fuzzer) seeds="$root/fuzz/plist/corpus"; dict="$root/fuzz/plist/plist.dict" ;;
    script_fuzzer) seeds="$root/fuzz/script/corpus"; dict="$root/fuzz/script/script.dict" ;;
    csv_import_fuzzer) seeds="$root/fuzz/reports/corpus"; dict="" ;;
    band_reader_fuzzer) seeds="$root/fuzz/reports/bands/corpus"; dict="$root/fuzz/reports/bands/bands.dict" ;;
    report_file_fuzzer) seeds="$root/fuzz/reports/file/corpus $root/tests/reports/definition/fixtures"
                        dict="$root/fuzz/reports/bands/bands.dict" ;;
    *) echo "no such fuzz target: $target" >&2; exit 2 ;;
  esac
  corpus="$out/corpus/$target"
  findings="$out/findings/$target"
  mkdir -p "$corpus" "$findings"
  for folder in $seeds; do
    find "$folder" -maxdepth 1 -type f \( -name '*.json' -o -name '*.zadaru_report' -o -path "$root/fuzz/*" \) \
      -exec cp {} "$corpus/" \;
  done
  echo "== $target: $seconds s"
  # The font and GUI libraries keep caches until exit; those are no leaks of ours.
  (cd "$findings" && QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$root/fuzz/reports/bands/lsan.supp \
    nice -n 19 taskset -c 0 "$out/fuzz/$target" "$corpus" ${dict:+-dict=$dict} -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=4096 -print_final_stats=1) 2>&1 | tail -25
  ls "$findings" | grep -E '^(crash|leak|timeout|oom)-' && status=1
done
exit $status
