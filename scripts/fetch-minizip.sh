#!/usr/bin/env bash
# Fetches Debian's minizip source package for the mingw build, which has no minizip package of its
# own (fetch-debian-source.sh tells where it goes). Idempotent.
exec "$(dirname "$0")/fetch-debian-source.sh" minizip zip.c
