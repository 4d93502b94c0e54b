#!/bin/sh
# The Windows program, cross-built from the same sources and tested under
# Wine: the windows workflow preset (x86-64, in build-windows/) and the
# windows-32 one (i686, the program that ships, in build-windows-32/ and a
# 32-bit prefix, without the console and fault groups that the 64-bit run
# covers), run as one test of the Linux build. Skipped, visibly, where
# mingw-w64 or Wine is missing.
set -eu
source_dir=$1
for tool in x86_64-w64-mingw32-g++-win32 wine; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: the Windows tests need $tool (Debian's g++-mingw-w64-x86-64-win32, wine and wine64)"
    exit 77
  fi
done
# The README's set-up brings in the 32-bit tools too: without them this fails.
command -v i686-w64-mingw32-g++-win32 >/dev/null 2>&1 \
  || { echo "FAILED: the 32-bit tests need i686-w64-mingw32-g++-win32 (Debian's g++-mingw-w64-i686-win32)"; exit 1; }
[ -x /usr/lib/wine/wine ] \
  || { echo "FAILED: the 32-bit tests need 32-bit Wine (Debian's wine32:i386)"; exit 1; }
cd "$source_dir"
cmake --workflow --preset windows
exec cmake --workflow --preset windows-32
