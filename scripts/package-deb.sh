#!/usr/bin/env bash
# Builds the Debian package from a Release build and checks it the way a user
# meets it: lintian (no errors, and the program hardened and stripped as
# Debian's own builds are), then, as root, apt-get install of the
# package, a short start of the installed program under Xvfb, and apt-get
# remove. Prints the lintian report and the package's path.
#   scripts/package-deb.sh            build, check, install, start, remove
#   scripts/package-deb.sh --no-install   build and lintian only
set -euo pipefail

cd "$(dirname "$0")/.."
root=$PWD
build=${TB_DEB_BUILD_DIR:-$root/build-deb}
jobs=${TB_JOBS:-$(nproc)}
install=1
[ "${1:-}" = "--no-install" ] && install=0

export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)
echo "package: $deb"
dpkg-deb --field "$deb"

echo "lintian:"
report=$(lintian --display-info --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
echo "${report:-  (nothing)}"
if grep -q '^E:' <<<"$report"; then
  echo "package-deb: lintian reports errors" >&2
  exit 1
fi
# Only informational to lintian, but a program built without its
# distribution's hardening or stripped by half is a packaging fault.
if grep -E '^[EWI]: .* (hardening-[a-z-]+|binary-has-unneeded-section) ' <<<"$report"; then
  echo "package-deb: the program is not hardened or not stripped as Debian builds it" >&2
  exit 1
fi

[ $install -eq 1 ] || exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "package-deb: installing needs root; run with --no-install to only build" >&2
  exit 1
fi
name=$(dpkg-deb --field "$deb" Package)
id=org.example.tarrowby.Zizazoduvud
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >/dev/null
trap 'apt-get remove -y -qq "$name" >/dev/null 2>&1 || true' EXIT
for f in /usr/bin/tbDuzuzaririr /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml \
         /usr/share/mime/packages/$id.xml /usr/share/icons/hicolor/scalable/apps/$id.svg \
         /usr/share/icons/hicolor/48x48/apps/$id.png; do
  [ -e "$f" ] || { echo "package-deb: $f is not installed" >&2; exit 1; }
done
desktop-file-validate /usr/share/applications/$id.desktop
[ -d /usr/share/tbDuzuzaririr/Bundles ] || { echo "package-deb: no bundles folder" >&2; exit 1; }
# The package's triggers put the report type into the system's MIME database.
grep -q "application/x-zadaru-report" /usr/share/mime/globs2 \
  || { echo "package-deb: the report type is not in the MIME database" >&2; exit 1; }

# A short start in a home of its own: up once its timers are armed.
home=$(mktemp -d)
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
log=$home/start.log
HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  XDG_RUNTIME_DIR=$home/runtime QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/tbDuzuzaririr 2>"$log" &
runner=$!
started=0
for _ in $(seq 1 300); do
  if grep -q "Service timer interval is" "$log"; then started=1; break; fi
  kill -0 $runner 2>/dev/null || break
  sleep 0.2
done
program=$(pgrep -P $runner -x tbDuzuzaririr || true)
[ -n "$program" ] && kill -TERM $program 2>/dev/null || true
wait $runner 2>/dev/null || true
if [ $started -ne 1 ]; then
  echo "package-deb: the installed program did not start:" >&2
  cat "$log" >&2
  exit 1
fi
echo "started: $(grep -m1 'Tarrowby Zizazoduvud' "$log" || true)"
rm -rf "$home"

trap - EXIT
apt-get remove -y -qq "$name" >/dev/null
if [ -e /usr/bin/tbDuzuzaririr ] || [ -e /usr/share/applications/$id.desktop ]; then
  echo "package-deb: files remain after the remove" >&2
  exit 1
fi
echo "package-deb: built, installed, started and removed cleanly"
