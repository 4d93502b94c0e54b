// The print command's processes as /proc lists them (Linux). Runs in the
// stop and ending handlers (see signal_handlers.cpp for the audit): only
// open, read, close, kill, sigprocmask, getdents64, clock_gettime and poll.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

#include "host/posix/command_processes.hpp"
#include "host/posix/descriptor.hpp"

namespace quorvalist::posix {

namespace {

// The print command as a walk finds it: the processes of its session, and
// of every session one of them started. One walk at a time, with every
// signal blocked, so it is kept in static storage rather than on the
// handler's stack (the alternate one, 64 KiB).
struct CommandProcesses {
  static constexpr int most = 1024;
  pid_t members[most];
  int memberCount = 0;
  pid_t sessions[64];
  int sessionCount = 0;
  alignas(dirent64) char entries[8192];
};

CommandProcesses found;

// How long a stop waits for the command's processes to stop: each does once
// it next runs, within a scheduler's round or two even with every core busy.
constexpr long long stopWaitMilliseconds = 250;

bool listed(const pid_t* set, int count, pid_t value) {
  for (int i = 0; i < count; ++i) {
    if (set[i] == value) return true;
  }
  return false;
}

// Reads a decimal number at `at`, leaving `at` after it; -1 if none is there.
long long readNumber(const char*& at) {
  if (*at < '0' || *at > '9') return -1;
  long long value = 0;
  for (; *at >= '0' && *at <= '9'; ++at) value = value * 10 + (*at - '0');
  return value;
}

// The state, the parent and the session of process `name` (its /proc
// entry), from its stat line: pid (comm) state ppid pgrp session ... False
// once it is gone.
bool readStat(const char* name, char& state, pid_t& parent, pid_t& session) {
  char path[32] = "/proc/";
  std::size_t length = 6;
  for (const char* at = name; *at != '\0' && length < sizeof path - 6; ++at) path[length++] = *at;
  for (const char* at = "/stat"; *at != '\0'; ++at) path[length++] = *at;
  path[length] = '\0';
  const int stat = ::open(path, O_RDONLY | O_CLOEXEC);
  if (stat < 0) return false;
  char line[512];
  const ssize_t count = ::read(stat, line, sizeof line - 1);
  ::close(stat);
  if (count <= 0) return false;
  line[count] = '\0';
  // The command name may hold any byte, ")" among them, but nothing after it does.
  const char* end = nullptr;
  for (const char* at = line; *at != '\0'; ++at) {
    if (*at == ')') end = at;
  }
  if (end == nullptr || end[1] != ' ' || end[2] == '\0' || end[3] != ' ') return false;
  state = end[2];
  const char* at = end + 4;
  const long long ppid = readNumber(at);
  if (ppid < 0 || *at++ != ' ' || readNumber(at) < 0 || *at++ != ' ') return false;
  const long long sid = readNumber(at);
  if (sid < 0) return false;
  parent = static_cast<pid_t>(ppid);
  session = static_cast<pid_t>(sid);
  return true;
}

// One pass over /proc: `signal` to every process of the sessions found so
// far, and to every child of one of them, whose session joins them; SIGCONT
// only to those not kept in the list, the list's are continued afterwards.
// False when /proc cannot be read; `grown` when the pass found a new
// process. The entries are read by getdents64 itself: readdir may allocate.
bool signalPass(int signal, bool& grown) {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return false;
  for (;;) {
    const long count = ::syscall(SYS_getdents64, proc, found.entries, sizeof found.entries);
    if (count <= 0) break;
    for (long at = 0; at < count;) {
      const auto* entry = reinterpret_cast<const dirent64*>(found.entries + at);
      at += entry->d_reclen;
      const char* cursor = entry->d_name;
      const long long number = readNumber(cursor);
      if (number <= 0 || *cursor != '\0') continue;
      const pid_t process = static_cast<pid_t>(number);
      char state = 0;
      pid_t parent = 0, session = 0;
      if (!readStat(entry->d_name, state, parent, session)) continue;
      const bool inSession = listed(found.sessions, found.sessionCount, session);
      if (!inSession && !listed(found.members, found.memberCount, parent)) continue;
      if (!inSession && found.sessionCount < static_cast<int>(sizeof found.sessions / sizeof found.sessions[0])) {
        found.sessions[found.sessionCount++] = session;
      }
      bool kept = listed(found.members, found.memberCount, process);
      if (!kept && found.memberCount < CommandProcesses::most) {
        found.members[found.memberCount++] = process;
        grown = kept = true;
      }
      if (signal != SIGCONT || !kept) ::kill(process, signal);
    }
  }
  ::close(proc);
  return true;
}

// True when no process of the list can take a key any more: each has
// stopped or ended, or sleeps in the kernel without a signal's wake-up (as
// a vfork's parent waits for its child), which no read of a terminal does.
bool listedStopped() {
  for (int i = 0; i < found.memberCount; ++i) {
    char name[24];
    char* at = name + sizeof name;
    *--at = '\0';
    pid_t left = found.members[i];
    do {
      *--at = static_cast<char>('0' + left % 10);
      left /= 10;
    } while (left > 0);
    char state = 0;
    pid_t parent = 0, session = 0;
    if (!readStat(at, state, parent, session)) continue;  // gone
    if (state != 'T' && state != 't' && state != 'Z' && state != 'X' && state != 'x' && state != 'D') {
      return false;
    }
  }
  return true;
}

// A stop sent is not yet a stop: a process that has not run since, asleep
// in a read of the terminal, still returns a key that comes meanwhile
// before it stops, and the shell, told that the program stopped, may
// already be reading the user's next line there. Waits until every
// process of the list has stopped, for at most stopWaitMilliseconds.
void awaitListedStopped() {
  const long long until = monotonicMilliseconds() + stopWaitMilliseconds;
  while (!listedStopped() && monotonicMilliseconds() < until) ::poll(nullptr, 0, 1);
}

}  // namespace

void signalCommand(pid_t group, int signal) {
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  found.memberCount = 0;
  found.sessions[0] = group;  // the command leads its session
  found.sessionCount = 1;
  // Again while a pass finds new processes: a child listed before its parent
  // is only seen as the command's on the next pass.
  bool listedAll = false;
  bool grown = true;
  for (int pass = 0; pass < 4 && grown; ++pass) {
    grown = false;
    if (!signalPass(signal, grown)) break;
    listedAll = true;
  }
  // The stop went to parents before their children, as /proc lists them
  // mostly; the children go on first, so that no parent (a job-control
  // shell waiting for its jobs) ever sees them stopped.
  if (signal == SIGCONT) {
    for (int i = found.memberCount; i-- > 0;) ::kill(found.members[i], SIGCONT);
  }
  if (signal == SIGSTOP && listedAll) awaitListedStopped();
  // /proc hidden or not mounted: the process group alone.
  if (!listedAll) ::kill(-group, signal);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace quorvalist::posix
