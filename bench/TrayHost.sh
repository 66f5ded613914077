# Sourced by the bench scripts that measure the application at rest.
#
# A tray agent at rest on a desktop sits in its system tray with no window
# open; on a bare Xvfb it finds no tray and shows its status window instead,
# whose backing store alone is some 2 MB of shared memory. When trayer is
# installed (apt-get install trayer) and TB_BENCH_TRAY is not 0, a tray is
# put on the private display first, as a desktop has one.
#
#   start_tray_host DISPLAY LOGFILE   sets tray_host to a description and
#                                     tray_pid to trayer's pid (or empty)
start_tray_host() {
  tray_pid=
  tray_host="none (the status window is shown)"
  [ "${TB_BENCH_TRAY:-1}" = 0 ] && return 0
  command -v trayer > /dev/null || return 0
  DISPLAY="$1" trayer --edge top --align right --widthtype request --height 24 > "$2" 2>&1 &
  tray_pid=$!
  # The tray takes its selection when its panel window is up.
  for _ in $(seq 50); do
    DISPLAY="$1" xdotool search --class trayer > /dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.5
  tray_host="trayer (the agent docked in a system tray)"
}
