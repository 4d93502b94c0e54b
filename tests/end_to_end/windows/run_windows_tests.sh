#!/bin/sh
# The Windows program, cross-built from the same sources and tested under
# Wine, as one test of the Linux build for each processor:
#   run_windows_tests.sh SOURCE x86-64   the windows workflow preset, in
#                                        build-windows/
#   run_windows_tests.sh SOURCE i686     the windows-32 one (the program that
#                                        ships), in build-windows-32/ and a
#                                        32-bit prefix, without the console
#                                        and fault groups that the 64-bit
#                                        run covers
# Each has a build tree and a Wine prefix of its own, so the two run side by
# side. Skipped, visibly, where mingw-w64 or Wine is missing.
set -eu
source_dir=$1
processor=$2
for tool in x86_64-w64-mingw32-g++-win32 wine; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: the Windows tests need $tool (Debian's g++-mingw-w64-x86-64-win32, wine and wine64)"
    exit 77
  fi
done
cd "$source_dir"
case $processor in
  x86-64)
    exec cmake --workflow --preset windows ;;
  i686)
    # The README's set-up brings in the 32-bit tools too: without them this fails.
    command -v i686-w64-mingw32-g++-win32 >/dev/null 2>&1 \
      || { echo "FAILED: the 32-bit tests need i686-w64-mingw32-g++-win32 (Debian's g++-mingw-w64-i686-win32)"; exit 1; }
    [ -x /usr/lib/wine/wine ] \
      || { echo "FAILED: the 32-bit tests need 32-bit Wine (Debian's wine32:i386)"; exit 1; }
    exec cmake --workflow --preset windows-32 ;;
  *)
    echo "run_windows_tests.sh: no processor $processor (x86-64 or i686)" >&2
    exit 2 ;;
esac
