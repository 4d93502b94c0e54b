// The one place that the signal handlers and the main flow share.
#include "host/posix/signal_state.hpp"

namespace quorvalist::posix {

SignalState signalState;

}  // namespace quorvalist::posix
