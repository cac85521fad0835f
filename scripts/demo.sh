#!/usr/bin/env bash
# The main job, first form: sets up what is missing, builds the 32-bit Windows pieces, creates the
# SQLite demo database, and relates a bank's clients for one postal-code range through the
# stand-in application server and Ralvento.dll under Wine, showing the bank's relations before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target orvappserver Ralvento orvmemorym

bin=$PWD/build/win32/bin
db=$PWD/build/win32/demo/tamarinds.db
mkdir -p "$(dirname "$db")"
outside/db/make_sqlite_db.sh "$db"
cat > "$bin/orvappserver.ini" <<INI
[services]
RALVENTO=Ralvento.dll
[databases]
tamarinds=DRIVER={SQLite3};Database=$db;Timeout=100000
INI

relations() {
  sqlite3 "$db" "SELECT count(*) FROM clientes_bancos cb JOIN bancos b ON b.banco = cb.banco WHERE b.cod_banco = '237'"
}
echo "demo: bank 237 has $(relations) client relations"
echo "demo: FIXUPDATES COD_BANCO=237 START_CEP=01000000 END_CEP=01999999 CLEAR=true"
status=0
cmake/wine-run.sh "$bin/orvappserver.exe" call RALVENTO.PROCESSAMENTOS.FIXUPDATES \
  COD_BANCO=237 START_CEP=01000000 END_CEP=01999999 CLEAR=true | iconv -f CP1252 -t UTF-8 || status=$?
echo "demo: bank 237 has $(relations) client relations:"
sqlite3 "$db" "SELECT '  ' || cb.cliente || '  ' || c.nome FROM clientes_bancos cb JOIN clientes c ON c.cliente = cb.cliente
               JOIN bancos b ON b.banco = cb.banco WHERE b.cod_banco = '237' ORDER BY 1"
exit $status
