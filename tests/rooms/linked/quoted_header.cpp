// The screen room asking whether the output is a terminal through a quoted
// "unistd.h".
#include "unistd.h"

int outputIsTerminal() { return isatty(1); }
