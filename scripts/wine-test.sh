#!/usr/bin/env bash
# Runs the Windows build's tests under wine: sets up a 32-bit prefix inside the build tree, starts
# a virtual display for the dialog tests and a persistent wine server, runs ctest in the cross
# build, stops what it started and exits with ctest's status.
# Usage: scripts/wine-test.sh BUILD_DIR [ctest arguments...]
set -u
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BUILD_DIR [ctest arguments...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

xvfb_pid=""
server_started=""
cleanup() {
  if [ -n "$server_started" ]; then wineserver -k >/dev/null 2>&1; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT

# A display nobody uses: no lock file and no socket.
display=""
for n in $(seq 91 160); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
if [ -z "$display" ]; then
  echo "wine-test: no free X display" >&2
  exit 1
fi
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$build/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
if ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "wine-test: Xvfb did not start:" >&2
  cat "$build/xvfb.log" >&2
  xvfb_pid=""
  exit 1
fi
export DISPLAY=":$display"

# The prefix: created once (about 15 s), then reused.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-test: creating the wine prefix in $WINEPREFIX"
  wineboot -i >"$build/wineboot.log" 2>&1
  wineserver -w
fi
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -f /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
server_started=1
wineserver -p
# Without a window manager, unmanaged windows still get their frame and caption.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine cmd /c exit >/dev/null 2>&1

ctest --test-dir "$build" --output-on-failure "$@" 2>&1 | tr -d '\r'
status=${PIPESTATUS[0]}
exit "$status"
