#!/bin/sh
# Makes a throwaway Wine prefix from the build's prefix and prints its path: a registry of its
# own and a wineserver of its own, the build prefix's files (drive_c shared, read only in use).
# Usage: scratch-wineprefix.sh <build folder> <name>
set -eu
build=$1 name=$2
prefix=$(mktemp -d "$build/wineprefix-$name.XXXXXX")
cp "$build/wineprefix/"*.reg "$build/wineprefix/.update-timestamp" "$prefix/"
cp -a "$build/wineprefix/dosdevices" "$prefix/"
ln -s "$build/wineprefix/drive_c" "$prefix/drive_c"
echo "$prefix"
