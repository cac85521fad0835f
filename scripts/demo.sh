#!/usr/bin/env bash
# The main job: sets up what is missing, builds the 32-bit Windows deliverables and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32
echo "demo: built into build/win32 (the end-to-end demo grows with the deliverables)"
