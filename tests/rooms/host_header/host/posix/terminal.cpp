// The host room may include the host's headers.
#include <termios.h>
#include <unistd.h>
