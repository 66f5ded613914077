#!/usr/bin/env bash
# The screenshot browser in the running application, each figure with its
# anchor measured in the same run:
#   - opening a day of 8,640 captures (two displays each) to its first picture,
#     against a plain read of that day's folder (BrowserBench's
#     BM_PlainDirectoryRead pointed at the same folder);
#   - a step to the next capture (the Right key), against a letter typed into
#     the Entry field of the same window;
#   - a capture while the browser is open, against a capture while it is closed.
#
#   bench/AppBrowserCost.sh [binary] [anchor] [repetitions]
#     (defaults: build-rel/tbDuzuzaririr, build-rel/bench/BrowserBench, 20)
#
# The day: captures every 5 s from 00:00:00 to 11:59:55 of today, made of
# twelve desktop-like 1920x1080 pictures (hard links, ~2 MB of disk). The
# application runs with a time zone in which it is just past noon, so its own
# captures come after the day's last, as they do for a user. Release build,
# private Xvfb (1920x1080x24) with a desktop picture, a session bus and a HOME
# of its own; the browser is opened from the status window (the stand-in for
# the tray under Xvfb) and driven with xdotool. CPU time is read from
# /proc/PID/task/*/schedstat: all threads ("all"), and the main thread alone
# ("main", the one that paints). Opening and steps: from the action until the
# process has been quiet for 100 ms (a capture cannot fall in between: the
# first run captures once an hour). Captures: the second run captures every
# 2 s; a capture's CPU is that of the busy stretch in which it writes its
# file. Prints min and median of each and the ratios.
# Needs ImageMagick and xdotool.
set -euo pipefail
bin=$(realpath "${1:-build-rel/tbDuzuzaririr}")
anchor=$(realpath "${2:-build-rel/bench/BrowserBench}")
reps=${3:-20}
base=$(mktemp -d /tmp/tb-browsercost-XXXXXX)
mkdir -p "$base"/{home,data/tbDuzuzaririr,config,cache,run,pictures}
chmod 700 "$base/run"

