#!/usr/bin/env bash
# Resident memory of the application around the screenshot browser.
#
#   bench/BrowserMemoryTrial.sh [binary] [seconds of playing]   (defaults: build/tbDuzuzaririr, 120)
#
# Builds a day of 8,640 captures (every 10 s) of two 1920x1080 displays from
# twelve desktop-like pictures (hard links, so the day takes ~2 MB of disk),
# starts the Release application on a private Xvfb and session bus with a HOME
# of its own, and through its status window (the stand-in for the tray under
# Xvfb) opens the browser, presses Play, and closes the window with Ctrl+W.
# Prints VmRSS before opening, the peak (VmHWM) and the range while playing,
# and VmRSS after the window has gone, each with its parts: RssAnon (the
# process's own memory) and RssFile/RssShmem (library pages, which the kernel
# also drops and maps again as the page cache comes under pressure on a busy
# machine, so that part of a difference is noisy). Needs ImageMagick and xdotool.
set -euo pipefail
bin=$(realpath "${1:-build/tbDuzuzaririr}")
playing=${2:-120}
base=$(mktemp -d /tmp/tb-browser-XXXXXX)
mkdir -p "$base"/{home,data/tbDuzuzaririr,config,cache,run,pictures}
chmod 700 "$base/run"
printf 'interval\t60\nquality\t70\ncleanupDays\t45\nweekStart\t1\nlastActivityID\t100\nEntryRoundTo\t15\ncheckForUpdates\t1\nappAnalyticsEnabled\t1\n' \
  > "$base/data/tbDuzuzaririr/tbDuzuzaririr.preferences"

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
# Today's folder, so the browser opens on it.
day="$base/data/tbDuzuzaririr/Zizazoduvud/$(date +%Y)/$(date +%-m)/$(date +%-d)"
mkdir -p "$day"
# One process for the 17,280 links: a process per link takes minutes.
python3 - "$base/pictures" "$day" <<'LINKS'
import os, sys
pictures, day = sys.argv[1], sys.argv[2]
for i, s in enumerate(range(0, 86400, 10)):
    name = f"{s // 3600}-{s % 3600 // 60}-{s % 60}"
    a = i % 6 * 2 + 1
    os.link(f"{pictures}/p{a}.jpg", f"{day}/{name}_disp-1_pos0x0.jpg")
    os.link(f"{pictures}/p{a + 1}.jpg", f"{day}/{name}_disp-2_pos1920x0.jpg")
LINKS
chmod -R go-rwx "$base/data"

display=140
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp > "$base/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 2
env -i PATH=/usr/bin:/bin DISPLAY=":$display" HOME="$base/home" XDG_DATA_HOME="$base/data" \
  XDG_CONFIG_HOME="$base/config" XDG_CACHE_HOME="$base/cache" XDG_RUNTIME_DIR="$base/run" LANG=C.UTF-8 TZ=UTC \
  dbus-run-session -- "$bin" > "$base/app.log" 2>&1 &
runner=$!
sleep 20  # start-up and the first capture, 5 s in
app=$(pgrep -P "$runner" -f "^$bin" | head -1)
rss() { awk -v f="$1" '$1 == f":" {print $2}' "/proc/$app/status"; }
parts() { echo "RssAnon $(rss RssAnon), RssFile $(rss RssFile), RssShmem $(rss RssShmem)"; }
x() { DISPLAY=":$display" xdotool "$@"; }

before=$(rss VmRSS)
anonBefore=$(rss RssAnon)
echo "at rest before opening: VmRSS $before KiB ($(parts)) (home $base)"
x mousemove 119 22 click 1      # "Show Screenshot Browser" in the status window
sleep 10
x mousemove 1540 142 click 1    # the Play segment of the browser's toolbar
low=999999999; high=0
end=$((SECONDS + playing))
while [ $SECONDS -lt $end ]; do
  now=$(rss VmRSS)
  [ "$now" -lt "$low" ] && low=$now
  [ "$now" -gt "$high" ] && high=$now
  sleep 0.2
done
DISPLAY=":$display" import -window root "$base/playing.png"
echo "playing ${playing} s: VmRSS from $low to $high KiB, peak since start (VmHWM) $(rss VmHWM) KiB"
x mousemove 800 500 click 1
sleep 0.5
x key ctrl+w
sleep 10
DISPLAY=":$display" import -window root "$base/closed.png"
after=$(rss VmRSS)
echo "after closing: VmRSS $after KiB ($((after - before)) KiB above the figure before opening, RssAnon $(($(rss RssAnon) - anonBefore)) of it); $(parts); ps -o rss: $(ps -o rss= -p "$app")"
echo "screenshots: $base/playing.png $base/closed.png"
kill "$app"
wait "$runner" || true
