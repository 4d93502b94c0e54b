# The README as installed in share/doc/quorvalist: without what only the
# source tree holds, so that nothing it shows or names is missing there
# (the screen's picture, the source file of the step table, the part for
# developers).
/^!\[.*\](docs\/screen\.png)$/d
s/ (the table is `src\/run\/run_step\.hpp`)//
/^## For developers$/,$d
