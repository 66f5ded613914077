#!/usr/bin/env bash
# Quits the Release application again and again while a Reports window holds
# a changed report that is running, under Xvfb, and tells how each run ended:
#   sigterm   SIGTERM (as logout sends it): no question may come up, the
#             changed report must be kept in the recovery folder;
#   quit      the status window's Quit, "Quit" in the quit question, then
#             "Don't Save" in the save question;
#   cancel    as quit, but "Cancel" in the save question: the application
#             must still run afterwards (it is then ended with SIGTERM).
# A run passes when the process has exited (status 0) within 3 s of the last
# step and left no crash file. TB_RUNS sets the runs of each kind (50), TB_JOBS
# the build jobs (4); arguments choose the kinds (all three by default):
#   TB_RUNS=50 scripts/quit-release-runs.sh sigterm quit
#
# The report is the long list of time entries of a filled time database; it is
# brought into the window as a kept recovery copy (which opens as a changed
# report) and run with Ctrl+R.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" != --inner ]]; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTB_BUILD_TESTS=OFF >/dev/null
    cmake --build build --target tbDuzuzaririr -j "${TB_JOBS:-4}" >/dev/null
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" --inner "$@"
fi
shift
kinds=("$@")
[[ ${#kinds[@]} -gt 0 ]] || kinds=(sigterm quit cancel)
runs=${TB_RUNS:-50}
app="$PWD/build/tbDuzuzaririr"

work=$(mktemp -d)
app_pid=
cleanup() {
    [[ -n "$app_pid" ]] && kill -KILL "$app_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
home="$work/home"
mkdir -p "$home/.local/share" "$home/.config" "$home/.cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime"
export QT_QPA_PLATFORM=xcb TZ=UTC LANG=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS
data="$XDG_DATA_HOME/tbDuzuzaririr"
recovered="$data/Recovered Reports"
log="$work/app.log"

# Waits (up to $2 s) for a visible window whose name matches $1; prints its id.
window() {
    local id
    for _ in $(seq 1 $(( ${2:-20} * 10 ))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
        if [[ -n "$id" ]]; then echo "$id"; return 0; fi
        sleep 0.1
    done
    return 1
}

# Waits (up to 30 s) for a line in the application's log.
logged() {
    for _ in $(seq 1 300); do
        grep -q -- "$1" "$log" 2>/dev/null && return 0
        kill -0 "$app_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

start() {
    : >"$log"
    "$app" >"$log" 2>&1 &
    app_pid=$!
    logged "Service timer interval is"
}

# Seconds (with hundredths) the process took to exit, or "hung".
await_exit() {
    local started=$(date +%s%N)
    for _ in $(seq 1 300); do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            local rc=0
            wait "$app_pid" || rc=$?
            app_pid=
            printf '%d.%02d %d\n' $(( ($(date +%s%N) - started) / 1000000000 )) \
                $(( ($(date +%s%N) - started) / 10000000 % 100 )) "$rc"
            return 0
        fi
        sleep 0.01
    done
    echo "hung 0"
}

# Presses a button of the status window (at the top left of the screen,
# no window manager), by its centre: "Reports" or "Quit".
status_button() {
    case $1 in
    Reports) xdotool mousemove 120 74 click 1 ;;
    Quit) xdotool mousemove 120 296 click 1 ;;
    esac
}

# First start: the time database is made; then it is filled.
start
kill -TERM "$app_pid"; wait "$app_pid" || true; app_pid=
sqlite3 "$data/time.db" "INSERT OR IGNORE INTO activities(id, name) VALUES (900, 'Long');
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000)
    INSERT INTO entries(dateTime, duration, activityId, entry)
    SELECT datetime('2020-01-01', '+' || i || ' minutes'), 60, 900, 'entry number ' || i FROM n;"
dbfile=$(printf '{"relative":"time.db","absolute":"%s"}' "$data/time.db" | base64 -w0)
cat >"$work/Long.zadaru_report" <<EOF
{"FileVersion": 2, "ZadaruVersion": "2.0.9", "Connection": {"db": "SQLite", "dbFile": "$dbfile"},
 "Bands": [{"type": "Body", "index": 0, "top": 0, "height": 20,
   "Items": [{"type": "field", "uid": "What", "FieldName": "entries.entry", "position": [0, 0, 200, 14]}]}]}
EOF

one_run() {
    local kind=$1
    rm -rf "$recovered" "$data/Crashes"
    mkdir -p "$recovered"
    cp "$work/Long.zadaru_report" "$recovered/"
    start || { echo "no start"; return 1; }
    sleep 0.5
    status_button Reports
    sleep 1.5
    # The kept copy is offered: Return ("Open") opens it as a changed report.
    xdotool key Return
    sleep 1.5
    local reports
    reports=$(window 'Reports$' 10) || { echo "no Reports window"; return 1; }
    xdotool windowfocus "$reports"
    sleep 0.3
    xdotool key ctrl+r
    sleep 1
    case $kind in
    sigterm)
        kill -TERM "$app_pid"
        ;;
    quit|cancel)
        status_button Quit
        sleep 1
        # "Quit" follows the default "Don't Quit".
        xdotool key Tab space
        sleep 1
        if [[ $kind == cancel ]]; then
            xdotool key Escape
            sleep 1
            if ! kill -0 "$app_pid" 2>/dev/null; then echo "quit despite Cancel"; app_pid=; return 1; fi
            kill -TERM "$app_pid"
        else
            # "Don't Save" follows the default "Save".
            xdotool key Tab space
        fi
        ;;
    esac
    local ended
    ended=$(await_exit)
    local crash=none
    [[ -d "$data/Crashes" ]] && [[ -n "$(ls -A "$data/Crashes")" ]] && crash=$(ls "$data/Crashes" | head -1)
    echo "$ended $crash $(ls "$recovered" | wc -l)"
}

for kind in "${kinds[@]}"; do
    passed=0 slowest=0 kept=0
    for run in $(seq 1 "$runs"); do
        result=$(one_run "$kind" || true)
        read -r seconds rc crash copies <<<"$result" || true
        if [[ "$seconds" =~ ^[0-9]+\.[0-9]+$ ]] && [[ "$rc" == 0 ]] && [[ "$crash" == none ]] \
            && awk -v s="$seconds" 'BEGIN { exit !(s <= 3.0) }'; then
            passed=$(( passed + 1 ))
            awk -v s="$seconds" -v m="$slowest" 'BEGIN { exit !(s > m) }' && slowest=$seconds
            [[ "$copies" == 1 ]] && kept=$(( kept + 1 ))
        else
            echo "$kind run $run: $result"
            tail -5 "$log" | sed 's/^/    /'
        fi
    done
    echo "$kind: $passed of $runs ended within 3 s with status 0 and no crash file (slowest ${slowest} s; recovery copy kept in $kept)"
done
