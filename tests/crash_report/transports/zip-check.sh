#!/bin/sh
# Runs zip_probe (natively, or under Wine for a .exe) into a fresh folder, then reads the
# archives back with Python's zipfile and unzip -t. Usage: zip-check.sh <probe> <wine-run.sh>
set -eu
probe=$1 runner=${2:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
case "$probe" in
*.exe) "$runner" "$probe" "$dir" ;;
*) "$probe" "$dir" ;;
esac
/usr/bin/python3 "$(dirname "$0")/zip_check.py" "$dir"
