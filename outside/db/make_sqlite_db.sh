#!/usr/bin/env bash
# Creates a fresh SQLite demo database: make_sqlite_db.sh <file> [extra.sql ...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
db=$1; shift
rm -f "$db" "$db-journal"
cat "$here/tamarinds.sql" "$here/tamarinds_seed.sql" "$@" | sqlite3 -bail "$db"
