/* The reference: a plain C program that makes the system calls a listing run
 * makes and writes the same bytes, with nothing else around them.
 *
 * Per conference, as the program does: a positioned 41-byte read of each
 * field (on Windows a move and a read, or with the argument "positioned" a
 * ReadFile at an OVERLAPPED offset), the lock questions (POSIX only: on
 * Windows the read itself refuses a locked region), and one write per 512
 * bytes of listing. The questions: record 0's fields one by one before their
 * reads; then after each record's reads one question over its description
 * through the next record's network. Only when that finds a lock are the
 * record's fields asked about one by one (a lock on either refuses it), and
 * the next record's fields each before its read.
 *
 * The files are opened and checked with the calls the program makes for
 * them (the checks that the board is no standard handle and the two files
 * not one), and the old listing is cut at the first block. What the
 * program does to start (its signal handlers, the check of its standard
 * handles) is left out: bench/run measures the start apart.
 *
 * Standard output redirected, it writes the screen's redirected text, the
 * very bytes the program writes there, through a buffer of 64 KiB that is
 * written out, as the program's is, when it is full, in whole blocks. It
 * holds for boards whose texts have none of the bytes 9 to 13, which the
 * screen acts on: bench/run checks that the bytes are the program's.
 *
 * At a terminal (POSIX) it takes the terminal as the program does (echo
 * off, the cursor hidden; it asks the terminal nothing, as the program
 * asks only for a frame that draws a glyph of ambiguous width, which the
 * benchmark's boards have none of), paints the first screen, and from then
 * on, each time a 16 ms one-shot timer has run out, formats the current
 * conference's row and writes the cells of rows 5 and 6 that changed since
 * the last frame, in one write after asking the terminal's size. At the
 * end it draws the last conference and "Done!", and gives the terminal
 * back. */
#define _GNU_SOURCE
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#endif

#ifndef QUORVALIST_VERSION
#define QUORVALIST_VERSION "1.0"
#endif

enum { record_size = 256, field_size = 41, first_description = 20 };
enum { description_width = 39, network_width = 29 };

static const char title[] = "Quorvalist v" QUORVALIST_VERSION;
static const char purpose[] = "-prints TriBBS conferences and their networks to an ascii file/printer";
static const char notice[] = "Copyright (c) 2026 the Quorvalist authors. MIT licence.";
static const char header[] = " conf# desc                                   network";
static const char done[] = "Done!                          ";

/* ---- The host's calls ---- */

#ifdef _WIN32
typedef HANDLE handle_t;
static int positioned;

static handle_t open_board(void) {
  HANDLE in = CreateFileW(L"mconf.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (in == INVALID_HANDLE_VALUE) exit(75);
  return in;
}

static handle_t open_listing(void) {
  HANDLE out = CreateFileW(L"conflist.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (out == INVALID_HANDLE_VALUE) exit(75);
  return out;
}

/* 1 when the field was read; a read at or past the end gives NUL bytes. */
static int read_field(handle_t in, int64_t at, char *field) {
  DWORD count = 0;
  BOOL read;
  if (positioned) {
    OVERLAPPED where = {0};
    where.Offset = (DWORD)at;
    where.OffsetHigh = (DWORD)((uint64_t)at >> 32);
    read = ReadFile(in, field, field_size, &count, &where);
  } else {
    LARGE_INTEGER to;
    to.QuadPart = at;
    read = SetFilePointerEx(in, to, NULL, FILE_BEGIN) && ReadFile(in, field, field_size, &count, NULL);
  }
  return read || GetLastError() == ERROR_HANDLE_EOF;
}

static int locked(handle_t in, int64_t at, int64_t size) {
  (void)in, (void)at, (void)size;
  return 0;
}

static void write_all(handle_t out, const char *bytes, size_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(out, bytes, (DWORD)count, &written, NULL) || written == 0) exit(61);
    bytes += written;
    count -= written;
  }
}

static void cut(handle_t out) {
  LARGE_INTEGER start = {0};
  if (GetFileType(out) == FILE_TYPE_DISK && (!SetFilePointerEx(out, start, NULL, FILE_BEGIN) || !SetEndOfFile(out)))
    exit(75);
}

static void close_file(handle_t file) { CloseHandle(file); }
static handle_t standard_output(void) { return GetStdHandle(STD_OUTPUT_HANDLE); }

#else
typedef int handle_t;

/* The check the program makes that a file it opened is neither standard
 * handle: a status of each. */
static void check_apart(int file) {
  struct stat status;
  fstat(file, &status);
  fstat(1, &status);
  fstat(2, &status);
}

