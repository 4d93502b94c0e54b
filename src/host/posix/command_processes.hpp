// The print command's processes, as a handler signals them: the whole
// command, not only its process group. CMake builds one of
// command_processes_proc.cpp (the processes listed in /proc) and
// command_processes_group.cpp (the process group alone, for a host without
// /proc).
#pragma once

#include <sys/types.h>

namespace quorvalist::posix {

// Sends `signal` to the whole print command, whose session `group` leads:
// every process of its session (every process group in it: a job-control
// script's workers) and of every session that one of them started (a
// nested run's own command); only the process group where the processes
// cannot be listed. A SIGCONT goes to children before their parents, as
// the stop went to parents first. A SIGSTOP to processes listed returns
// once each has stopped (or ended), for at most a quarter of a second: until
// then one may still read a key typed at the terminal after the program has
// stopped. Safe in a signal handler: every signal is blocked meanwhile.
void signalCommand(pid_t group, int signal);

}  // namespace quorvalist::posix
