#!/usr/bin/env bash
# Kills the application with SIGKILL at a random moment of a first start, then
# starts it again on the same data and checks that the second start reports no
# error about its time database or preferences. Repeats with fresh data.
# Usage: scripts/first-start-kill.sh <application> [runs] [longest delay in ms]
#        [shortest delay in ms] [seconds the second start runs]
# With AFTER_LINE set, the delay counts from the moment the first start logs a
# line holding that text (e.g. "Version:"), to aim at the steps that follow it.
set -u
app=${1:?usage: $0 <application> [runs] [longest delay in ms] [shortest delay in ms] [seconds]}
runs=${2:-50}
longest=${3:-400}
shortest=${4:-0}
second=${5:-6}
failed=0
work=$(mktemp -d)
for i in $(seq 1 "$runs"); do
    home="$work/run$i"
    mkdir -p "$home"
    delay=$((shortest + (RANDOM * 32768 + RANDOM) % (longest - shortest + 1)))
    env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen TZ=UTC LANG=C.UTF-8 \
        ASAN_OPTIONS="detect_leaks=0" "$app" >"$home/first.log" 2>&1 &
    pid=$!
    if [ -n "${AFTER_LINE:-}" ]; then
        for _ in $(seq 1 3000); do
            grep -q -- "$AFTER_LINE" "$home/first.log" 2>/dev/null && break
            sleep 0.01
        done
    fi
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen TZ=UTC LANG=C.UTF-8 \
        ASAN_OPTIONS="detect_leaks=0" timeout -s KILL "$second" "$app" >"$home/second.log" 2>&1
    db="$home/data/tbDuzuzaririr/time.db"
    state="db=$( [ -f "$db" ] && echo yes || echo no )"
    if grep -E "DB Error|ERROR|already exists|Could not (open|create) time.db|not a database|could not be read|Migration Create Record Error" "$home/second.log" >/dev/null; then
        failed=$((failed + 1))
        echo "run $i: killed after ${delay} ms: the next start reported an error ($state):"
        grep -E "DB Error|ERROR|already exists|Could not|not a database|could not be read" "$home/second.log" | head -5
    else
        reached=$(grep -E "DB Update|time.db|Service timer|Version:|Check for Bundles" "$home/first.log" | tail -1 | cut -c23-70)
        echo "run $i: killed after ${delay} ms (first start's last step: $reached): next start clean ($state)"
    fi
done
echo "$failed of $runs next starts reported an error (logs in $work)"
[ "$failed" -eq 0 ]
