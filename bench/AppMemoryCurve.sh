#!/usr/bin/env bash
# Resident memory of the application against the number of captures it wrote,
# or around its windows opened and closed.
#
#   bench/AppMemoryCurve.sh [binary] [captures]        (defaults: build/tbDuzuzaririr, 1000)
#   bench/AppMemoryCurve.sh [binary] windows [times]   (default: each window 3 times)
#
# Runs the Release application on a private Xvfb (1920x1080) and session bus,
# with a HOME of its own whose settings ask for a capture every 2 s (the
# shortest interval the timer takes), and prints a line whenever the number of
# files grew: captures, VmRSS, RssAnon, RssFile, RssShmem (KiB). After the last
# capture it waits for one more interval at rest, prints that figure with
# `ps -o rss` and ends the application. The captures are made with a system
# tray on the display when trayer is installed, as on a desktop (see
# TrayHost.sh; TB_BENCH_TRAY=0 leaves the status window up instead).
#
# With "windows" the settings ask for a capture a minute; the time database is
# filled with 10,000 entries and today's folder with 200 captures, and through
# the status window (the stand-in for the tray under Xvfb) each window is
# opened and closed (Ctrl+W) the given number of times: the Reports window
# holding a list of the 10,000 entries, run to its pages (Ctrl+R) before it
# closes (opened by a later start handing the report file over); the entry
# browser; the screenshot browser (stepped through 40 captures with the Right
# key); Preferences. Before a window's first
# opening and after each close, once the process is idle (its CPU time still
# for a second), it prints RssAnon (the process's own memory; library pages
# come and go with the page cache) and the change since before that window's
# first opening. Needs xdotool, sqlite3 and ImageMagick.
set -euo pipefail
bin=$(realpath "${1:-build/tbDuzuzaririr}")
want=${2:-1000}
times=${3:-3}
interval=2
[ "$want" = windows ] && interval=60
base=$(mktemp -d /tmp/tb-memory-XXXXXX)
mkdir -p "$base"/{home,data/tbDuzuzaririr,config,cache,run}
chmod 700 "$base/run"
printf 'interval\t%s\nquality\t70\ncleanupDays\t45\nweekStart\t1\nlastActivityID\t100\nEntryRoundTo\t15\ncheckForUpdates\t1\nappAnalyticsEnabled\t1\n' \
  "$interval" > "$base/data/tbDuzuzaririr/tbDuzuzaririr.preferences"

display=140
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

# Runs a command in the application's environment (in place of the shell
# that calls it).
run() {
  exec env -i PATH=/usr/bin:/bin DISPLAY=":$display" HOME="$base/home" XDG_DATA_HOME="$base/data" \
    XDG_CONFIG_HOME="$base/config" XDG_CACHE_HOME="$base/cache" XDG_RUNTIME_DIR="$base/run" LANG=C.UTF-8 TZ=UTC "$@"
}

launch() {
  (run dbus-run-session -- "$bin") > "$base/app.log" 2>&1 &
  runner=$!
  app=
  for _ in $(seq 50); do
    app=$(pgrep -P "$runner" -f "^$bin" | head -1 || true)
    [ -n "$app" ] && break
    sleep 0.2
  done
  [ -n "$app" ] || { echo "the application did not start" >&2; exit 1; }
}

started() {
  for _ in $(seq 300); do
    grep -q "Service timer interval is" "$base/app.log" && return 0
    sleep 0.1
  done
  echo "the application did not arm its timer" >&2
  exit 1
}

