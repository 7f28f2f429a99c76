/* The floor of a reader step: the file accesses a step cannot do without and
 * one write of its frame, with nothing else, measured the way the probe
 * measures the real program (on the same pseudo-terminal, with the same key
 * spacing). Each key read from the terminal is one step:
 *
 *   message.ctl  open, share lock (read), the 128-byte record, close
 *   the .MES     open, share lock (read), the whole file in one read, close
 *   user_msg.ctl open read/write, share lock (write), the 16-byte record
 *                read and written back, close
 *   the frame    one write to the terminal
 *
 * The share lock is the program's: an open-file-description lock on the
 * byte at 0x100000000. The plan file names the files, one a line:
 *
 *   FRAME-FILE
 *   MESSAGE.CTL
 *   USER_MSG.CTL POINTER-OFFSET
 *   RECORD-OFFSET MES-FILE        (one line per step, used in turn)
 *
 *   stepfloor PLAN
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#define SHARE_BYTE 0x100000000LL
#define MAX_STEPS 256

struct step {
  long long record;
  char mes[4096];
};

static char frame[1 << 16];
static size_t frame_len;
static char ctl[4096], ptr[4096];
static long long ptr_at;
static struct step steps[MAX_STEPS];
static int step_count;
static unsigned char text[1 << 20];

static void die(const char *what) {
  fprintf(stderr, "stepfloor: %s: %s\n", what, strerror(errno));
  exit(1);
}

/* Opens path, takes the share lock of the given type, or dies. */
static int open_locked(const char *path, int flags, short type) {
  int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) die(path);
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = SHARE_BYTE;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_SETLK, &fl) != 0) die("share lock");
  return fd;
}

/* One reader step's file accesses and its frame. */
static void do_step(const struct step *s) {
  unsigned char rec[128], p[16];
  int fd = open_locked(ctl, O_RDONLY, F_RDLCK);
  if (pread(fd, rec, sizeof rec, s->record) < 0) die("message.ctl");
  close(fd);
  fd = open_locked(s->mes, O_RDONLY, F_RDLCK);
  if (pread(fd, text, sizeof text, 0) < 0) die(s->mes);
  close(fd);
  fd = open_locked(ptr, O_RDWR, F_WRLCK);
  if (pread(fd, p, sizeof p, ptr_at) != (ssize_t)sizeof p) die("user_msg.ctl read");
  if (pwrite(fd, p, sizeof p, ptr_at) != (ssize_t)sizeof p) die("user_msg.ctl write");
  close(fd);
  if (write(1, frame, frame_len) != (ssize_t)frame_len) die("frame");
}

/* Reads the plan and the frame. */
static void read_plan(const char *path) {
  FILE *f = fopen(path, "r");
  char frame_path[4096];
  if (!f) die(path);
  if (fscanf(f, "%4095s %4095s %4095s %lld", frame_path, ctl, ptr, &ptr_at) != 4) die("plan");
  while (step_count < MAX_STEPS &&
         fscanf(f, "%lld %4095s", &steps[step_count].record, steps[step_count].mes) == 2)
    ++step_count;
  fclose(f);
  if (step_count == 0) die("plan without steps");
  int fd = open(frame_path, O_RDONLY);
  if (fd < 0) die(frame_path);
  ssize_t n = read(fd, frame, sizeof frame);
  if (n <= 0) die("frame file");
  frame_len = (size_t)n;
  close(fd);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: stepfloor PLAN\n");
    return 2;
  }
  read_plan(argv[1]);
  /* Keys as they are typed, without echo, as the program's terminal has them. */
  struct termios t;
  if (tcgetattr(0, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
  }
  if (write(1, "ready\r\n", 7) != 7) die("ready");
  for (int i = 0;; ++i) {
    struct pollfd pfd = {0, POLLIN, 0};
    if (poll(&pfd, 1, -1) < 0 && errno != EINTR) die("poll");
    char key[64];
    ssize_t n = read(0, key, sizeof key);
    if (n <= 0) return 0;
    if (key[0] == 'q') return 0;
    do_step(&steps[i % step_count]);
  }
}
