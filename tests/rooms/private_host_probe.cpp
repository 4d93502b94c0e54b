// The screen room reaching for a private header of the POSIX host: the build
// must not find it.
#include "screen/display.hpp"
#include "host/posix/terminal_hold.hpp"
