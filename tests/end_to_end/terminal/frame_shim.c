/* Preloaded into the program by frame_screens_test.py: makes its frames come
 * at the same conferences on every run, and keeps each write to the
 * standard output apart, so that the test sees every frame.
 *
 * The frame timer cannot be had, so the program reads the monotonic clock
 * instead, and that clock moves only when the program reads a file with
 * pread: FRAME_SHIM_STEP microseconds per read, two reads per conference.
 * Each write to file descriptor 1 is also appended to FRAME_SHIM_RECORD as
 * its length, a line feed, then its bytes.
 *
 * With FRAME_SHIM_STOP_AT set to a file's name, the program stops itself
 * (SIGSTOP) just before it first opens that file, so that a test can look
 * at the screen as it stands then. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*pread_type)(int, void *, size_t, off_t);
typedef ssize_t (*write_type)(int, const void *, size_t);

static long long microseconds = 1000000;  /* the clock starts at one second */

static void *next(const char *name) { return dlsym(RTLD_NEXT, name); }

int timer_create(clockid_t clock, struct sigevent *event, timer_t *timer) {
  (void)clock;
  (void)event;
  (void)timer;
  return -1;
}

int clock_gettime(clockid_t clock, struct timespec *now) {
  if (clock != CLOCK_MONOTONIC) {
    int (*real)(clockid_t, struct timespec *);
    *(void **)&real = next("clock_gettime");
    return real(clock, now);
  }
  now->tv_sec = microseconds / 1000000;
  now->tv_nsec = (microseconds % 1000000) * 1000;
  return 0;
}

static ssize_t forward_pread(const char *name, int fd, void *buffer, size_t size, off_t offset) {
  const char *step = getenv("FRAME_SHIM_STEP");
  microseconds += step == NULL ? 0 : atol(step);
  pread_type real;
  *(void **)&real = next(name);
  return real(fd, buffer, size, offset);
}

ssize_t pread(int fd, void *buffer, size_t size, off_t offset) {
  return forward_pread("pread", fd, buffer, size, offset);
}

ssize_t pread64(int fd, void *buffer, size_t size, off_t offset) {
  return forward_pread("pread64", fd, buffer, size, offset);
}

static void stop_before(const char *path) {
  static int stopped;
  const char *name = getenv("FRAME_SHIM_STOP_AT");
  if (stopped || name == NULL || path == NULL) return;
  const char *last = strrchr(path, '/');
  if (strcmp(last == NULL ? path : last + 1, name) != 0) return;
  stopped = 1;
  raise(SIGSTOP);
}

typedef int (*open_type)(const char *, int, ...);
typedef int (*openat_type)(int, const char *, int, ...);

static int forward_open(const char *name, const char *path, int flags, mode_t mode) {
  stop_before(path);
  open_type real;
  *(void **)&real = next(name);
  return real(path, flags, mode);
}

static int forward_openat(const char *name, int directory, const char *path, int flags, mode_t mode) {
  stop_before(path);
  openat_type real;
  *(void **)&real = next(name);
  return real(directory, path, flags, mode);
}

/* The mode is there only with O_CREAT or O_TMPFILE. */
#define MODE_OF(flags)                                                  \
  mode_t mode = 0;                                                      \
  if (((flags) & O_CREAT) != 0 || ((flags) & O_TMPFILE) == O_TMPFILE) { \
    va_list arguments;                                                  \
    va_start(arguments, flags);                                         \
    mode = va_arg(arguments, mode_t);                                   \
    va_end(arguments);                                                  \
  }

int open(const char *path, int flags, ...) {
  MODE_OF(flags);
  return forward_open("open", path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  MODE_OF(flags);
  return forward_open("open64", path, flags, mode);
}

int openat(int directory, const char *path, int flags, ...) {
  MODE_OF(flags);
  return forward_openat("openat", directory, path, flags, mode);
}

int openat64(int directory, const char *path, int flags, ...) {
  MODE_OF(flags);
  return forward_openat("openat64", directory, path, flags, mode);
}

ssize_t write(int fd, const void *bytes, size_t size) {
  write_type real;
  *(void **)&real = next("write");
  const ssize_t written = real(fd, bytes, size);
  const char *path = getenv("FRAME_SHIM_RECORD");
  if (fd == 1 && written > 0 && path != NULL) {
    int record = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (record >= 0) {
      char length[32];
      int count = snprintf(length, sizeof length, "%zd\n", written);
      real(record, length, (size_t)count);
      real(record, bytes, (size_t)written);
      close(record);
    }
  }
  return written;
}
