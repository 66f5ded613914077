#!/usr/bin/env bash
# Sets up what is missing, builds the application (Release, into build/) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTB_BUILD_TESTS=OFF >/dev/null
cmake --build build --target tbDuzuzaririr
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display is set; starting tbDuzuzaririr under Xvfb (1920x1080)"
  exec xvfb-run -a -s "-screen 0 1920x1080x24" build/tbDuzuzaririr "$@"
fi
exec build/tbDuzuzaririr "$@"
