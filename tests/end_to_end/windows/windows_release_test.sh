#!/bin/sh
# The Windows program as shipped (the windows-release preset), built in a
# scratch tree: stripped, declaring Windows Vista (6.0) as the oldest it runs
# on, and needing no DLL beyond Windows' own.
#   windows_release_test.sh SOURCE
set -eu
source=$1
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: the Windows release test needs $tool (Debian's g++-mingw-w64-x86-64-posix)"
    exit 77
  fi
done
scratch=$(mktemp -d /tmp/quorvalist-windows-release-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
(cd "$source" && cmake --preset windows-release -B "$scratch/build") >"$scratch/build.log" 2>&1 \
  && cmake --build "$scratch/build" -j 4 >>"$scratch/build.log" 2>&1 \
  || { cat "$scratch/build.log"; exit 1; }
exe=$scratch/build/quorvalist.exe
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
sections=$(x86_64-w64-mingw32-objdump -h "$exe")
case $sections in *.debug_*) fail "the shipped program keeps debug sections" ;; esac
x86_64-w64-mingw32-objdump -t "$exe" | grep -q "no symbols" || fail "the shipped program keeps its symbol table"
for field in MajorSubsystemVersion MajorOSystemVersion; do
  echo "$headers" | grep -Eq "^$field[[:space:]]+6$" || fail "$field is not 6"
done
for field in MinorSubsystemVersion MinorOSystemVersion; do
  echo "$headers" | grep -Eq "^$field[[:space:]]+0$" || fail "$field is not 0"
done
dlls=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || fail "the program needs other DLLs: $dlls"
echo "the shipped quorvalist.exe: $(wc -c <"$exe") bytes, stripped, Windows 6.0, DLLs: $dlls"
