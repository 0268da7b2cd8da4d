// SPDX-License-Identifier: MIT
/* varnoka-write-counter.so: counts what a program writes to its terminal,
   screen update by screen update, for the whole-program benchmark.

   Loaded with LD_PRELOAD, it wraps write() and writev() to count the calls
   and bytes that go to a terminal, and read(), poll(), ppoll(), select() and
   pselect() to notice when the program waits for a key: a read of a
   terminal, or a wait on one, while no input is queued on it. At each such
   wait, if the program took input or wrote to the terminal since the last
   one, it reports "WRITES BYTES\n" on the descriptor named by the
   environment variable VARNOKA_BENCH_REPORT_FD and starts counting afresh.
   The last update, after the last wait, is reported when the program exits.

   A screen update is therefore everything a program writes between taking a
   key and waiting for the next one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/uio.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static ssize_t (*real_write)(int, const void *, size_t);
static ssize_t (*real_writev)(int, const struct iovec *, int);
static ssize_t (*real_read)(int, void *, size_t);
static int (*real_poll)(struct pollfd *, nfds_t, int);
static int (*real_ppoll)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *);
static int (*real_select)(int, fd_set *, fd_set *, fd_set *, struct timeval *);
static int (*real_pselect)(int, fd_set *, fd_set *, fd_set *, const struct timespec *,
                           const sigset_t *);

static int report_fd = -1;
static unsigned long writes;
static unsigned long bytes;
static int active; /* input taken or output written since the last report */

/* Through memcpy: ISO C has no cast from dlsym's object pointer to a
   function pointer. */
static void look_up(void *function_pointer, const char *name) {
  void *found = dlsym(RTLD_NEXT, name);
  memcpy(function_pointer, &found, sizeof found);
}

__attribute__((constructor)) static void start(void) {
  look_up(&real_write, "write");
  look_up(&real_writev, "writev");
  look_up(&real_read, "read");
  look_up(&real_poll, "poll");
  look_up(&real_ppoll, "ppoll");
  look_up(&real_select, "select");
  look_up(&real_pselect, "pselect");
  const char *fd = getenv("VARNOKA_BENCH_REPORT_FD");
  if (fd != NULL && *fd != '\0') report_fd = atoi(fd);
}

static void report(void) {
  if (!active) return;
  if (report_fd >= 0) {
    char line[64];
    int n = snprintf(line, sizeof line, "%lu %lu\n", writes, bytes);
    if (n > 0) real_write(report_fd, line, (size_t)n);
  }
  writes = 0;
  bytes = 0;
  active = 0;
}

__attribute__((destructor)) static void finish(void) { report(); }

static int is_terminal(int fd) {
  struct termios modes;
  int saved = errno;
  int yes = fd >= 0 && fd != report_fd && ioctl(fd, TCGETS, &modes) == 0;
  errno = saved;
  return yes;
}

/* A wait for a key: a terminal with nothing queued on it. */
static int nothing_queued(int fd) {
  int queued = 0;
  int saved = errno;
  int ok = is_terminal(fd) && ioctl(fd, FIONREAD, &queued) == 0;
  errno = saved;
  return ok && queued == 0;
}

static void note_write(int fd, ssize_t n) {
  if (!is_terminal(fd)) return;
  ++writes;
  if (n > 0) bytes += (unsigned long)n;
  active = 1;
}

ssize_t write(int fd, const void *data, size_t size) {
  ssize_t n = real_write(fd, data, size);
  int saved = errno;
  note_write(fd, n);
  errno = saved;
  return n;
}

ssize_t writev(int fd, const struct iovec *iov, int count) {
  ssize_t n = real_writev(fd, iov, count);
  int saved = errno;
  note_write(fd, n);
  errno = saved;
  return n;
}

ssize_t read(int fd, void *data, size_t size) {
  int terminal = is_terminal(fd);
  if (terminal && nothing_queued(fd)) report();
  ssize_t n = real_read(fd, data, size);
  if (terminal && n > 0) active = 1;
  return n;
}

static void check_poll(const struct pollfd *fds, nfds_t count, int waits) {
  if (!waits) return;
  for (nfds_t i = 0; i < count; ++i) {
    if ((fds[i].events & POLLIN) && nothing_queued(fds[i].fd)) {
      report();
      return;
    }
  }
}

/* glibc declares the array of poll() and ppoll() write-only, though they
   read the events asked for from it, as these wrappers do. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

int poll(struct pollfd *fds, nfds_t count, int timeout) {
  check_poll(fds, count, timeout != 0);
  return real_poll(fds, count, timeout);
}

int ppoll(struct pollfd *fds, nfds_t count, const struct timespec *timeout, const sigset_t *mask) {
  check_poll(fds, count, timeout == NULL || timeout->tv_sec != 0 || timeout->tv_nsec != 0);
  return real_ppoll(fds, count, timeout, mask);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

static void check_select(int count, const fd_set *readable, int waits) {
  if (!waits || readable == NULL) return;
  for (int fd = 0; fd < count && fd < FD_SETSIZE; ++fd) {
    if (FD_ISSET(fd, readable) && nothing_queued(fd)) {
      report();
      return;
    }
  }
}

int select(int count, fd_set *readable, fd_set *writable, fd_set *failed, struct timeval *timeout) {
  check_select(count, readable, timeout == NULL || timeout->tv_sec != 0 || timeout->tv_usec != 0);
  return real_select(count, readable, writable, failed, timeout);
}

int pselect(int count, fd_set *readable, fd_set *writable, fd_set *failed,
            const struct timespec *timeout, const sigset_t *mask) {
  check_select(count, readable, timeout == NULL || timeout->tv_sec != 0 || timeout->tv_nsec != 0);
  return real_pselect(count, readable, writable, failed, timeout, mask);
}
