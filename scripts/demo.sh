#!/usr/bin/env bash
# The main job: sets up what is missing, builds Brisavel, Ralvento and the stand-ins for Windows,
# creates the demo database, starts the stand-in application server on loopback and imports the
# sample bank file with Brisavel under Wine, printing the bank relations before and after.
#   scripts/demo.sh               SQLite database; Brisavel in a window on $DISPLAY, the file already
#                                 chosen (Ctrl+Enter imports, Esc closes); without a display, on a
#                                 private Xvfb, driven automatically
#   scripts/demo.sh --postgres    the same against a private local PostgreSQL server
#   scripts/demo.sh --auto        driven automatically even with a display
#   scripts/demo.sh --crash       the crash-report library instead: a program carrying it faults
#                                 (scripts/crash-demo.sh)
# Everything it starts is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
postgres= auto=
for arg; do
  case $arg in
    --crash) exec scripts/crash-demo.sh ;;
    --postgres) postgres=1 ;;
    --auto) auto=1 ;;
    *) echo "usage: $0 [--postgres] [--auto] [--crash]" >&2; exit 2 ;;
  esac
done

scripts/setup.sh
targets=(Brisavel brisavel_driver orvappserver Ralvento orvmemorym)
if [ -n "${ORV_DEMO_BUILD:-}" ]; then # an already configured win32 build folder
  build=$(cd "$ORV_DEMO_BUILD" && pwd)
  cmake --build "$build" -j4 --target "${targets[@]}"
