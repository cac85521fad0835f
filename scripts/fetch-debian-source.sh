#!/usr/bin/env bash
# Fetches one of Debian's source packages for the mingw build, which has no package of its own
# for it: fetch-debian-source.sh <source package> <file the unpacked source must hold>. A private
# apt configuration (source lists derived from the machine's, its own state and cache folders)
# leaves the system's apt set-up unchanged. The result lives outside the repository, in
# ORV_DEPS_CACHE (default /var/cache/orv-deps)/<source package>. Idempotent.
set -euo pipefail
package=$1 marker=$2
cache=${ORV_DEPS_CACHE:-/var/cache/orv-deps}
if compgen -G "$cache/$package/$package-*/$marker" >/dev/null; then
  echo "fetch-$package: $(ls -d "$cache/$package/$package"-*/) is there"
  exit 0
fi
apt_dir=$cache/apt
rm -rf "$apt_dir" "$cache/$package"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$cache/$package"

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
(cd "$cache/$package" && apt-get "${apt_opts[@]}" -qq source "$package" >/dev/null)
compgen -G "$cache/$package/$package-*/$marker" >/dev/null || { echo "fetch-$package: no $marker in the source package" >&2; exit 1; }
echo "fetch-$package: $(ls -d "$cache/$package/$package"-*/)"
