# The README as installed in share/doc/quorvalist: without what only the
# source tree holds, so that nothing it shows or names is missing there
# (the screen's picture, the parts marked "source tree": getting and
# building the source, the source file of the step table, the part for
# developers). The "posix" marks, which the Windows README goes by, go.
/^ *<!-- source tree -->$/,/^ *<!-- \/source tree -->$/d
/^ *<!-- \/\{0,1\}posix -->$/d
/^!\[.*\](docs\/screen\.png)$/d
s/ (the table is `src\/run\/run_step\.hpp`)//
/^## For developers$/,$d
