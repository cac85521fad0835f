#!/bin/sh
# Runs a transport test program with its peers (SMTP sink, DNS responder), all on 127.0.0.1.
# A .exe runs under Wine inside a private network and mount namespace: loopback only, a
# resolv.conf naming 127.0.0.1, the DNS responder on port 53, and a throwaway Wine prefix whose
# wineserver starts inside the namespace. Exit 77: namespaces refused here.
# Usage: transport-peers.sh <program> <build folder>
set -eu
program=$1 build=$2
here=$(cd "$(dirname "$0")" && pwd)
peers=$(mktemp -d)

start_peers() { # <dns port>
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout "$peers/cert.pem" \
    -out "$peers/cert.pem" 2>/dev/null
  /usr/bin/python3 "$here/smtp_sink.py" "$peers" "$peers/smtp.port" & echo $! >"$peers/smtp.pid"
  /usr/bin/python3 "$here/dns_mx.py" "$peers" "$peers/dns.port" "$1" & echo $! >"$peers/dns.pid"
  /usr/bin/python3 "$here/http_peers.py" "$peers" "$peers/http.port" "$peers/cert.pem" & echo $! >"$peers/http.pid"
  /usr/bin/python3 "$here/ftp_server.py" "$peers" "$peers/ftp.port" & echo $! >"$peers/ftp.pid"
  for _ in $(seq 100); do
    [ -f "$peers/smtp.port" ] && [ -f "$peers/dns.port" ] && [ -f "$peers/http.port" ] && [ -f "$peers/ftp.port" ] && break
    sleep 0.1
  done
  export ORV_SMTP_PORT=$(cat "$peers/smtp.port") ORV_DNS_PORT=$(cat "$peers/dns.port") ORV_FTP_PORT=$(cat "$peers/ftp.port")
  read -r ORV_HTTP_PORT ORV_HTTPS_PORT ORV_PROXY_PORT <"$peers/http.port" || true
  export ORV_HTTP_PORT ORV_HTTPS_PORT ORV_PROXY_PORT
  # A further peer of one test (ORV_EXTRA_PEER=<script.py>), started the same way; its port in ORV_EXTRA_PORT.
  if [ -n "${ORV_EXTRA_PEER:-}" ]; then
    /usr/bin/python3 "$ORV_EXTRA_PEER" "$peers" "$peers/extra.port" & echo $! >"$peers/extra.pid"
    for _ in $(seq 100); do [ -f "$peers/extra.port" ] && break; sleep 0.1; done
    export ORV_EXTRA_PORT=$(cat "$peers/extra.port")
  fi
}
stop_peers() {
  for p in smtp dns http ftp extra; do [ ! -f "$peers/$p.pid" ] || kill "$(cat "$peers/$p.pid")" 2>/dev/null || true; done
}
# Peers never outlive the run, whatever ends it.
prefix=
trap 'stop_peers; rm -rf "$peers" ${prefix:+"$prefix"}' EXIT

case "$program" in
*.exe)
  if [ "${ORV_PRIVATE_NETNS:-}" != 1 ]; then
    unshare -rnm true 2>/dev/null || { echo "namespaces refused here: skipped"; exit 77; }
    [ -f "$build/wineprefix/.orv-ready" ] || { echo "no Wine prefix in $build yet: skipped"; exit 77; }
    prefix=$(sh "$here/../../middleware_client/scratch-wineprefix.sh" "$build" transports)
    printf 'nameserver 127.0.0.1\n' >"$peers/resolv.conf"
    status=0
    ORV_TEST_PREFIX=$prefix ORV_PEERS=$peers unshare -rnm sh -c '
      ip link set lo up && mount --bind "$ORV_PEERS/resolv.conf" /etc/resolv.conf || exit 77
      ORV_PRIVATE_NETNS=1 exec sh "$0" "$1" "$2"' "$0" "$program" "$build" || status=$?
    exit $status
  fi
  start_peers 53
  export ORV_PEER_DIR="Z:$peers"
  status=0
  WINEPREFIX=$ORV_TEST_PREFIX WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=${ORV_DLL_OVERRIDES:+;$ORV_DLL_OVERRIDES}" wine "$program" || status=$?
  WINEPREFIX=$ORV_TEST_PREFIX wineserver -k 2>/dev/null || true
  ;;
*)
  start_peers 0
  export ORV_PEER_DIR="$peers"
  status=0
  "$program" || status=$?
  ;;
esac
[ "$status" -ne 0 ] || /usr/bin/python3 "$here/check_mail.py" "$peers" || status=1
exit $status
