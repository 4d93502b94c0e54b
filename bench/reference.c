/* The plain reference: only the reads and writes a listing run must do (two
 * positioned 41-byte reads per conference, one write per 512 bytes of
 * listing), the lock questions that keep a record another program holds
 * locked from being listed, and the same line format, with nothing else
 * around them. The questions: record 0's fields one by one before their
 * reads; then after each record's reads one question over its description
 * through the next record's network. Only when that finds a lock are the
 * record's fields asked about one by one (a lock on either refuses it), and
 * the next record's fields each before its read. The file is opened without
 * access-time updates where it is the user's. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char block[512];
static size_t used;

/* 1 when another program holds a lock that forbids reading the bytes. */
static int locked(int in, off_t at, off_t size) {
  struct flock probe = {.l_type = F_RDLCK, .l_whence = SEEK_SET, .l_start = at, .l_len = size};
  return fcntl(in, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

static void put(int out, const char *bytes, size_t count) {
  while (count > 0) {
    if (used == sizeof block) {
      if (write(out, block, used) != (ssize_t)used) _exit(61);
      used = 0;
    }
    size_t run = count < sizeof block - used ? count : sizeof block - used;
    memcpy(block + used, bytes, run);
    used += run;
    bytes += run;
    count -= run;
  }
}

int main(void) {
  int in = open("mconf.dat", O_RDWR | O_NOATIME);
  if (in < 0) in = open("mconf.dat", O_RDWR);
  int out = open("conflist.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) return 75;
  short number = 1;
  int ask_each = 1;
  for (off_t at = 20;; at += 256, number++) {
    char description[41] = {0}, network[41] = {0}, line[96];
    if (ask_each && locked(in, at, 41)) return 70;
    if (pread(in, description, 41, at) < 0) return 75;
    if (description[0] == 0 || !memchr(description, 0, 41)) {
      if (!ask_each && locked(in, at, 41)) return 70;
      if (description[0] == 0) break;
      return 5;
    }
    if (ask_each && locked(in, at + 41, 41)) return 70;
    if (pread(in, network, 41, at + 41) < 0) return 75;
    if (!memchr(network, 0, 41)) {
      if (!ask_each && (locked(in, at, 41) || locked(in, at + 41, 41))) return 70;
      return 5;
    }
    ask_each = locked(in, at, 256 + 41 + 41);
    if (ask_each && (locked(in, at, 41) || locked(in, at + 41, 41))) return 70;
    int n = number < 0 ? -number : number;
    char digits[16];
    int length = n >= 1000 ? snprintf(digits, sizeof digits, "%s%d,%03d", number < 0 ? "-" : "", n / 1000, n % 1000)
                           : snprintf(digits, sizeof digits, "%s%d", number < 0 ? "-" : "", n);
    int width = length > 5 ? snprintf(line, sizeof line, "%%%s ", digits) : snprintf(line, sizeof line, "%5s ", digits);
    width += snprintf(line + width, sizeof line - width, "%-39.39s%-29.29s\r\n", description, network);
    put(out, line, (size_t)width);
  }
  if (used > 0 && write(out, block, used) != (ssize_t)used) return 61;
  close(in);
  return close(out) < 0 ? 75 : 0;
}
