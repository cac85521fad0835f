#!/bin/sh
# Runs a test program inside a private network namespace whose loopback also carries
# 255.255.255.255, so a real broadcast never leaves the namespace. Exit 77: namespaces refused.
unshare -rn true 2>/dev/null || { echo "user namespaces refused here: skipped"; exit 77; }
exec unshare -rn sh -c '
  ip link set lo up && ip route add 255.255.255.255/32 dev lo src 127.0.0.1 || { echo "no route in namespace: skipped"; exit 77; }
  ORV_PRIVATE_NETNS=1 exec "$0" "$@"' "$@"
