#include "platform/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/job_control.h"

namespace platform {
namespace {

int g_fd = -1;
struct termios g_original {};

}  // namespace

void TerminalStart() {
  if (g_fd >= 0) return;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (!isatty(fd)) {
    close(fd);
    return;
  }
  g_fd = fd;
  if (tcgetattr(fd, &g_original) == 0) {
    struct termios keys = g_original;
    // ISIG stays on: Ctrl-C arrives as SIGINT, which is Ctrl-Break here.
    keys.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    // Ctrl-C must not throw away text not yet shown, nor the keys typed ahead.
    keys.c_lflag |= NOFLSH;
    keys.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    StartJobControl(fd, g_original, keys);
  }
}

void TerminalRestore() { PutTerminalBack(); }

bool HaveTerminal() { return g_fd >= 0; }

int TerminalFd() { return g_fd; }

static struct winsize WindowSize() {
  struct winsize ws {};
  if (g_fd < 0 || ioctl(g_fd, TIOCGWINSZ, &ws) != 0) ws = {};
  return ws;
}

int TerminalColumns() {
  int cols = WindowSize().ws_col;
  return cols > 0 ? cols : 80;
}

int TerminalRows() {
  int rows = WindowSize().ws_row;
  return rows > 0 ? rows : 25;
}

}  // namespace platform
