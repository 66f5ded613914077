#!/bin/sh
# Builds the CSV importer's libFuzzer target with clang, outside the main
# build. Usage: fuzz/reports/build.sh [output-folder]; then run
#   <output-folder>/csv_import_fuzzer <corpus-folder> -max_total_time=600
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-reports-fuzz}
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" $(pkg-config --cflags Qt6Core Qt6Gui) \
  "$here/CSVImportFuzzer.cpp" "$root/src/reports/model/renderers/QMR_CSVDocument.cpp" \
  "$root/src/reports/model/mStrings.cpp" "$root/src/reports/model/ReportStrings.cpp" \
  "$root/src/platform/Localization.cpp" "$root/src/platform/JSONItem.cpp" \
  "$root/src/platform/RuntimeException.cpp" "$root/src/platform/SystemLog.cpp" "$root/src/platform/Text.cpp" \
  "$root/src/platform/Backtrace.cpp" "$root/src/platform/Dictionary.cpp" "$root/src/platform/Variant.cpp" \
  "$root/src/platform/Color.cpp" "$root/src/platform/Date.cpp" "$root/src/platform/Clock.cpp" \
  $(pkg-config --libs Qt6Core Qt6Gui) -o "$out/csv_import_fuzzer"
echo "$out/csv_import_fuzzer"
