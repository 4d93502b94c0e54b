/* Times whole runs of a command, with as little of its own around them as it
 * can: the clock is read just before the fork and just after the wait.
 *
 *   timed_run [-n COUNT] [-o FILE] [-p ROWSxCOLUMNS] [-s SAVE] [-C DIR] COMMAND...
 *
 * Each of the COUNT runs (default 1) prints one line: the wall time, the
 * user and the system CPU time of the command and what it waited for (all
 * in seconds), and the bytes that reached the terminal (0 when redirected).
 *
 * Redirected (the default), the command's standard input is /dev/null and
 * its standard output FILE (default /dev/null), cut to nothing before the
 * clock starts, so that freeing an earlier run's pages is not timed; its
 * standard error is /dev/null.
 *
 * With -p the command runs on a pseudo-terminal of that size, its session
 * leader and the terminal its controlling one; everything it writes is read
 * as it comes (and saved in SAVE with -s). The terminal answers the
 * program's question at once, as a terminal that drew the one glyph asked
 * about at the top left one cell wide: the cursor position (ESC [ 6 n) with
 * ESC [ 1 ; 2 R, and the device attributes that follow (ESC [ c) with
 * ESC [ ? 1 ; 2 c. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double seconds(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

static void usage(void) {
  fprintf(stderr, "usage: timed_run [-n COUNT] [-o FILE] [-p ROWSxCOLUMNS] [-s SAVE] [-C DIR] COMMAND...\n");
  exit(2);
}

/* One run redirected: the wall time, and the child's usage in `usage`. */
static double redirected(char **command, const char *output, struct rusage *usage) {
  int out = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (out < 0 || null < 0) {
    perror(output);
    exit(2);
  }
  double start = now();
  pid_t child = fork();
  if (child == 0) {
    dup2(null, 0);
    dup2(out, 1);
    dup2(null, 2);
    execvp(command[0], command);
    _exit(127);
  }
  int status;
  while (wait4(child, &status, 0, usage) < 0 && errno == EINTR) {
  }
  double wall = now() - start;
  close(out);
  close(null);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    fprintf(stderr, "timed_run: %s did not run to its end\n", command[0]);
    exit(1);
  }
  return wall;
}

/* One run on a pseudo-terminal: the wall time; the bytes it wrote there in
 * `bytes`. */
static double on_terminal(char **command, int rows, int columns, FILE *save, struct rusage *usage,
                          long long *bytes) {
  struct winsize size = {.ws_row = (unsigned short)rows, .ws_col = (unsigned short)columns};
  int master, slave;
  if (openpty(&master, &slave, NULL, NULL, &size) < 0) {
    perror("openpty");
    exit(2);
  }
  double start = now();
  pid_t child = fork();
  if (child == 0) {
    close(master);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    execvp(command[0], command);
    _exit(127);
  }
  close(slave);
  static char chunk[1 << 16];
  static const struct {
    const char *question, *answer;
  } asked[2] = {{"\x1b[6n", "\x1b[1;2R"}, {"\x1b[c", "\x1b[?1;2c"}};
  size_t matched[2] = {0, 0};
  *bytes = 0;
  for (;;) {
    ssize_t count = read(master, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break; /* EIO once every holder of the terminal is gone */
    *bytes += count;
    if (save) fwrite(chunk, 1, (size_t)count, save);
    for (ssize_t i = 0; i < count; i++) {
      for (int q = 0; q < 2; q++) {
        const char *question = asked[q].question;
        if (chunk[i] == question[matched[q]]) {
          if (question[++matched[q]] == '\0') {
            matched[q] = 0;
            const size_t size = strlen(asked[q].answer);
            if (write(master, asked[q].answer, size) != (ssize_t)size) perror("answer");
          }
        } else {
          matched[q] = chunk[i] == question[0];
        }
      }
    }
  }
  int status;
  while (wait4(child, &status, 0, usage) < 0 && errno == EINTR) {
  }
  double wall = now() - start;
  close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    fprintf(stderr, "timed_run: %s did not run to its end\n", command[0]);
    exit(1);
  }
  return wall;
}

int main(int argc, char **argv) {
  long count = 1;
  const char *output = "/dev/null", *save_path = NULL;
  int rows = 0, columns = 0;
  int option;
  while ((option = getopt(argc, argv, "+n:o:p:s:C:")) != -1) {
    switch (option) {
      case 'n': count = strtol(optarg, NULL, 10); break;
      case 'o': output = optarg; break;
      case 'p':
        if (sscanf(optarg, "%dx%d", &rows, &columns) != 2 || rows < 1 || columns < 1) usage();
        break;
      case 's': save_path = optarg; break;
      case 'C':
        if (chdir(optarg) < 0) {
          perror(optarg);
          return 2;
        }
        break;
      default: usage();
    }
  }
  if (optind >= argc || count < 1) usage();
  FILE *save = NULL;
  if (save_path && !(save = fopen(save_path, "wb"))) {
    perror(save_path);
    return 2;
  }
  for (long run = 0; run < count; run++) {
    struct rusage usage;
    long long bytes = 0;
    double wall = rows ? on_terminal(argv + optind, rows, columns, save, &usage, &bytes)
                       : redirected(argv + optind, output, &usage);
    printf("%.6f %.6f %.6f %lld\n", wall, seconds(usage.ru_utime), seconds(usage.ru_stime), bytes);
    fflush(stdout);
  }
  if (save) fclose(save);
  return 0;
}
