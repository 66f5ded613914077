#!/usr/bin/env bash
# CPU time of one capture in the running application, against the JPEG encode
# alone of the same frame measured in the same run.
#
#   bench/AppCaptureCost.sh [binary] [captures] [anchor]
#     (defaults: build/tbDuzuzaririr, 30, build-bench/bench/CaptureFrameBench)
#
# Puts a 1920x1080 desktop-like picture on a private Xvfb's root window, runs
# the Release application there with a session bus and a HOME of its own whose
# settings ask for a capture every 2 s, and after three captures to warm up
# reads the CPU time of all the process's threads (/proc/PID/task/*/schedstat,
# nanoseconds) each time a capture file appears: each difference is one
# capture with its share of the quiet time between captures. The anchor
# (CaptureFrameBench, Google Benchmark, CPU time per encode, one process of 20
# encodes) runs on the same screen once after each measured capture, while the
# application waits for its next one: on a shared machine whose load changes
# by the minute, both sides are sampled over the same minutes. Prints min and
# median of both and their ratio, and the resident memory at the end, with a
# system tray on the display when trayer is installed (see TrayHost.sh;
# TB_BENCH_TRAY=0 measures the status window instead). Needs ImageMagick.
set -euo pipefail
bin=$(realpath "${1:-build/tbDuzuzaririr}")
want=${2:-30}
anchor=$(realpath "${3:-build-bench/bench/CaptureFrameBench}")
base=$(mktemp -d /tmp/tb-capture-XXXXXX)
mkdir -p "$base"/{home,data/tbDuzuzaririr,config,cache,run}
chmod 700 "$base/run"
printf 'interval\t2\nquality\t70\ncleanupDays\t45\nweekStart\t1\nlastActivityID\t100\nEntryRoundTo\t15\ncheckForUpdates\t-1\nappAnalyticsEnabled\t-1\n' \
  > "$base/data/tbDuzuzaririr/tbDuzuzaririr.preferences"

lines=()
for l in $(seq 0 40); do
  lines+=(-annotate "+60+$((90 + l * 22))" "Line ${l}: int main() { return capture($((l * 37))); } // the quick brown fox")
done
convert -size 1920x1080 "gradient:rgb(40,120,200)-rgb(240,60,90)" \
  \( -size 900x500 xc: +noise Random -blur 0x3 \) -geometry +980+80 -composite \
  -fill white -draw "rectangle 40,60 940,1040" -fill black -font DejaVu-Sans -pointsize 16 "${lines[@]}" \
  "$base/desktop.png"

display=150
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp > "$base/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
cleanup() {
  [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null || true
}
tray_pid=
trap cleanup EXIT
# display ends with status 1 once the picture is set; the picture stays.
DISPLAY=":$display" display -window root "$base/desktop.png" 2>/dev/null || true
. "$(dirname "$0")/TrayHost.sh"
start_tray_host ":$display" "$base/tray.log"

# One process per repetition: the library's own repetitions abort the whole
# run when one of them settles on another iteration count.
run_anchor() {
  DISPLAY=":$display" "$anchor" --benchmark_filter=BM_EncodeFrame --benchmark_format=json 2>/dev/null \
    | python3 -c 'import json,sys
runs=[b["cpu_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type")=="iteration" and "error_message" not in b]
print(" ".join("%.3f" % r for r in runs), end=" ")' || true
}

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

cpu_ns() { cat /proc/"$app"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'; }
count() { (find "$base/data/tbDuzuzaririr/Zizazoduvud" -name '*.jpg' 2>/dev/null || true) | wc -l; }
samples=()
anchors=
last=-1
previous=
while kill -0 "$app" 2>/dev/null; do
  n=$(count)
  if [ "$n" -ne "$last" ]; then
    now=$(cpu_ns)
    measured=
    if [ "$n" -gt 3 ] && [ -n "$previous" ]; then
      samples+=("$(( (now - previous) / (n - last) ))")
      measured=1
    fi
    previous=$now
    last=$n
    # Well inside the interval: the anchor is done before the next capture.
    [ -n "$measured" ] && anchors+="$(run_anchor)"
    [ "$n" -ge $((want + 3)) ] && break
  fi
  sleep 0.05
done
rss=$(awk '/^VmRSS|^RssAnon|^RssShmem/{printf " %s %s kB;", $1, $2}' /proc/"$app"/status)
kill "$app"
wait "$runner" || true
grep -q "No system tray available" "$base/app.log" && tray_host="none (the status window is shown)"
python3 - "$anchors" "${samples[*]}" "$rss" "$tray_host" <<'REPORT'
import statistics, sys
anchor = [float(x) for x in sys.argv[1].split()]
app = [int(x) / 1e6 for x in sys.argv[2].split()]
if not app:
    sys.exit("no captures were measured")
print(f"capture in the application, CPU ms per capture ({len(app)} captures): "
      f"min {min(app):.2f}, median {statistics.median(app):.2f}")
print(f"anchor, JPEG encode of the same frame, CPU ms ({len(anchor)} repetitions): "
      f"min {min(anchor):.2f}, median {statistics.median(anchor):.2f}")
print(f"ratio application / anchor: min {min(app) / min(anchor):.2f}, "
      f"median {statistics.median(app) / statistics.median(anchor):.2f}")
print(f"resident memory at the end:{sys.argv[3]} system tray: {sys.argv[4]}")
REPORT
