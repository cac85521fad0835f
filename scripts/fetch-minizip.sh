#!/usr/bin/env bash
# Fetches Debian's minizip source package, which every build compiles (fetch-debian-source.sh tells
# where it goes). Idempotent.
exec "$(dirname "$0")/fetch-debian-source.sh" minizip zip.c
