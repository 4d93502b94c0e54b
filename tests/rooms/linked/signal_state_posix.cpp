// The screen room reaching the POSIX host's signal state and the terminal
// itself, as an include of "screen/../host/posix/signal_state.hpp" would
// let it: declared here as that header declares them.
#include <termios.h>

namespace quorvalist::posix {
struct SignalState;
extern SignalState signalState;
}  // namespace quorvalist::posix

void* heldTerminal() { return &quorvalist::posix::signalState; }
int dropTyping(int handle) { return ::tcflush(handle, TCIFLUSH); }
