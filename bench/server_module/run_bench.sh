#!/usr/bin/env bash
# FIXUPDATES benchmark under Wine: run_bench.sh [win32 build folder, default build/win32]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$src/build/win32}" && pwd)
cmake --build "$build" --target bench_server_fixupdates Ralvento orvmemorym >/dev/null
db=$build/bench_tamarinds.db
"$src/outside/db/make_sqlite_db.sh" "$db" "$src/bench/server_module/bench_clients.sql"
"$src/cmake/wine-run.sh" "$build/bin/bench_server_fixupdates.exe" "DRIVER={SQLite3};Database=$db;Timeout=100000" 10000
