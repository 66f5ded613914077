#!/bin/sh
# Builds the property-list reader's libFuzzer target with clang, outside the
# main build. Usage: fuzz/plist/build.sh [output-folder]; then run
#   <output-folder>/plist_fuzzer <corpus-copy> fuzz/plist/corpus -dict=fuzz/plist/plist.dict -max_total_time=600
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-plist-fuzz}
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" $(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets libplist-2.0) \
  "$here/PlistFuzzer.cpp" "$root"/src/bundles/plist/*.cpp \
  "$root/src/platform/Color.cpp" "$root/src/platform/Date.cpp" "$root/src/platform/Clock.cpp" \
  "$root/src/platform/RuntimeException.cpp" "$root/src/platform/SystemLog.cpp" "$root/src/platform/Text.cpp" \
  $(pkg-config --libs Qt6Core Qt6Gui Qt6Widgets libplist-2.0) -o "$out/plist_fuzzer"
echo "$out/plist_fuzzer"
