#!/usr/bin/env bash
# Runs a Windows test program against a private PostgreSQL cluster on a loopback port, loaded with
# the demo database; the program finds it through ORV_TEST_DB. Exit 77 (skipped) without PostgreSQL.
set -euo pipefail
exe=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$pgbin" ] || [ ! -x "$pgbin/initdb" ]; then
  echo "PostgreSQL is not installed (scripts/setup.sh installs it): skipped"
  exit 77
fi
# initdb refuses to run as root: the cluster then belongs to the postgres user.
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
dir=$(mktemp -d /tmp/orv-pg.XXXXXX)
cd "$dir"  # the cluster owner may not read the caller's folder
[ "$(id -u)" -ne 0 ] || chown postgres "$dir"
trap 'as_owner "$pgbin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
as_owner "$pgbin/initdb" -D "$dir/data" -A trust -U orv --no-sync -E UTF8 --no-locale >/dev/null
port=
for try in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 20000))
  if as_owner "$pgbin/pg_ctl" -D "$dir/data" -w -t 30 -l "$dir/log" \
       -o "-h 127.0.0.1 -p $candidate -k $dir -F -c fsync=off" start >/dev/null; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || { cat "$dir/log"; exit 1; }
psql=("$pgbin/psql" -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U orv)
"${psql[@]}" -d postgres -c "CREATE DATABASE tamarinds" >/dev/null
"${psql[@]}" -d tamarinds -f "$src/outside/db/tamarinds.sql" -f "$src/outside/db/tamarinds_seed.sql" >/dev/null
export ORV_TEST_DB="DRIVER={PostgreSQL ANSI};Servername=127.0.0.1;Port=$port;Database=tamarinds;UID=orv;PWD=orv"
"$src/cmake/wine-run.sh" "$exe"
