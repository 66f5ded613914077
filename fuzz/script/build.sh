#!/bin/sh
# Builds the script engine's libFuzzer target with clang, outside the main
# build. Usage: fuzz/script/build.sh [output-folder]; then run
#   <output-folder>/script_fuzzer <corpus-folder> -max_total_time=600
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-script-fuzz}
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" $(pkg-config --cflags Qt6Core) \
  "$here/ScriptFuzzer.cpp" "$root"/src/script/*.cpp "$root/src/platform/RuntimeException.cpp" "$root/src/platform/Backtrace.cpp" "$root/src/platform/Text.cpp" \
  $(pkg-config --libs Qt6Core) -o "$out/script_fuzzer"
echo "$out/script_fuzzer"
