#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on a fresh Debian machine.
# Idempotent: only missing packages are installed. Needs root (apt-get); otherwise prints the command.
set -euo pipefail

native_packages=(
  cmake make g++ gcc clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev unzip dpkg-dev python3-pyftpdlib openssl
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  libz-mingw-w64-dev
  wine xvfb xauth imagemagick x11-apps util-linux
  sqlite3 postgresql libxml2-utils
)
i386_packages=(wine32:i386 unixodbc:i386 libodbc2:i386 libsqliteodbc:i386 odbc-postgresql:i386)

missing=()
for p in "${native_packages[@]}" "${i386_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Every build compiles minizip, and the mingw build Google Benchmark (for the benchmarks that run
# under Wine), from Debian's source packages.
fetch_minizip() {
  if [ "$(id -u)" -eq 0 ]; then
    "$(dirname "$0")/fetch-minizip.sh"
    "$(dirname "$0")/fetch-debian-source.sh" benchmark src/benchmark.cc
  else
    echo "setup: run as root to fetch the minizip and benchmark sources:  sudo $(dirname "$0")/fetch-minizip.sh &&"
    echo "       sudo $(dirname "$0")/fetch-debian-source.sh benchmark src/benchmark.cc"
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: everything is installed"
  fetch_minizip
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}"
  echo "setup: run as root:  sudo $0"
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
fetch_minizip
echo "setup: done"