else
  build=$root/build/win32
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target "${targets[@]}"
fi
bin=$build/bin app=$build/brisavel demo=$build/demo
sample=$root/import_client/data/EXEMPLO.TXT
win() { local p=${1//\//\\}; echo "Z:$p"; }
run=$root/cmake/wine-run.sh
export ORV_BUILD_DIR=$build

xvfb_pid= server_pid= brisavel_pid= pg_stop=
cleanup() {
  rm -f "$demo/ready.txt" # the stand-in ends when its ready file goes
  for pid in $brisavel_pid $server_pid; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
  done
  if [ -n "$pg_stop" ]; then eval "$pg_stop"; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
rm -rf "$demo"
mkdir -p "$demo"

if [ -n "$postgres" ]; then
  pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
  [ -x "${pgbin:-}/initdb" ] || { echo "demo: PostgreSQL is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
  # initdb refuses to run as root: the cluster then belongs to the postgres user.
  as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
  pgdir=$(mktemp -d /tmp/orv-demo-pg.XXXXXX)
  [ "$(id -u)" -ne 0 ] || chown postgres "$pgdir"
  pg_stop="as_owner '$pgbin/pg_ctl' -D '$pgdir/data' -m fast stop >/dev/null 2>&1 || true; rm -rf '$pgdir'"
  (cd "$pgdir" && as_owner "$pgbin/initdb" -D "$pgdir/data" -A trust -U orv --no-sync -E UTF8 --no-locale >/dev/null)
  port=
  for _ in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 20000))
    if (cd "$pgdir" && as_owner "$pgbin/pg_ctl" -D "$pgdir/data" -w -t 30 -l "$pgdir/log" \
          -o "-h 127.0.0.1 -p $candidate -k $pgdir" start >/dev/null); then
      port=$candidate
      break
    fi
  done
  [ -n "$port" ] || { cat "$pgdir/log"; exit 1; }
  psql=("$pgbin/psql" -q -X -A -t -F ' ' -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U orv)
  "${psql[@]}" -d postgres -c "CREATE DATABASE tamarinds" >/dev/null
  "${psql[@]}" -d tamarinds -f outside/db/tamarinds.sql -f outside/db/tamarinds_seed.sql >/dev/null
  connection="DRIVER={PostgreSQL ANSI};Servername=127.0.0.1;Port=$port;Database=tamarinds;UID=orv;PWD=orv"
  sql() { "${psql[@]}" -d tamarinds -c "$1"; }
  echo "demo: PostgreSQL demo database on 127.0.0.1:$port"
else
  db=$demo/tamarinds.db
  outside/db/make_sqlite_db.sh "$db"
  connection="DRIVER={SQLite3};Database=$db;Timeout=100000"
  sql() { sqlite3 -separator ' ' "$db" "$1"; }
  echo "demo: SQLite demo database $db"
fi

relations() {
  echo "demo: client relations per bank ($1):"
  sql "SELECT b.cod_banco, b.nome, count(cb.cliente) FROM bancos b LEFT JOIN clientes_bancos cb ON cb.banco = b.banco
       GROUP BY b.cod_banco, b.nome ORDER BY b.cod_banco" | sed 's/^/  /'
  echo "  bank 237: $(sql "SELECT cb.cliente FROM clientes_bancos cb JOIN bancos b ON b.banco = cb.banco
                          WHERE b.cod_banco = '237' ORDER BY 1" | tr '\n' ' ')"
}

# Wine binds its session to the display of its first program: the screen comes first.
if [ -z "${DISPLAY:-}" ]; then
  auto=1
  . scripts/xvfb.sh
  start_xvfb 100 160 1024x768x24 || { echo "demo: no free X display for Xvfb" >&2; exit 1; }
  echo "demo: no display: Brisavel will run on a private Xvfb ($DISPLAY), driven automatically"
fi

# The stand-in application server on loopback, with Ralvento.dll on the demo database. It reads
# requests with the RALVENTO dictionary beside it.
printf '[services]\r\nRALVENTO=Ralvento.dll\r\n[databases]\r\ntamarinds=%s\r\n' "$connection" >"$demo/orvappserver.ini"
cp "$build/dictionaries/RALVENTO.orv" "$bin/RALVENTO.orv.$$" && mv -f "$bin/RALVENTO.orv.$$" "$bin/RALVENTO.orv"
"$run" "$bin/orvappserver.exe" --config "$(win "$demo/orvappserver.ini")" serve --ready "$(win "$demo/ready.txt")" \
  --log "$(win "$demo/server.log")" >"$demo/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 600); do [ -s "$demo/ready.txt" ] && break; sleep 0.1; done
[ -s "$demo/ready.txt" ] || { echo "demo: the stand-in did not start:" >&2; cat "$demo/server.out" >&2; exit 1; }
read -r service_port locator_port _ <"$demo/ready.txt"
echo "demo: stand-in application server on 127.0.0.1:$service_port, locator on 127.0.0.1:$locator_port"
# Brisavel finds it through its locator; never leave FORCEADDRESS empty (that broadcasts).
printf '[CLIENT]\r\nFORCEADDRESS=127.0.0.1:%s\r\nTIMEOUT=60000\r\n' "$locator_port" >"$app/orvclient.ini"

relations before


"$run" "$app/Brisavel.exe" >"$demo/brisavel.out" 2>&1 &
brisavel_pid=$!
# The driver's output goes through a file: Wine's desktop process, started by the driver, inherits
# its output and outlives it, so a pipe would never reach its end.
drive() {
  local status=0
  "$run" "$app/brisavel_driver.exe" window 120 "$@" >"$demo/driver.out" 2>&1 </dev/null || status=$?
  tr -d '\r' <"$demo/driver.out" | iconv -f CP1252 -t UTF-8 | sed 's/^/  /'
  return "$status"
}
if [ -n "$auto" ]; then
  echo "demo: Brisavel imports $sample"
  drive edit "$(win "$sample")" update wait-idle 300 status esc exit 60
else
  drive edit "$(win "$sample")"
  echo "demo: Brisavel is open on $DISPLAY with the sample file chosen: Ctrl+Enter (or \" - Atualizar\")"
  echo "      imports it, Esc (or \" - Sair\") closes the window and the demo goes on"
  wait "$brisavel_pid" || true
fi
brisavel_pid=

echo "demo: the stand-in received $(grep -c FIXUPDATES "$demo/server.log" 2>/dev/null || echo 0) FIXUPDATES commands"
relations after
