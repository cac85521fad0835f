#!/usr/bin/env bash
# brisavel-e2e.sh <build dir> [/test | --bench ROWS]
# Brisavel end to end under Wine: a copy of the program in a scratch folder whose orvclient.ini
# points at the stand-in application server on loopback (Ralvento.dll on a fresh SQLite demo
# database), driven from outside by brisavel_driver. Checks, in one program session:
#   a missing file does nothing; a file whose second bank is unknown shows the server's error (its
#   second line on and " (r)", or a one-line text whole) after the first row was applied; three ranges of bank 237 send three FIXUPDATES with
#   CLEAR -1, 0, 0, show the status texts in order and leave exactly the expected relations;
#   without HEADER.fla the message names it; Esc ends the program (with /test: Esc while a long
#   file is read stops the import before anything is sent).
# --bench ROWS imports a file of that many ranges instead and prints rows per second and the share
# of the time spent reading and sending.
set -euo pipefail
build=$(cd "$1" && pwd)
switch= bench_rows=
case ${2:-} in
  --bench) bench_rows=$3 ;;
  *) switch=${2:-} ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
bin=$build/bin

fail() { echo "FAIL: $*" >&2; exit 1; }
win() { local p=${1//\//\\}; echo "Z:$p"; }

work=$build/brisavel-e2e${switch:+-test}${bench_rows:+-bench}
rm -rf "$work"
mkdir -p "$work"
cp "$build/brisavel/"{Brisavel.exe,orvconn.dll,HEADER.fla,brisavel_driver.exe,status_trace.dll} "$work/"
# The server decodes requests with its own copy; moved into place whole, other tests read it too.
cp "$build/dictionaries/RALVENTO.orv" "$bin/RALVENTO.orv.$$" && mv -f "$bin/RALVENTO.orv.$$" "$bin/RALVENTO.orv"

db=$work/tamarinds.db
"$root/outside/db/make_sqlite_db.sh" "$db"
printf '[services]\r\nRALVENTO=Ralvento.dll\r\n[databases]\r\ntamarinds=DRIVER={SQLite3};Database=%s;Timeout=100000\r\n' \
  "$db" >"$work/orvappserver.ini"

# Bank files in the sample layout: 60 characters a line, CRLF.
line() { printf '%-60s\r\n' "$1"; }
{ line "0237BANCO DOIS"; line "10100000001299999"; line "10130000001599999"; line "10160000001999999"; line "9000003"; } >"$work/three.txt"
{ line "0237BANCO DOIS"; line "10100000001099999"; line "0999BANCO NENHUM"; line "10120000001999999"; line "9000002"; } >"$work/unknown.txt"

xvfb_pid= server_pid= brisavel_pid=
cleanup() {
  rm -f "$work/ready.txt" # the stand-in ends when its ready file goes
  for pid in $brisavel_pid $server_pid; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
  done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  . "$root/scripts/xvfb.sh"
  start_xvfb 200 260 1024x768x24 || fail "no free X display"
fi

run=$root/cmake/wine-run.sh
export ORV_BUILD_DIR=$build
"$run" "$bin/orvappserver.exe" --config "$(win "$work/orvappserver.ini")" serve --ready "$(win "$work/ready.txt")" \
  --log "$(win "$work/server.log")" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 300); do [ -s "$work/ready.txt" ] && break; sleep 0.1; done
[ -s "$work/ready.txt" ] || fail "the stand-in did not start: $(cat "$work/server.out")"
read -r _ locator_port _ <"$work/ready.txt"
# Never empty: an empty FORCEADDRESS would broadcast.
printf '[CLIENT]\r\nFORCEADDRESS=127.0.0.1:%s\r\nTIMEOUT=20000\r\n' "$locator_port" >"$work/orvclient.ini"

"$run" "$work/Brisavel.exe" $switch >"$work/brisavel.out" 2>&1 &
brisavel_pid=$!

# One driver run: the steps given, output in UTF-8; a failed step ends the test with what it saw.
# The output goes through a file: Wine's desktop process, started by the driver, inherits its
# output and outlives it, so a pipe would never reach its end.
drive() {
  local out status=0
  "$run" "$work/brisavel_driver.exe" window 30 "$@" >"$work/driver.out" 2>&1 </dev/null || status=$?
  out=$(tr -d '\r' <"$work/driver.out" | iconv -f CP1252 -t UTF-8)
  [ "$status" -eq 0 ] || fail "driver: $*:"$'\n'"$out"
  printf '%s\n' "$out"
}
expect() { # expect <what> <expected> <actual>
  [ "$2" = "$3" ] || fail "$1:"$'\n'"--- expected"$'\n'"$2"$'\n'"--- got"$'\n'"$3"
}
relations() { sqlite3 "$db" "SELECT cb.cliente || '-' || b.cod_banco FROM clientes_bancos cb JOIN bancos b ON b.banco = cb.banco ORDER BY 1"; }
clears() { grep -o '"CLEAR":"[^"]*"' "$work/server.log" | tr '\n' ' '; }

if [ -n "$bench_rows" ]; then
  # Postal codes and the count keep their widths past 100,000 ranges, as the generator's do.
  awk -v n="$bench_rows" 'BEGIN { printf "%-60s\r\n", "0237BANCO DOIS"
    for (i = 0; i < n; i++) printf "1%08d%08d%43s\r\n", (i * 1000) % 100000000, (i * 1000 + 999) % 100000000, ""
    printf "9%06d%53s\r\n", n < 999999 ? n : 999999, "" }' >"$work/bench.txt"
  out=$(drive trace edit "$(win "$work/bench.txt")" update wait-idle 600 status timing esc exit 30)
  brisavel_pid=
  echo "$out"
  expect "commands sent" "$bench_rows" "$(grep -c FIXUPDATES "$work/server.log")"
  read -r read_ms send_ms < <(echo "$out" | sed -nE 's/^timing: read ([0-9]+) ms, send ([0-9]+) ms$/\1 \2/p')
  total=$((read_ms + send_ms))
  echo "bench: $bench_rows rows in $total ms: $((bench_rows * 1000 / total)) rows/s end to end;" \
    "reading $((read_ms * 100 / total))% ($read_ms ms), sending and applying $((send_ms * 100 / total))% ($send_ms ms)"
  exit 0
fi

echo "--- a missing file: nothing happens"
out=$(drive trace edit "$(win "$work/missing.txt")" update no-box 1500 status traced)
expect "missing file" $'window\nstatus: ' "$out"
[ ! -s "$work/server.log" ] || fail "a command was sent"

echo "--- an unknown bank in the second row: the server's error after the first row was applied"
out=$(drive trace edit "$(win "$work/unknown.txt")" update box 60 status)
echo "$out"
# What the user sees of a server's text: from its second line on + " (r)", or a one-line text whole.
text=$(grep -o '"text":"[^"]*"' "$work/server.log" | tail -1 | sed -E 's/^"text":"(.*)"$/\1/')
[ -n "$text" ] || fail "the server reported no error"
case $text in
  *'\r\n'*) shown="${text#*\\r\\n} (r)" ;;
  *'\u000d\u000a'*) shown="${text#*\\u000d\\u000a} (r)" ;;
  *) shown=$text ;;
