// The screen room draws through the host's interfaces alone.
#include <windows.h>
