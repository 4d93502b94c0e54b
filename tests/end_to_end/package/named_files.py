"""Every file of Quorvalist's own that a shipped document names is shipped
with it: run on the installed README with the files of the Debian package,
and on the zip's README.txt with the files of the zip.

    named_files.py SOURCE DOCUMENT SHIPPED...

SOURCE is the source tree; SHIPPED are the paths that the package installs
(/usr/bin/quorvalist, ...) and the names in the zip (quorvalist.exe, ...),
which the installed README describes too, or the names in the zip alone.

A name counts as the project's own when it is a path into the source tree
or a build tree (src/..., docs/..., build-windows/...), a path with a
folder named quorvalist (/usr/libexec/quorvalist/command), or the name of a
file of the source tree or of what a build makes (run_step.hpp, README.md,
CMakePresets.json, install_manifest.txt); such a name must be shipped, a
folder must hold a shipped file, and a bare name must be a shipped file's
name. The board's own files (mconf.dat, conflist.txt), the package or zip
that the document comes in, and the system's and the user's files
(/etc/cups/cups-pdf.conf, ~/PDF/, cmd.exe) are not the project's to ship.
"""
import os
import re
import sys

# Names of files that a build makes, besides those of the source tree.
BUILT = {"quorvalist.exe", "README.txt", "LICENSE.txt", "README.md.gz", "changelog.gz",
         "quorvalist.1.gz", "install_manifest.txt", "CMakeCache.txt"}
# The board's files, in any letter case, are the user's.
BOARD = {"mconf.dat", "conflist.txt"}
# A file name: a dot and a short extension of letters at its end.
FILE_NAME = re.compile(r"^[A-Za-z0-9_.+-]+\.[A-Za-z][A-Za-z0-9]{0,4}$")


def source_names(source):
    """The source tree's top-level entries, and every file name in it."""
    tops, names = set(), set()
    for entry in os.listdir(source):
        if entry.startswith("build") or entry == ".git":
            continue
        tops.add(entry)
        path = os.path.join(source, entry)
        if os.path.isdir(path):
            for _, _, files in os.walk(path):
                names.update(files)
        else:
            names.add(entry)
    return tops, names


def candidates(text):
    """Every word of `text` that may name a file: a run of the characters of
    paths that holds a "/" or ends in a file name."""
    for word in re.findall(r"[A-Za-z0-9_.~/+-]+", text):
        if re.match(r"^[a-z][a-z0-9+.-]*:/", word):
            continue
        word = word.rstrip(".,")
        if "/" in word and word.strip("/"):
            yield word
        elif FILE_NAME.match(word):
            yield word


def own(word, tops, names):
    """True when `word` names a file of the project's own."""
    if word.lower() in BOARD:
        return False
    if "/" in word:
        parts = [part for part in word.split("/") if part]
        if word.startswith("~"):
            return False
        if not word.startswith("/"):
            return parts[0] in tops or parts[0].startswith("build")
        return "quorvalist" in parts[:-1] or word.rstrip("/").endswith("/quorvalist")
    return word in names or word in BUILT


def shipped(word, files):
    if "/" not in word:
        return any(os.path.basename(path) == word for path in files)
    if not word.startswith("/"):
        return False
    path = word.rstrip("/")
    return any(name == path or name.startswith(path + "/") for name in files)


def main():
    source, document = sys.argv[1:3]
    files = set(sys.argv[3:])
    container = {os.path.basename(path) for path in files if path.endswith((".deb", ".zip"))}
    tops, names = source_names(source)
    with open(document, "rb") as text:
        words = set(candidates(text.read().decode("utf-8", "replace")))
    named = sorted(word for word in words if own(word, tops, names) and word not in container
                   and not re.match(r"^quorvalist[-_]1\.0[-_].*\.(deb|zip)$", word))
    missing = [word for word in named if not shipped(word, files)]
    if missing:
        print("FAILED: %s names what is not shipped with it: %s" % (os.path.basename(document),
                                                                    ", ".join(missing)))
        sys.exit(1)
    print("%s names %d files of its own, every one shipped: %s"
          % (os.path.basename(document), len(named), ", ".join(named)))


if __name__ == "__main__":
    main()
