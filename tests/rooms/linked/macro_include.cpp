// The screen room asking whether the output is a terminal through a header
// included by a macro.
#define HOST_HEADER <unistd.h>
#include HOST_HEADER

int outputIsTerminal() { return isatty(1); }