windows() {
  local data="$base/data/tbDuzuzaririr"
  # A first start makes the time database; it is then filled.
  launch
  started
  kill "$app"
  wait "$runner" || true
  sqlite3 "$data/time.db" "INSERT OR IGNORE INTO activities(id, name) VALUES (900, 'Work'), (901, 'Mail');
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
    INSERT INTO entries(dateTime, duration, activityId, entry)
    SELECT datetime('now', 'start of day', '-' || (i * 17) || ' minutes'), 0.25 + (i % 31) * 0.25, 900 + i % 2,
           'entry number ' || i || CASE WHEN i % 7 = 0 THEN ' with a longer note that needs a second line' ELSE '' END
    FROM n;"
  local dbfile
  dbfile=$(printf '{"relative":"time.db","absolute":"%s"}' "$data/time.db" | base64 -w0)
  printf '%s\n' '{"FileVersion": 2, "ZadaruVersion": "2.0.9",' \
    " \"Connection\": {\"db\": \"SQLite\", \"dbFile\": \"$dbfile\"}," \
    ' "Styles": [{"Name": "DefaultStyle", "TextFont": "Liberation Sans", "TextSize": 9}],' \
    ' "Bands": [{"type": "Body", "index": 0, "top": 0, "height": 14, "Items": [' \
    '   {"type": "field", "uid": "When", "FieldName": "entries.dateTime", "position": [0, 0, 110, 12]},' \
    '   {"type": "field", "uid": "Hours", "FieldName": "entries.duration", "Format": "#,##0.00", "position": [120, 0, 50, 12]},' \
    '   {"type": "field", "uid": "What", "FieldName": "entries.entry", "canGrow": true, "position": [180, 0, 300, 12]}]}]}' \
    > "$base/List.zadaru_report"
  # Today's captures (the application's clock is UTC), from two desktop-like
  # pictures, as hard links.
  local day
  day="$data/Zizazoduvud/$(date -u +%Y)/$(date -u +%-m)/$(date -u +%-d)"
  mkdir -p "$day"
  for i in 1 2; do
    convert -size 1920x1080 "gradient:rgb($((60 * i)),120,200)-rgb(240,$((80 * i)),90)" \
      -fill black -font DejaVu-Sans -pointsize 18 -annotate +60+200 "Picture $i: int main() { return $i; }" \
      -quality 70 "$base/p$i.jpg"
  done
  for s in $(seq 0 99); do
    ln "$base/p1.jpg" "$day/$((s / 60))-$((s % 60))-0_disp-1_pos0x0.jpg"
    ln "$base/p2.jpg" "$day/$((s / 60))-$((s % 60))-0_disp-2_pos1920x0.jpg"
  done
  chmod -R go-rwx "$data"
  launch
  started

  x() { DISPLAY=":$display" xdotool "$@"; }
  anon() { awk '/^RssAnon/{print $2}' "/proc/$app/status"; }
  ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
  # Until the process's CPU time stays still for a second (at most 120 s).
  idle() {
    local last now still=0
    last=$(ticks)
    for _ in $(seq 240); do
      sleep 0.5
      now=$(ticks)
      if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
      [ "$still" -ge 2 ] && return 0
      last=$now
    done
    echo "# the application did not come to rest" >&2
  }
  # The visible window whose title matches (up to 20 s).
  window() {
    local id
    for _ in $(seq 200); do
      id=$(x search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.1
    done
    echo "# no window titled $1" >&2
    return 1
  }
  gone() {
    for _ in $(seq 200); do
      x search --onlyvisible --name "$1" > /dev/null 2>&1 || return 0
      sleep 0.1
    done
    echo "# the window titled $1 did not close" >&2
  }
  # The status window's buttons, by their centres (top left, no window manager).
  button() {
    case $1 in
    browser) x mousemove 120 22 click 1 ;;
    entries) x mousemove 120 48 click 1 ;;
    preferences) x mousemove 120 126 click 1 ;;
    esac
  }
  idle
  echo "# window pass RssAnon(KiB) change(KiB); application $bin, pid $app, home $base"
  local w pass before now id title
  for w in reports entries browser preferences; do
    idle
    before=$(anon)
    echo "$w before $before 0"
    for pass in $(seq "$times"); do
      case $w in
      reports)
        # A later start hands the file to this one, which opens it in a window.
        (run "$bin" "$base/List.zadaru_report") > "$base/second.log" 2>&1 || true
        title='Reports - List'
        id=$(window "$title")
        idle
        x windowfocus "$id"
        sleep 0.3
        x key ctrl+r
        sleep 1
        idle
        [ "$pass" = 1 ] && DISPLAY=":$display" import -window root "$base/reports-run.png"
        ;;
      entries) button entries; title='Entry Browser$'; id=$(window "$title"); idle ;;
      browser)
        button browser; title=' - Browser$'; id=$(window "$title"); idle
        # Through the day as a user steps: each step decodes pictures ahead.
        x windowfocus "$id"
        sleep 0.3
        for _ in $(seq 40); do x key Right; done
        idle
        ;;
      preferences) button preferences; title='Preferences$'; id=$(window "$title"); idle ;;
      esac
      [ "$pass" = 1 ] && [ "$w" != reports ] && DISPLAY=":$display" import -window root "$base/$w.png"
      x windowfocus "$id"
      sleep 0.3
      x key ctrl+w
      gone "$title"
      # The application gives freed memory back at once and again 2 s after
      # a window closes.
      sleep 3
      idle
      now=$(anon)
      echo "$w $pass $now $((now - before))"
    done
  done
  echo "# screenshots: $base/*.png; log: $base/app.log"
  kill "$app"
  wait "$runner" || true
}

if [ "$want" = windows ]; then
  windows
  exit 0
fi

. "$(dirname "$0")/TrayHost.sh"
start_tray_host ":$display" "$base/tray.log"
launch
status() { awk '/^VmRSS|^RssAnon|^RssFile|^RssShmem/{printf " %s", $2}' "/proc/$app/status"; }
echo "# captures VmRSS RssAnon RssFile RssShmem (KiB); application $bin, pid $app, home $base"
sleep 1
grep -q "No system tray available" "$base/app.log" && tray_host="none (the status window is shown)"
echo "# system tray: $tray_host"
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
