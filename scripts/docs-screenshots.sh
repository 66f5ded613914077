#!/usr/bin/env bash
# Makes the README's pictures again: docs/browser.png (the screenshot browser)
# and docs/reports.png (the Reports window). Builds the application (Release,
# into build/), starts it under Xvfb in a throw-away home that holds a day of
# made-up captures, opens both windows from its status window as a user would
# (keyboard) and captures each window. Nothing of the real home is touched.
#   scripts/docs-screenshots.sh [output folder]   (default: docs/)
# TB_APP=<executable> uses an application already built instead.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--on-display" ]; then
  out=$(realpath -m "${1:-docs}")
  mkdir -p "$out"
  if [ -z "${TB_APP:-}" ]; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTB_BUILD_TESTS=OFF >/dev/null
    cmake --build build --target tbDuzuzaririr
    export TB_APP=$PWD/build/tbDuzuzaririr
  fi
  export TB_APP=$(realpath "$TB_APP")
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" --on-display "$out"
fi
out=$2

home=$(mktemp -d)
app=
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
export TZ=UTC LANG=C.UTF-8
unset LC_ALL LC_TIME
unset TB_BUGREPORT_URL TB_ANALYTICS_HOST TB_UPDATE_FEED_URL
data=$XDG_DATA_HOME/tbDuzuzaririr
day=$(date +%Y)/$(date +%-m)/$(date +%-d)
captures=$data/Zizazoduvud/$day
mkdir -p "$captures" "$XDG_CONFIG_HOME"
chmod -R 700 "$home"

# The settings: a capture a day (the first one, 5 s after start, is removed
# below), no update check, two activities.
printf '%s\t%s\n' \
  interval 86400 \
  checkForUpdates 0 \
  activities '[{"id":1,"name":"Design","publish":true,"mappings":{}},{"id":2,"name":"Meetings","publish":false,"mappings":{}}]' \
  lastActivityID 2 \
  > "$data/tbDuzuzaririr.preferences"

# A working day of made-up captures: a desktop with an editor whose text grows.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
mono=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
lines=("Weekly report" "- logo drafts for the spring campaign" "- review with the print shop"
       "- colour proofs: cover and back" "- invoices sent" "- plan for next week")
for i in 0 1 2 3 4 5; do
  hour=$((9 + i))
  text=$(printf '%s\n' "${lines[@]:0:$((i + 1))}")
  convert -size 1280x800 gradient:'#3b6e8f'-'#17323f' \
    -fill '#f4f4f0' -stroke '#c8c8c0' -draw 'roundrectangle 120,90 1040,690 6,6' \
    -fill '#dcdcd6' -stroke none -draw 'rectangle 121,91 1039,122' \
    -font "$font" -pointsize 16 -fill '#333333' -annotate +140+113 "notes.txt — Editor" \
    -font "$mono" -pointsize 20 -fill '#222222' -annotate +150+170 "$text" \
    -fill '#2c2c2c' -draw 'rectangle 0,770 1280,800' \
    -font "$font" -pointsize 14 -fill '#e0e0e0' -annotate +1180+790 "$(printf '%02d:00' "$hour")" \
    -quality 80 "$captures/${hour}-0-00_disp-1_pos0x0.jpg"
done
chmod 600 "$captures"/*.jpg

"$TB_APP" >"$home/app.log" 2>&1 &
app=$!

status=$(xdotool search --sync --onlyvisible --name '^Tarrowby Zizazoduvud$' | head -n1)
# The first capture comes 5 s after start: wait for it and take it away, so
# the browser opens on the made-up day's last capture.
for _ in $(seq 1 100); do
  extra=$(find "$data/Zizazoduvud" -name '*.jpg' ! -name '*-0-00_disp-1_pos0x0.jpg' | head -n1)
  [ -n "$extra" ] && break
  sleep 0.1
done
find "$data/Zizazoduvud" -name '*.jpg' ! -regex '.*/\(9\|1[0-4]\)-0-00_disp-1_pos0x0\.jpg' -delete

press() {  # press <window> <keys...>: the keys typed into that window
  local window=$1; shift
  xdotool windowfocus --sync "$window"
  xdotool key --window "$window" --delay 80 "$@"
}
shoot() {  # shoot <window title> <file> [keys typed first...]
  local window title=$1 file=$2
  shift 2
  window=$(xdotool search --sync --onlyvisible --name "$title" | head -n1)
  xdotool windowmove --sync "$window" 20 20 || true
  sleep 1.5  # the window draws its contents
  if [ $# -gt 0 ]; then press "$window" "$@"; sleep 1; fi
  import -window "$window" "$file"
  echo "wrote $file"
}

# The status window's buttons, in the tray menu's order: the first is
# "Show Screenshot Browser", the third "Reports".
# The browser steps to the day's last capture with the right arrow key.
press "$status" space
shoot '^Tarrowby Zizazoduvud - Browser$' "$out/browser.png" Right Right Right Right Right
press "$status" Tab Tab space
shoot '^Tarrowby Zizazoduvud - Reports$' "$out/reports.png"
