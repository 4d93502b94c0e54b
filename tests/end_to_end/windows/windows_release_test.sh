#!/bin/sh
# The Windows program as shipped (the windows-release preset), built in a
# scratch tree: 32-bit (i686), stripped, declaring Windows XP (5.1) as the
# oldest it runs on, needing no DLL beyond Windows' own and importing
# nothing that XP lacks (xp_imports.py); and the zip that ships it, as the
# windows-zip preset makes it.
#   windows_release_test.sh SOURCE
set -eu
source=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in i686-w64-mingw32-g++-win32 i686-w64-mingw32-objdump python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: the Windows release test needs $tool (Debian's g++-mingw-w64-i686-win32)"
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
headers=$(i686-w64-mingw32-objdump -p "$exe") || fail "the shipped program is no 32-bit Windows program"
sections=$(i686-w64-mingw32-objdump -h "$exe")
echo "$headers" | grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)$' || fail "the shipped program is not 32-bit"
case $sections in *.debug_*) fail "the shipped program keeps debug sections" ;; esac
i686-w64-mingw32-objdump -t "$exe" | grep -q "no symbols" || fail "the shipped program keeps its symbol table"
for field in MajorSubsystemVersion MajorOSystemVersion; do
  echo "$headers" | grep -Eq "^$field[[:space:]]+5$" || fail "$field is not 5"
done
for field in MinorSubsystemVersion MinorOSystemVersion; do
  echo "$headers" | grep -Eq "^$field[[:space:]]+1$" || fail "$field is not 1"
done
python3 "$here/xp_imports.py" "$exe" || fail "the shipped program imports what Windows XP lacks"
(cd "$scratch/build" && cpack -G ZIP -B "$scratch/package") >"$scratch/package.log" 2>&1 \
  || { cat "$scratch/package.log"; exit 1; }
zip=$scratch/package/quorvalist-1.0-windows.zip
# The zip holds the program as built and the two texts with CR LF, nothing
# else; the README is the installed one made for Windows: ASCII only, for
# `type` at code page 437 and XP's Notepad, without the parts for POSIX.
sed -f "$source/docs/windows-readme.sed" "$source/README.md" | sed -f "$source/docs/installed-readme.sed" \
  > "$scratch/README.expected"
python3 - "$zip" "$exe" "$source" "$scratch" <<'CHECK' || fail "the zip is not as shipped"
import sys, zipfile
archive, program, source, scratch = sys.argv[1:]
with zipfile.ZipFile(archive) as z:
    names = sorted(z.namelist())
    assert names == ["LICENSE.txt", "README.txt", "quorvalist.exe"], names
    with open(program, "rb") as built:
        assert z.read("quorvalist.exe") == built.read(), "quorvalist.exe differs from the build's"
    for name, original in (("README.txt", scratch + "/README.expected"), ("LICENSE.txt", source + "/LICENSE")):
        shipped = z.read(name)
        with open(original, "rb") as text:
            assert shipped == text.read().replace(b"\n", b"\r\n"), name + " is not " + original + " with CR LF"
        beyond = sorted({chr(byte) for byte in shipped if byte > 126 or (byte < 32 and byte not in (10, 13))})
        assert not beyond, "%s holds bytes beyond ASCII: %r" % (name, beyond)
        assert shipped.count(b"\n") == shipped.count(b"\r\n"), name + " has a line without CR LF"
    with open(scratch + "/README.txt", "wb") as out:
        out.write(z.read("README.txt"))
    for heading in (b"## Exit statuses", b"## On Windows"):
        assert heading in z.read("README.txt"), "README.txt lacks " + heading.decode()
    for posix in (b"## Printing on Debian with CUPS", b"## For developers", b"/usr/"):
        assert posix not in z.read("README.txt"), "README.txt holds " + posix.decode()
CHECK
# Every file of the project's own that README.txt names is in the zip.
python3 "$here/../package/named_files.py" "$source" "$scratch/README.txt" \
  $(python3 -c 'import sys, zipfile; print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip") \
  || fail "README.txt names a file that is not in the zip"
echo "the shipped quorvalist.exe: $(wc -c <"$exe") bytes, 32-bit, stripped, Windows 5.1;" \
     "$(basename "$zip"): $(wc -c <"$zip") bytes"