esac
expect "message box" "box: $shown" "$(echo "$out" | grep '^box: ')"
case $shown in *" (r)") ;; *) fail "the stand-in's database error should reach the user as its second line + \" (r)\"" ;; esac
expect "status after the error" "status: Aplicando Registro: 1" "$(echo "$out" | tail -1)"
expect "commands sent" '"CLEAR":"-1" "CLEAR":"0" ' "$(clears)"
expect "relations after the first row" $'C001-237\nC005-001\nC006-0\'1' "$(relations)"
: >"$work/server.log"

echo "--- no HEADER.fla beside the program: a message naming it, nothing sent"
mv "$work/HEADER.fla" "$work/HEADER.fla.away"
out=$(drive edit "$(win "$work/three.txt")" update box 30)
mv "$work/HEADER.fla.away" "$work/HEADER.fla"
echo "$out"
echo "$out" | grep -qF "box: " || fail "no message"
echo "$out" | grep -qF "$(win "$work/HEADER.fla")" || fail "the message does not name $(win "$work/HEADER.fla")"
[ ! -s "$work/server.log" ] || fail "a command was sent"

echo "--- three ranges of bank 237"
out=$(drive trace edit "$(win "$work/three.txt")" update wait-idle 60 status traced)
echo "$out"
# A row read shows at the next pause of the reading: none comes in a file this short.
expect "status texts" "window
status: Operação concluída
traced: Operação concluída, 3 Registros importados
traced: Aplicando Registro: 0
traced: Aplicando Registro: 1
traced: Aplicando Registro: 2
traced: Operação concluída" "$out"
expect "commands sent" '"CLEAR":"-1" "CLEAR":"0" "CLEAR":"0" ' "$(clears)"
grep -q '"COD_BANCO":"237".*"START_CEP":"01300000".*"END_CEP":"01599999"' "$work/server.log" ||
  fail "the second range did not arrive: $(cat "$work/server.log")"
expect "relations" $'C001-237\nC002-237\nC003-237\nC005-001\nC006-0\'1\nC007-237' "$(relations)"

if [ -z "$switch" ]; then
  echo "--- Esc ends the program"
  expect "exit" $'window\nexit: 0' "$(drive esc exit 15)"
else
  echo "--- Esc while a file is read: the import stops, sends nothing, and the program ends"
  : >"$work/server.log"
  awk 'BEGIN { printf "%-60s\r\n", "0237BANCO DOIS"
    for (i = 0; i < 200000; i++) printf "1%08d%08d%43s\r\n", i * 100, i * 100 + 99, "" }' >"$work/long.txt"
  expect "exit" $'window\nexit: 0' "$(drive edit "$(win "$work/long.txt")" update wait-reading 20 esc exit 15)"
  [ ! -s "$work/server.log" ] || fail "commands were sent: $(head -3 "$work/server.log")"
fi
brisavel_pid=
echo "PASS"
