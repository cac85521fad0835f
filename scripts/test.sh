#!/usr/bin/env bash
# The test command: installs what is missing, builds the native, sanitize and win32 presets and runs
# every test of each (the win32 ones under Wine), then prints one line "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh || exit 1

# Windows programs under test may open windows: give them a private X server.
if [ -z "${DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  start_xvfb 90 99 1280x1024x24 || { echo "test: no free X display for Xvfb" >&2; exit 1; }
  trap 'kill $xvfb_pid 2>/dev/null' EXIT
fi

mkdir -p build
passed=0 failed=0
for preset in native sanitize win32; do
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" >"build/$preset-build.log" 2>&1 || ! cmake --build --preset "$preset" >>"build/$preset-build.log" 2>&1; then
    tail -60 "build/$preset-build.log"
    echo "=== $preset: build failed"
    failed=$((failed + 1))
    continue
  fi
  echo "=== $preset: test"
  ctest --preset "$preset" 2>&1 | tee "build/$preset-ctest.log" | grep -vE '^ +[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed'
  summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "build/$preset-ctest.log" | tail -1)
  total=$(echo "$summary" | sed -E 's/.* out of ([0-9]+).*/\1/')
  bad=$(echo "$summary" | sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/')
  if [ -z "$summary" ]; then
    failed=$((failed + 1))
  else
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
