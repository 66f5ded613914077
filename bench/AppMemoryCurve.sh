#!/usr/bin/env bash
# Resident memory of the application against the number of captures it wrote.
#
#   bench/AppMemoryCurve.sh [binary] [captures]     (defaults: build/tbDuzuzaririr, 1000)
#
# Runs the Release application on a private Xvfb (1920x1080) and session bus,
# with a HOME of its own whose settings ask for a capture every 2 s (the
# shortest interval the timer takes), and prints a line whenever the number of
# files grew: captures, VmRSS, RssAnon, RssFile, RssShmem (KiB). After the last
# capture it waits for one more interval at rest, prints that figure with
# `ps -o rss` and ends the application.
set -euo pipefail
bin=$(realpath "${1:-build/tbDuzuzaririr}")
want=${2:-1000}
base=$(mktemp -d /tmp/tb-memory-XXXXXX)
mkdir -p "$base"/{home,data/tbDuzuzaririr,config,cache,run}
chmod 700 "$base/run"
printf 'interval\t2\nquality\t70\ncleanupDays\t45\nweekStart\t1\nlastActivityID\t100\nEntryRoundTo\t15\ncheckForUpdates\t1\nappAnalyticsEnabled\t1\n' \
  > "$base/data/tbDuzuzaririr/tbDuzuzaririr.preferences"

display=140
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp > "$base/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
cleanup() { kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT

env -i PATH=/usr/bin:/bin DISPLAY=":$display" HOME="$base/home" XDG_DATA_HOME="$base/data" \
  XDG_CONFIG_HOME="$base/config" XDG_CACHE_HOME="$base/cache" XDG_RUNTIME_DIR="$base/run" LANG=C.UTF-8 TZ=UTC \
  dbus-run-session -- "$bin" > "$base/app.log" 2>&1 &
runner=$!
app=
for _ in $(seq 50); do
  app=$(pgrep -P "$runner" -f "^$bin" | head -1 || true)
  [ -n "$app" ] && break
  sleep 0.2
done
[ -n "$app" ] || { echo "the application did not start" >&2; exit 1; }

status() { awk '/^VmRSS|^RssAnon|^RssFile|^RssShmem/{printf " %s", $2}' "/proc/$app/status"; }
echo "# captures VmRSS RssAnon RssFile RssShmem (KiB); application $bin, pid $app, home $base"
last=-1
while kill -0 "$app" 2>/dev/null; do
  n=$( (find "$base/data/tbDuzuzaririr/Zizazoduvud" -name '*.jpg' 2>/dev/null || true) | wc -l)
  if [ "$n" -ne "$last" ]; then
    echo "$n$(status)"
    last=$n
  fi
  if [ "$n" -ge "$want" ]; then
    sleep 2
    echo "# at rest after $n captures:$(status); ps -o rss: $(ps -o rss= -p "$app")"
    kill "$app"
    wait "$runner" || true
    exit 0
  fi
  sleep 0.5
done
echo "the application ended early; its log: $base/app.log" >&2
exit 1