static handle_t open_board(void) {
  int in = open("mconf.dat", O_RDWR | O_NOATIME | O_CLOEXEC);
  if (in < 0) in = open("mconf.dat", O_RDWR | O_CLOEXEC);
  if (in < 0) exit(75);
  check_apart(in);
  return in;
}

static handle_t open_listing(int board) {
  int out = open("conflist.txt", O_WRONLY | O_CLOEXEC);
  if (out < 0) {
    out = open("conflist.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (out < 0 || close(out) < 0) exit(75);
    out = open("conflist.txt", O_WRONLY | O_CLOEXEC);
  }
  if (out < 0) exit(75);
  check_apart(out);
  struct stat one, two; /* the two files are not one */
  fstat(out, &one);
  fstat(board, &two);
  return out;
}

static int read_field(handle_t in, int64_t at, char *field) { return pread(in, field, field_size, at) >= 0; }

/* 1 when another program holds a lock that forbids reading the bytes. */
static int locked(handle_t in, int64_t at, int64_t size) {
  struct flock probe = {.l_type = F_RDLCK, .l_whence = SEEK_SET, .l_start = at, .l_len = size};
  return fcntl(in, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

static void write_all(handle_t out, const char *bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(out, bytes, count);
    if (written <= 0) exit(61);
    bytes += written;
    count -= (size_t)written;
  }
}

static void cut(handle_t out) {
  struct stat status;
  if (fstat(out, &status) == 0 && S_ISREG(status.st_mode) && ftruncate(out, 0) < 0) exit(75);
}

static void close_file(handle_t file) { close(file); }
static handle_t standard_output(void) { return 1; }
#endif

/* ---- The listing: 512-byte blocks, the old listing cut at the first ---- */

static handle_t listing;
static char block[512];
static size_t block_used;
static int block_cut;

static void flush_block(void) {
  if (!block_cut) {
    cut(listing);
    block_cut = 1;
  }
  if (block_used > 0) write_all(listing, block, block_used);
  block_used = 0;
}

static void put_listing(const char *bytes, size_t count) {
  while (count > 0) {
    if (block_used == sizeof block) flush_block();
    size_t run = count < sizeof block - block_used ? count : sizeof block - block_used;
    memcpy(block + block_used, bytes, run);
    block_used += run;
    bytes += run;
    count -= run;
  }
}

/* ---- The screen's redirected text: the program's 64 KiB buffer ---- */

static handle_t screen;
static char screen_buffer[65536];
static size_t screen_used;

static void flush_screen(void) {
  if (screen_used > 0) write_all(screen, screen_buffer, screen_used);
  screen_used = 0;
}

/* As the program's buffer: written out when full, a whole block at a time,
 * a piece that does not fit split where the buffer ends; a piece larger
 * than the buffer that finds it empty goes out whole. */
static void put_screen(const char *bytes, size_t count) {
  if (count > sizeof screen_buffer - screen_used) {
    if (screen_used == 0) {
      write_all(screen, bytes, count);
      return;
    }
    size_t first = sizeof screen_buffer - screen_used;
    memcpy(screen_buffer + screen_used, bytes, first);
    screen_used = sizeof screen_buffer;
    flush_screen();
    bytes += first;
    count -= first;
    size_t whole = count - count % sizeof screen_buffer;
    if (whole > 0) write_all(screen, bytes, whole);
    bytes += whole;
    count -= whole;
  }
  memcpy(screen_buffer + screen_used, bytes, count);
  screen_used += count;
}

static void put_screen_line(const char *text, size_t count) {
  put_screen(text, count);
  put_screen("\r\n", 2);
}

/* ---- Formatting ---- */

/* The number right-aligned in 5 columns, grouped by three with commas; one
 * that does not fit is marked with "%" and given whole. Returns its length. */
static size_t number_field(int16_t value, char *out) {
  char text[8];
  size_t start = sizeof text;
  int magnitude = value < 0 ? -(int)value : value;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) text[--start] = ',';
    text[--start] = (char)('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude > 0);
  if (value < 0) text[--start] = '-';
  size_t length = sizeof text - start;
  if (length <= 5) {
    memset(out, ' ', 5 - length);
    memcpy(out + 5 - length, text + start, length);
    return 5;
  }
  out[0] = '%';
  memcpy(out + 1, text + start, length);
  return length + 1;
}

/* The field's text: its bytes before the NUL, at most `width` of them. */
static size_t text_length(const char *field, size_t width) {
  const char *end = memchr(field, 0, width);
  return end ? (size_t)(end - field) : width;
}

/* A conference's line: the number field, then each text padded with
 * spaces to its width, as the screen's pieces are. */
struct line {
  char number[8];
  size_t number_length;
  char fields[description_width + network_width];
};

static void format_line(struct line *line, int16_t number, const char *description, const char *network) {
  line->number_length = number_field(number, line->number);
  size_t length = text_length(description, description_width);
  memcpy(line->fields, description, length);
  memset(line->fields + length, ' ', description_width - length);
  length = text_length(network, network_width);
  memcpy(line->fields + description_width, network, length);
  memset(line->fields + description_width + length, ' ', network_width - length);
}

static void listing_line(const struct line *line) {
  char text[96];
  size_t at = line->number_length;
  memcpy(text, line->number, at);
  text[at++] = ' ';
  memcpy(text + at, line->fields, sizeof line->fields);
  at += sizeof line->fields;
  text[at++] = '\r';
  text[at++] = '\n';
  put_listing(text, at);
}

/* The screen's rows 5 and 6 for a conference, as the redirected text has
 * them. */
static void screen_line(const struct line *line) {
  put_screen_line(header, sizeof header - 1);
  put_screen(line->number, line->number_length);
  put_screen(" ", 1);
  put_screen(" ", 1);
  put_screen(line->fields, description_width);
  put_screen(line->fields + description_width, network_width);
  put_screen("\r\n", 2);
}

/* ---- At a terminal (POSIX) ---- */

#ifndef _WIN32
static int at_terminal;
static struct termios user_modes;
static timer_t frame_timer;
static volatile sig_atomic_t frame_due;
static char shown[2][80]; /* rows 5 and 6 as the terminal has them */
static int shown_colour[2];

static void on_alarm(int signal) {
  (void)signal;
  frame_due = 1;
}

static void arm_frame(void) {
  struct itimerspec in = {.it_value = {.tv_nsec = 16 * 1000 * 1000}};
  timer_settime(frame_timer, 0, &in, NULL);
}

static unsigned short terminal_rows(void) {
  struct winsize size;
  return ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 25;
}

static size_t append(char *to, size_t at, const char *bytes, size_t count) {
  memcpy(to + at, bytes, count);
  return at + count;
}

static size_t append_move(char *to, size_t at, int row, int column) {
  char move[16];
  int length = snprintf(move, sizeof move, "\x1b[%d;%dH", row, column);
  return append(to, at, move, (size_t)length);
}

/* The changed cells of row 5 (the header, colour 91) and 6 (the
 * conference, colour 93), each run of them after a move to it. */
static size_t frame_rows(char *to, size_t at, const struct line *line) {
  char rows[2][80];
  memset(rows, ' ', sizeof rows);
  memcpy(rows[0], header, sizeof header - 1);
  memcpy(rows[1], line->number, line->number_length);
  memcpy(rows[1] + line->number_length + 2, line->fields, sizeof line->fields);
  static const char *colours[2] = {"\x1b[0;91;40m", "\x1b[0;93;40m"};
  for (int row = 0; row < 2; row++) {
    for (int column = 0; column < 80;) {
      if (rows[row][column] == shown[row][column]) {
        column++;
        continue;
      }
      int end = column + 1;
      /* a gap shorter than a move is written over */
      for (int gap = end; gap < 80 && gap < end + 8; gap++) {
        if (rows[row][gap] != shown[row][gap]) end = gap + 1;
      }
      at = append_move(to, at, 5 + row, column + 1);
      if (!shown_colour[row]) {
        at = append(to, at, colours[row], strlen(colours[row]));
        shown_colour[row] = 1;
      }
      at = append(to, at, rows[row] + column, (size_t)(end - column));
      memcpy(shown[row] + column, rows[row] + column, (size_t)(end - column));
      column = end;
    }
  }
  return at;
}

static void frame(const struct line *line, int last) {
  char bytes[1024];
  arm_frame();
  terminal_rows();
  size_t at = frame_rows(bytes, 0, line);
  if (last) {
    at = append(bytes, at, "\x1b[9;2H\x1b[0;92;40m", 16);
    at = append(bytes, at, done, sizeof done - 1);
  }
  if (at > 0) write_all(1, bytes, at);
}

/* The program's start at a terminal: echo off, the screen's rows pushed
 * into the history, the cursor hidden, the first screen. The program asks
 * the terminal nothing on a board without a glyph of ambiguous width, as
 * the boards here are. */
static void take_terminal(void) {
  struct termios modes = user_modes;
  modes.c_lflag &= ~(tcflag_t)ECHO;
  tcsetattr(1, TCSANOW, &modes);
  unsigned short rows = terminal_rows();
  char start[512];
  size_t at = append_move(start, 0, rows, 1);
  for (unsigned short row = 1; row < rows && at < sizeof start - 16; row++) start[at++] = '\n';
  at = append(start, at, "\x1b[?25l\x1b[?7l", 11);
  write_all(1, start, at);

  struct sigaction alarm = {.sa_handler = on_alarm, .sa_flags = SA_RESTART};
  sigaction(SIGALRM, &alarm, NULL);
  struct sigevent event = {.sigev_notify = SIGEV_SIGNAL, .sigev_signo = SIGALRM};
  timer_create(CLOCK_MONOTONIC, &event, &frame_timer);
  arm_frame();
  terminal_rows();

  char screen_bytes[4096];
  static const char *rows_text[3] = {title, purpose, notice};
  static const char *colours[3] = {"\x1b[0;97;40m", "\x1b[0;96;40m", "\x1b[0;94;40m"};
  at = append(screen_bytes, 0, "\x1b[0m\x1b[2J\x1b[1;1H", 14);
  for (int row = 0; row < 25; row++) {
    if (row > 0) at = append_move(screen_bytes, at, row + 1, 1);
    size_t length = 0;
    if (row < 3) {
      length = strlen(rows_text[row]);
      at = append(screen_bytes, at, colours[row], strlen(colours[row]));
      at = append(screen_bytes, at, rows_text[row], length);
      at = append(screen_bytes, at, "\x1b[0;37;40m", 10);
    }
    memset(screen_bytes + at, ' ', 80 - length);
    at += 80 - length;
  }
  write_all(1, screen_bytes, at);
  memset(shown, ' ', sizeof shown);
}

static void give_back_terminal(void) {
  char end[64];
  size_t at = append_move(end, 0, 15, 1);
  at = append(end, at, "\x1b[?25h\x1b[0m\x1b[?7h", 15);
  write_all(1, end, at);
  tcsetattr(1, TCSANOW, &user_modes);
  timer_delete(frame_timer);
}
#endif

int main(int argc, char **argv) {
#ifdef _WIN32
  positioned = argc > 1 && strcmp(argv[1], "positioned") == 0;
  handle_t in = open_board();
  listing = open_listing();
#else
  (void)argc, (void)argv;
  at_terminal = tcgetattr(1, &user_modes) == 0;
  if (at_terminal) take_terminal();
  handle_t in = open_board();
  listing = open_listing(in);
#endif
  screen = standard_output();
#ifndef _WIN32
  if (!at_terminal)
#endif
  {
    put_screen_line(title, sizeof title - 1);
    put_screen_line(purpose, sizeof purpose - 1);
    put_screen_line(notice, sizeof notice - 1);
  }

  int16_t number = 1;
  int ask_each = 1;
  struct line line = {0};
  memset(line.fields, ' ', sizeof line.fields);
  char description[field_size], network[field_size];
  for (int64_t at = first_description;; at += record_size, number = (int16_t)(number + 1)) {
    memset(description, 0, sizeof description);
    memset(network, 0, sizeof network);
    if (ask_each && locked(in, at, field_size)) return 70;
    if (!read_field(in, at, description)) return 75;
    if (description[0] == 0 || !memchr(description, 0, field_size)) {
      if (!ask_each && locked(in, at, field_size)) return 70;
      if (description[0] == 0) break;
      return 5;
    }
    if (ask_each && locked(in, at + field_size, field_size)) return 70;
    if (!read_field(in, at + field_size, network)) return 75;
    if (!memchr(network, 0, field_size)) {
      if (!ask_each && (locked(in, at, field_size) || locked(in, at + field_size, field_size))) return 70;
      return 5;
    }
    ask_each = locked(in, at, record_size + 2 * field_size);
    if (ask_each && (locked(in, at, field_size) || locked(in, at + field_size, field_size))) return 70;

    format_line(&line, number, description, network);
    listing_line(&line);
#ifndef _WIN32
    if (at_terminal) {
      if (frame_due) {
        frame_due = 0;
        frame(&line, 0);
      }
      continue;
    }
#endif
    screen_line(&line);
  }
  close_file(in);
  flush_block();
  close_file(listing);
#ifndef _WIN32
  if (at_terminal) {
    /* The last conference listed stays on the screen. */
    frame(&line, 1);
    give_back_terminal();
    return 0;
  }
#endif
  put_screen_line(done, sizeof done - 1);
  for (int i = 0; i < 5; i++) put_screen("\r\n", 2);
  flush_screen();
  return 0;
}
