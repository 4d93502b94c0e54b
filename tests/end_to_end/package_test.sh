#!/bin/sh
# Builds the Debian package from BUILD, unpacks it into a scratch root and
# runs the installed program on the sample board: package_test.sh BUILD SAMPLE
set -eu
build=$1
sample=$2
if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "SKIPPED: packaging needs dpkg-dev"
  exit 77
fi
scratch=$(mktemp -d /tmp/quorvalist-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
package=$(ls "$scratch"/out/*.deb)
fail() { echo "FAILED: $*"; exit 1; }

depends=$(dpkg-deb -f "$package" Depends)
case $depends in *libc6*) ;; *) fail "Depends lacks the C library: $depends" ;; esac
case $depends in *libstdc++6*) ;; *) fail "Depends lacks the C++ runtime: $depends" ;; esac
[ "$(dpkg-deb -f "$package" Recommends)" = "cups-client" ] || fail "Recommends is not cups-client"
[ "$(dpkg-deb -f "$package" Version)" = "1.0" ] || fail "the version is not 1.0"

dpkg-deb -x "$package" "$scratch/root"
for file in usr/bin/quorvalist usr/libexec/quorvalist/command usr/share/man/man1/quorvalist.1; do
  [ -e "$scratch/root/$file" ] || fail "the package has no $file"
done
grep -q 'quorvalist 1.0' "$scratch/root/usr/share/man/man1/quorvalist.1" || fail "the manual page lacks the version"

mkdir "$scratch/board"
cp "$sample" "$scratch/board/mconf.dat"
cd "$scratch/board"
# Printing without COMSPEC and with no spooler on the PATH: the installed
# interpreter answers, and the run still ends normally.
mkdir "$scratch/bin"
ln -s "$(command -v cat)" "$(command -v cp)" "$scratch/bin/"
env -u COMSPEC PATH="$scratch/bin" "$scratch/root/usr/bin/quorvalist" /PR </dev/null >out.txt 2>&1 \
  || fail "the installed program ended with $?"
grep -q 'Unable to print: no print spooler' out.txt \
  || fail "the installed interpreter did not answer: $(cat out.txt)"
[ "$(head -c 76 conflist.txt)" = "$(printf '    1 Main Board                             Local                        \r\n')" ] \
  || fail "the listing's first line is wrong"
[ "$(wc -c <conflist.txt)" -eq 988 ] || fail "the listing is not 13 lines of 76 bytes"
head -1 out.txt | grep -q '^Quorvalist v1.0' || fail "the banner does not show the version"
echo "the package installs and lists the sample board"
