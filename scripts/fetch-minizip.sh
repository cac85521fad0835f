#!/usr/bin/env bash
# Fetches Debian's minizip source package for the mingw build, which has no minizip package of its
# own. A private apt configuration (source lists derived from the machine's, its own state and
# cache folders) leaves the system's apt set-up unchanged. The result lives outside the
# repository, in ORV_DEPS_CACHE (default /var/cache/orv-deps). Idempotent.
set -euo pipefail
cache=${ORV_DEPS_CACHE:-/var/cache/orv-deps}
if compgen -G "$cache/minizip/minizip-*/zip.c" >/dev/null; then
  echo "fetch-minizip: $(ls -d "$cache"/minizip/minizip-*/) is there"
  exit 0
fi
apt_dir=$cache/apt
rm -rf "$apt_dir" "$cache/minizip"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$cache/minizip"

# deb-src entries for the machine's own repositories.
shopt -s nullglob
for f in /etc/apt/sources.list.d/*.sources; do
  sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done

apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" -qq update
(cd "$cache/minizip" && apt-get "${apt_opts[@]}" -qq source minizip >/dev/null)
compgen -G "$cache/minizip/minizip-*/zip.c" >/dev/null || { echo "fetch-minizip: no zip.c in the source package" >&2; exit 1; }
echo "fetch-minizip: $(ls -d "$cache"/minizip/minizip-*/)"
