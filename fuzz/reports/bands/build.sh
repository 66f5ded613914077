#!/bin/sh
# Builds the band reader's libFuzzer target with clang. Usage:
#   fuzz/reports/bands/build.sh [output-folder]
# then run (the font libraries' and Qt's font cache suppressed)
#   LSAN_OPTIONS=suppressions=fuzz/reports/bands/lsan.supp <output-folder>/band_reader_fuzzer <corpus-copy> \
#     fuzz/reports/bands/corpus -dict=fuzz/reports/bands/bands.dict -max_total_time=600
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build-bands-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -g -O1"
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow" >/dev/null
cmake --build "$out" --target band_reader_fuzzer -j "${TB_JOBS:-3}"
echo "$out/band_reader_fuzzer"
