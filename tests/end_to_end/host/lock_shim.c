/* Preloaded into the program by lock_gap_test.py: counts the program's lock
 * questions (fcntl F_OFD_GETLK or F_GETLK) and preads on one file, writes
 * each to a trace, and just before the chosen call takes a write lock over
 * chosen bytes from an open file description of its own, which a question
 * from the same process still sees. The lock is held until the program ends.
 *
 * LOCK_SHIM_FILE   the file watched (its device and inode count)
 * LOCK_SHIM_TRACE  where "Q offset length" and "R offset length" go
 * LOCK_SHIM_AT     the call, counted from 1, before which the lock is taken
 *                  (0 or absent: none)
 * LOCK_SHIM_START, LOCK_SHIM_LENGTH  the bytes locked */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

typedef int (*fcntl_type)(int, int, ...);
typedef ssize_t (*pread_type)(int, void *, size_t, off_t);

static int calls;

static fcntl_type next_fcntl(const char *name) {
  fcntl_type function;
  *(void **)&function = dlsym(RTLD_NEXT, name);
  return function;
}

static pread_type next_pread(const char *name) {
  pread_type function;
  *(void **)&function = dlsym(RTLD_NEXT, name);
  return function;
}

static int watched(int fd) {
  static int known = -1;
  static struct stat target;
  struct stat status;
  if (known < 0) {
    const char *path = getenv("LOCK_SHIM_FILE");
    known = path != NULL && stat(path, &target) == 0;
  }
  return known && fstat(fd, &status) == 0 && status.st_dev == target.st_dev &&
         status.st_ino == target.st_ino;
}

static long setting(const char *name) {
  const char *value = getenv(name);
  return value == NULL ? 0 : atol(value);
}

static void before(char kind, long long offset, long long length) {
  ++calls;
  if (calls == setting("LOCK_SHIM_AT")) {
    fcntl_type real = next_fcntl("fcntl");
    int own = open(getenv("LOCK_SHIM_FILE"), O_RDWR | O_CLOEXEC);
    struct flock lock = {0};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = setting("LOCK_SHIM_START");
    lock.l_len = setting("LOCK_SHIM_LENGTH");
    if (own < 0 || real(own, F_OFD_SETLK, &lock) != 0) {
      perror("lock_shim");
      _exit(99);
    }
  }
  const char *path = getenv("LOCK_SHIM_TRACE");
  FILE *trace = path == NULL ? NULL : fopen(path, "a");
  if (trace != NULL) {
    fprintf(trace, "%c %lld %lld\n", kind, offset, length);
    fclose(trace);
  }
}

static int forward_fcntl(const char *name, int fd, int cmd, void *argument) {
  if ((cmd == F_OFD_GETLK || cmd == F_GETLK) && watched(fd)) {
    const struct flock *question = argument;
    before('Q', (long long)question->l_start, (long long)question->l_len);
  }
  return next_fcntl(name)(fd, cmd, argument);
}

int fcntl(int fd, int cmd, ...) {
  va_list arguments;
  va_start(arguments, cmd);
  void *argument = va_arg(arguments, void *);
  va_end(arguments);
  return forward_fcntl("fcntl", fd, cmd, argument);
}

int fcntl64(int fd, int cmd, ...) {
  va_list arguments;
  va_start(arguments, cmd);
  void *argument = va_arg(arguments, void *);
  va_end(arguments);
  return forward_fcntl("fcntl64", fd, cmd, argument);
}

static ssize_t forward_pread(const char *name, int fd, void *buffer, size_t size, off_t offset) {
  if (watched(fd)) before('R', (long long)offset, (long long)size);
  return next_pread(name)(fd, buffer, size, offset);
}

ssize_t pread(int fd, void *buffer, size_t size, off_t offset) {
  return forward_pread("pread", fd, buffer, size, offset);
}

ssize_t pread64(int fd, void *buffer, size_t size, off_t offset) {
  return forward_pread("pread64", fd, buffer, size, offset);
}
