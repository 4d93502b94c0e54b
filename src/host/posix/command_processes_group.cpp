// The print command's processes where the host lists none (no /proc): its
// process group alone. A job-control script's other groups, or a nested
// run's own command, are not reached.
#include <signal.h>

#include "host/posix/command_processes.hpp"

namespace quorvalist::posix {

void signalCommand(pid_t group, int signal) { ::kill(-group, signal); }

}  // namespace quorvalist::posix
