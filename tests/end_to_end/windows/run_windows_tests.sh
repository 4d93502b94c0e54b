#!/bin/sh
# The Windows program, cross-built from the same sources into build-windows/
# and tested under Wine: the windows workflow preset, run as one test of the
# Linux build. Skipped, visibly, where mingw-w64 or Wine is missing.
set -eu
source_dir=$1
for tool in x86_64-w64-mingw32-g++-posix wine; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: the Windows tests need $tool (Debian's g++-mingw-w64-x86-64-posix, wine and wine64)"
    exit 77
  fi
done
cd "$source_dir"
exec cmake --workflow --preset windows
