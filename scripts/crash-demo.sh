#!/usr/bin/env bash
# The crash-report demo (scripts/demo.sh --crash): builds a small window program that carries the
# crash-report library, lets it write through a null pointer, and shows what the library left: the
# report log, the report's first lines and a picture of the dialog the user saw. The library ends
# the faulted worker thread alone; the program's window stays. With $DISPLAY set the dialog opens
# there (press OK, then close the ledger window to end); otherwise a private Xvfb runs it and the
# program presses OK and closes its window itself.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh >/dev/null
build=$root/build/win32 bin=$root/build/win32/bin out=$root/build/win32/crash-demo
log=$root/build/crash-demo-build.log
echo "crash demo: building (log: $log)"
if ! { cmake --preset native && cmake --build --preset native --target slgen &&
       cmake --preset win32 && cmake --build --preset win32 --target scryer_window_demo; } >"$log" 2>&1; then
  tail -30 "$log"
  echo "crash demo: the build failed" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out"
export ORV_BUILD_DIR=$build
run=$root/cmake/wine-run.sh
win() { local p=${1//\//\\}; echo "Z:$p"; }

close= xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  start_xvfb 100 160 1024x768x24 || { echo "crash demo: no free X display for Xvfb" >&2; exit 1; }
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  close=--close
  # No window manager here: Wine draws the dialog's frame itself.
  "$run" reg add 'HKCU\Software\Wine\AppDefaults\scryer_window_demo.exe\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  "$run" reg add 'HKCU\Software\Wine\AppDefaults\scryer_window_demo.exe\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  echo "crash demo: no display: the program runs on a private Xvfb ($DISPLAY) and closes its dialog itself"
else
  echo "crash demo: the dialog opens on $DISPLAY: look at it, press OK, then close the ledger window"
fi

code=0
timeout 300 "$run" "$bin/scryer_window_demo.exe" "$(win "$out/Ledger.slf")" "$(win "$out/dialog.png")" $close \
  || code=$?
echo "crash demo: the program ended with exit code $code (0: its worker's fault was reported and ended only the worker)"
if [ ! -s "$out/Ledger.slf" ]; then
  echo "crash demo: no report was written" >&2
  exit 1
fi
echo "crash demo: the report went to $out/Ledger.slf; its first lines:"
head -32 "$out/Ledger.slf" | tr -d '\r' | sed 's/^/    /'
if [ -s "$out/dialog.png" ]; then
  echo "crash demo: the dialog the user saw: $out/dialog.png"
else
  echo "crash demo: no picture of the dialog was taken" >&2
fi