# A time zone in which it is 12:05 now (POSIX TZ: the offset west of UTC).
now_utc=$((10#$(date -u +%H) * 60 + 10#$(date -u +%M)))
east=$(((12 * 60 + 5 - now_utc + 24 * 60) % (24 * 60)))
[ $east -gt $((12 * 60)) ] && east=$((east - 24 * 60))
if [ $east -ge 0 ]; then tz=$(printf 'LOC-%d:%02d' $((east / 60)) $((east % 60)))
else tz=$(printf 'LOC+%d:%02d' $((-east / 60)) $((-east % 60))); fi
export TZ=$tz

for i in $(seq 12); do
  lines=()
  for l in $(seq 0 19); do
    lines+=(-annotate "+60+$((650 + l * 19))" "Line ${l} of picture ${i}: int main() { return capture($((l * i))); }")
  done
  convert -size 1920x1080 "gradient:rgb($((20 * i % 255)),120,200)-rgb(240,$((15 * i % 255)),90)" \
    \( -size 900x500 xc: +noise Random -blur 0x3 \) -geometry +900+80 -composite \
    -fill white -draw "rectangle 40,620 1880,1040" -fill black -font DejaVu-Sans -pointsize 16 "${lines[@]}" \
    -quality 70 -sampling-factor 2x2 "$base/pictures/p$i.jpg"
done
cp "$base/pictures/p3.jpg" "$base/desktop.jpg"
day="$base/data/tbDuzuzaririr/Zizazoduvud/$(date +%Y)/$(date +%-m)/$(date +%-d)"
mkdir -p "$day"
python3 - "$base/pictures" "$day" <<'LINKS'
import os, sys
pictures, day = sys.argv[1], sys.argv[2]
for i, s in enumerate(range(0, 12 * 3600, 5)):
    name = f"{s // 3600}-{s % 3600 // 60}-{s % 60}"
    a = i % 6 * 2 + 1
    os.link(f"{pictures}/p{a}.jpg", f"{day}/{name}_disp-1_pos0x0.jpg")
    os.link(f"{pictures}/p{a + 1}.jpg", f"{day}/{name}_disp-2_pos1920x0.jpg")
LINKS
chmod -R go-rwx "$base/data"
echo "day folder: $day ($(ls -U "$day" | wc -l) files), TZ=$TZ, local time $(date +%H:%M)"

display=160
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp -noreset > "$base/xvfb.log" 2>&1 &
xvfb=$!
app=
runner=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$runner" ] && wait "$runner" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
DISPLAY=":$display" display -window root "$base/desktop.jpg" 2>/dev/null || true
x() { DISPLAY=":$display" xdotool "$@"; }

start_app() {  # $1: capture interval in seconds
  printf 'interval\t%s\nquality\t70\ncleanupDays\t45\nweekStart\t1\nlastActivityID\t100\nEntryRoundTo\t15\ncheckForUpdates\t-1\nappAnalyticsEnabled\t-1\n' \
    "$1" > "$base/data/tbDuzuzaririr/tbDuzuzaririr.preferences"
  env -i PATH=/usr/bin:/bin DISPLAY=":$display" HOME="$base/home" XDG_DATA_HOME="$base/data" \
    XDG_CONFIG_HOME="$base/config" XDG_CACHE_HOME="$base/cache" XDG_RUNTIME_DIR="$base/run" LANG=C.UTF-8 TZ="$TZ" \
    dbus-run-session -- "$bin" > "$base/app-$1.log" 2>&1 &
  runner=$!
  app=
  for _ in $(seq 50); do
    app=$(pgrep -P "$runner" -f "^$bin" | head -1 || true)
    [ -n "$app" ] && break
    sleep 0.2
  done
  [ -n "$app" ] || { echo "the application did not start" >&2; exit 1; }
}
stop_app() {
  kill "$app" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  app=
  runner=
}
cpu_all() { cat /proc/"$app"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'; }
open_browser() { x mousemove 119 22 click 1; }     # "Show Screenshot Browser" in the status window

# Run 1's measurements. A focused line field repaints its blinking cursor
# twice a second (about 0.7 ms each): each action starts just after such a
# blink, and its CPU is counted until the process has been quiet for 100 ms,
# which ends long before the next blink for a step or a letter.
driver() {
  python3 - "$app" ":$display" "$reps" "$base" <<'DRIVER'
import glob, subprocess, sys, time
pid, display, reps, base = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
environment = {"DISPLAY": display, "PATH": "/usr/bin:/bin"}
def cpu():
    total = 0
    for f in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            total += int(open(f).read().split()[0])
        except OSError:
            pass
    return total, int(open(f"/proc/{pid}/task/{pid}/schedstat").read().split()[0])
def x(*args):
    subprocess.run(["xdotool", *args], env=environment, check=True)
def quiet(ms):
    last = cpu(); still = time.monotonic()
    while time.monotonic() - still < ms / 1000:
        time.sleep(0.01)
        now = cpu()
        if now != last:
            last = now; still = time.monotonic()
    return last
def measure(*action):
    quiet(100)
    start = time.monotonic()
    last = cpu()
    while time.monotonic() - start < 0.6:  # the next blink
        time.sleep(0.005)
        if cpu() != last:
            break
    before = quiet(20)
    x(*action)
    after = quiet(100)
    return after[0] - before[0], after[1] - before[1]
def report(name, values):
    print(name + " " + ";".join(f"{a} {m}" for a, m in values), flush=True)
def screenshot(name):
    subprocess.run(["import", "-window", "root", f"{base}/{name}.png"], env=environment)
time.sleep(1)
opens = []
for i in range(5):
    opens.append(measure("mousemove", "119", "22", "click", "1"))  # "Show Screenshot Browser"
    if i == 0:
        screenshot("opened")
    if i < 4:
        x("key", "ctrl+w")
report("open", opens)
# Opened on the day's last capture: to its start, then on.
x("key", "Prior", "Prior", "Prior")
report("step", [measure("key", "Right") for _ in range(reps)])
screenshot("stepped")
# The anchor: a letter typed into the Entry field of the same window. The
# field is clicked into: the Tab order of the window changes as its controls
# do, and a letter typed into a button costs nothing.
x("mousemove", "1042", "890", "click", "1")
letters = []
for i in range(reps):
    if i % 15 == 14:
        x("key", "ctrl+a", "BackSpace")
    letters.append(measure("key", "a"))
report("letter", letters)
screenshot("typed")
x("key", "Escape")
DRIVER
}

# ---- run 1: no captures; opening and stepping
start_app 3600
sleep 8
driver > "$base/run1.txt"
stop_app

# ---- run 2: a capture every 2 s, the browser closed, then open. A
# capture's CPU is that of the busy stretch (ended by 300 ms without CPU) in
# which the day folder changed: the cursor blinks of an open window between
# captures are not a capture's.
captures() {
  python3 - "$app" "$day" "$1" <<'CAPTURES'
import glob, os, sys, time
pid, day, want = sys.argv[1], sys.argv[2], int(sys.argv[3])
def cpu():
    total = 0
    for f in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            total += int(open(f).read().split()[0])
        except OSError:
            pass
    return total
costs = []
last = cpu(); stamp = os.stat(day).st_mtime_ns
start = None; changed = False; quiet_since = time.monotonic()
while len(costs) < want:
    time.sleep(0.005)
    now = cpu(); moment = time.monotonic()
    if now != last:
        if start is None:
            start = last
        quiet_since = moment
    mtime = os.stat(day).st_mtime_ns
    if mtime != stamp:
        stamp = mtime; changed = True
        if start is None:
            start = last
            quiet_since = moment
    if start is not None and moment - quiet_since > 0.3:
        if changed:
            costs.append(now - start)
        start = None; changed = False
    last = now
print(" ".join(str(c) for c in costs))
CAPTURES
}
# The desktop picture again, should anything have cleared it.
DISPLAY=":$display" display -window root "$base/desktop.jpg" 2>/dev/null || true
start_app 2
sleep 8
captures 3 > /dev/null
closed=$(captures "$reps")
open_browser
sleep 3
captures 3 > /dev/null
opened=$(captures "$reps")
DISPLAY=":$display" import -window root "$base/capturing.png"
stop_app

anchors=$(for _ in 1 2 3; do
  TB_BROWSER_BENCH_DAY="$day" DISPLAY=":$display" "$anchor" --benchmark_filter='PlainDirectoryRead|ListAndGroupDay' \
    --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null
done | python3 -c '
import json, sys
text = sys.stdin.read()
dec = json.JSONDecoder(); at = 0; plain = []; listing = []
while at < len(text):
    while at < len(text) and text[at].isspace(): at += 1
    if at >= len(text): break
    doc, at = dec.raw_decode(text, at)
    for b in doc["benchmarks"]:
        if b.get("run_type") != "iteration": continue
        ms = b["cpu_time"] if b.get("time_unit") == "ms" else b["cpu_time"] / 1e6
        (plain if "Plain" in b["name"] else listing).append(ms)
print(" ".join("%.4f" % v for v in plain) + "|" + " ".join("%.4f" % v for v in listing))')

python3 - "$(awk '$1 == "open" {$1 = ""; print}' "$base/run1.txt")" "$(awk '$1 == "step" {$1 = ""; print}' "$base/run1.txt")" \
  "$(awk '$1 == "letter" {$1 = ""; print}' "$base/run1.txt")" "$closed" "$opened" "$anchors" <<'REPORT'
import statistics, sys
def pairs(text):
    out = [tuple(int(v) / 1e6 for v in p.split()) for p in text.split(";") if p.strip()]
    return [a for a, _ in out], [m for _, m in out]
def fig(values):
    return f"min {min(values):.2f}, median {statistics.median(values):.2f}"
def ratio(a, b):
    return f"min {min(a) / min(b):.2f}, median {statistics.median(a) / statistics.median(b):.2f}"
open_all, open_main = pairs(sys.argv[1])
step_all, step_main = pairs(sys.argv[2])
letter_all, letter_main = pairs(sys.argv[3])
closed = [int(v) / 1e6 for v in sys.argv[4].split()]
opened = [int(v) / 1e6 for v in sys.argv[5].split()]
plain, listing = ([float(v) for v in part.split()] for part in sys.argv[6].split("|"))
print(f"open the day (click to rest), CPU ms, {len(open_all)} times: all threads {fig(open_all)}; main thread {fig(open_main)}")
print(f"  anchor, plain read of the day folder, CPU ms: {fig(plain)}; the listing alone (ListDay) {fig(listing)}")
print(f"  ratio open (all threads) / plain read: {ratio(open_all, plain)}; listing / plain read: {ratio(listing, plain)}")
print(f"step to the next capture (Right key), CPU ms, {len(step_all)} steps: all threads {fig(step_all)}; main thread {fig(step_main)}")
print(f"  anchor, a letter typed into Entry: all threads {fig(letter_all)}; main thread {fig(letter_main)}")
print(f"  ratio step / letter: all threads {ratio(step_all, letter_all)}; main thread {ratio(step_main, letter_main)}")
print(f"a capture, CPU ms (all threads): browser closed {fig(closed)}; browser open {fig(opened)}")
print(f"  ratio open / closed: {ratio(opened, closed)}")
REPORT
echo "screenshots: $base/opened.png $base/stepped.png $base/typed.png $base/capturing.png"
