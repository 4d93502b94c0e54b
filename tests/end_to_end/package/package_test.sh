#!/bin/sh
# Builds the Debian package as the package preset does, in a scratch tree,
# checks what it holds and runs the unpacked program on the sample board:
#   package_test.sh SOURCE SAMPLE KEEP
# The package is kept as KEEP for the lintian test.
set -eu
source=$1
sample=$2
keep=$3
for tool in dpkg-deb dpkg-shlibdeps file gzip; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: the package test needs $tool (packages dpkg-dev, file and gzip)"
    exit 77
  fi
done
rm -f "$keep"
scratch=$(mktemp -d /tmp/quorvalist-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
(cd "$source" && cmake --preset package -B "$scratch/build") >"$scratch/build.log" 2>&1 \
  && cmake --build "$scratch/build" -j 4 >>"$scratch/build.log" 2>&1 \
  || { cat "$scratch/build.log"; exit 1; }

# Without dpkg-shlibdeps and file the package would have no Depends: the
# package step refuses, saying what to install.
cpack=$(command -v cpack)
if PATH=/nonexistent "$cpack" -G DEB --config "$scratch/build/CPackConfig.cmake" -B "$scratch/bare" \
    >"$scratch/bare.log" 2>&1; then
  fail "cpack built a package without dpkg-shlibdeps and file"
fi
grep -q "apt-get install dpkg-dev file" "$scratch/bare.log" || fail "no clear message: $(cat "$scratch/bare.log")"
! ls "$scratch"/bare/*.deb >/dev/null 2>&1 || fail "a package was left behind"

cpack -G DEB --config "$scratch/build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
package=$(ls "$scratch"/out/*.deb)

depends=$(dpkg-deb -f "$package" Depends)
case $depends in *libc6*) ;; *) fail "Depends lacks the C library: $depends" ;; esac
case $depends in *libstdc++6*) ;; *) fail "Depends lacks the C++ runtime: $depends" ;; esac
[ "$(dpkg-deb -f "$package" Recommends)" = "cups-client" ] || fail "Recommends is not cups-client"
[ "$(dpkg-deb -f "$package" Version)" = "1.0" ] || fail "the version is not 1.0"
[ "$(dpkg-deb -f "$package" Section)" = "utils" ] || fail "the section is not utils"
[ "$(dpkg-deb -f "$package" Priority)" = "optional" ] || fail "the priority is not optional"
[ -n "$(dpkg-deb -f "$package" Maintainer)" ] || fail "the package has no Maintainer"

dpkg-deb -x "$package" "$scratch/root"
for file in usr/bin/quorvalist usr/libexec/quorvalist/command usr/share/man/man1/quorvalist.1.gz \
    usr/share/doc/quorvalist/copyright usr/share/doc/quorvalist/changelog.gz \
    usr/share/doc/quorvalist/README.md.gz; do
  [ -e "$scratch/root/$file" ] || fail "the package has no $file"
done
manual=$(gzip -dc "$scratch/root/usr/share/man/man1/quorvalist.1.gz")
# Every document the help names is in the package.
help=$("$scratch/root/usr/bin/quorvalist" --help)
case $help in *"quorvalist(1) and /usr/share/doc/quorvalist/README.md.gz explain"*) ;;
  *) fail "the help does not name the installed manual page and README: $help" ;; esac
# The installed README is the README without what only the source tree
# holds: every file it shows or names as a path is installed.
gzip -dc "$scratch/root/usr/share/doc/quorvalist/README.md.gz" > "$scratch/README.md"
sed -f "$source/docs/installed-readme.sed" "$source/README.md" | cmp -s - "$scratch/README.md" \
  || fail "the installed README is not the README for the installed place"
grep -n '](' "$scratch/README.md" | grep -v '](https\{0,1\}://' \
  && fail "the installed README links a file that is not installed"
grep -n '`\(src\|docs\|tests\|tools\|bench\|sample\)/' "$scratch/README.md" \
  && fail "the installed README names a source file that is not installed"
grep -q '^## Printing on Debian with CUPS$' "$scratch/README.md" || fail "the installed README lacks printing"
# Every file of the project's own that the installed README names is in the
# package, or in the Windows zip that it describes too (whose names the
# Windows release test checks).
python3 "$source/tests/end_to_end/package/named_files.py" "$source" "$scratch/README.md" \
  $(cd "$scratch/root" && find . -type f | sed 's|^\.||') quorvalist.exe README.txt LICENSE.txt \
  || fail "the installed README names a file that is not installed"
# The manual page's FILES section names every file the package installs.
files=$(printf '%s\n' "$manual" | sed -n '/^\.SH FILES/,/^\.SH /p')
for file in $(cd "$scratch/root" && find . -type f | sed 's|^\.||'); do
  case $files in *"$file"*) ;; *) fail "the manual page's FILES section does not name $file" ;; esac
done
case $manual in *"quorvalist 1.0"*) ;; *) fail "the manual page lacks the version" ;; esac
case $manual in *"/usr/libexec/quorvalist/command"*) ;; *) fail "the manual page lacks the installed interpreter" ;; esac
case $(file -b "$scratch/root/usr/bin/quorvalist") in
  *", stripped"*) ;;
  *) fail "the program is not stripped: $(file -b "$scratch/root/usr/bin/quorvalist")" ;;
esac
# The licence the banner names: the MIT terms in LICENSE and in the
# package's machine-readable copyright file.
grep -q '^MIT License$' "$source/LICENSE" || fail "LICENSE does not give the MIT terms"
grep -q '^License: Expat$' "$scratch/root/usr/share/doc/quorvalist/copyright" \
  || fail "the copyright file names no MIT (Expat) licence"
gzip -dc "$scratch/root/usr/share/doc/quorvalist/changelog.gz" | head -1 | grep -q '^quorvalist (1.0) ' \
  || fail "the changelog does not begin with version 1.0"
# apropos finds the manual page by what the program is for.
if command -v mandb >/dev/null && command -v apropos >/dev/null; then
  mandb -q "$scratch/root/usr/share/man" >/dev/null 2>&1 || true
  apropos -M "$scratch/root/usr/share/man" "bulletin board" | grep -q '^quorvalist (1)' \
    || fail "apropos \"bulletin board\" does not find the manual page"
else
  echo "apropos not checked: man-db is not installed"
fi

# The README's install from source and its undo, into a /usr/local as a
# fresh Debian has it: the undo leaves no file and no folder of the
# install's.
local=$scratch/local
for folder in bin etc games include lib sbin share/man src; do mkdir -p "$local/$folder"; done
ln -s share/man "$local/man"
before=$(cd "$local" && find . | sort)
cmake --install "$scratch/build" --prefix "$local" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log"; exit 1; }
[ -f "$local/libexec/quorvalist/command" ] || fail "the source install did not install the interpreter"
undo=$(grep -E '^(xargs rm < build-release/install_manifest\.txt|rmdir )' "$source/README.md")
[ "$(printf '%s\n' "$undo" | wc -l)" -ge 2 ] || fail "the README gives no undo of the source install"
printf '%s\n' "$undo" | sed -e "s|/usr/local|$local|g" -e "s|build-release/|$scratch/build/|g" | sh -e \
  || fail "the README's undo of the source install failed"
after=$(cd "$local" && find . | sort)
[ "$before" = "$after" ] || fail "the README's undo of the source install leaves behind:
$(printf '%s\n' "$after" | grep -vxF "$before")"

mkdir "$scratch/board"
cp "$sample" "$scratch/board/mconf.dat"
cd "$scratch/board"
# Printing without COMSPEC and with no spooler on the PATH: the installed
# interpreter answers, and the run still ends normally.
mkdir "$scratch/bin"
ln -s "$(command -v cat)" "$(command -v cp)" "$(command -v tr)" "$scratch/bin/"
env -u COMSPEC PATH="$scratch/bin" "$scratch/root/usr/bin/quorvalist" /PR </dev/null >out.txt 2>&1 \
  || fail "the installed program ended with $?"
grep -q 'Unable to print: no print spooler' out.txt \
  || fail "the installed interpreter did not answer: $(cat out.txt)"
[ "$(head -c 76 conflist.txt)" = "$(printf '    1 Main Board                             Local                        \r\n')" ] \
  || fail "the listing's first line is wrong"
[ "$(wc -c <conflist.txt)" -eq 988 ] || fail "the listing is not 13 lines of 76 bytes"
head -1 out.txt | grep -q '^Quorvalist v1.0' || fail "the banner does not show the version"
cp "$package" "$keep"
echo "the package installs and lists the sample board"
