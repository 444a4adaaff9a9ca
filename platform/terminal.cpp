#include "platform/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/job_control.h"

namespace platform {
namespace {

int g_keyboard = -1;
bool g_consoleIsTerminal = false;
bool g_inputIsKeyboard = false;  // standard input is the keyboard's terminal
struct termios g_original {};

// Whether fd is this session's controlling terminal. (/dev/tty's own status
// names /dev/tty, not the terminal behind it; the terminal's session does.)
bool IsControllingTerminal(int fd) {
  if (isatty(fd) != 1) return false;
  const pid_t session = tcgetsid(fd);
  return session >= 0 && session == getsid(0);
}

// The controlling terminal, when standard error is that terminal: a
// terminal elsewhere (2>/dev/null, 2>log, another pty) gives no keys.
int OpenKeyboard() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!IsControllingTerminal(STDERR_FILENO)) {
    close(fd);
    return -1;
  }
  return fd;
}

struct termios KeyMode(const struct termios& original) {
  struct termios keys = original;
  // ISIG stays on: Ctrl-C arrives as SIGINT, which is Ctrl-Break here.
  keys.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  // Ctrl-C must not throw away text not yet shown, nor the keys typed ahead.
  keys.c_lflag |= NOFLSH;
  keys.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  return keys;
}

}  // namespace

void TerminalStart() {
  if (g_keyboard >= 0) return;
  g_consoleIsTerminal = isatty(STDERR_FILENO) == 1;
  if (!g_consoleIsTerminal) return;
  const int fd = OpenKeyboard();
  if (fd < 0) return;
  g_keyboard = fd;
  g_inputIsKeyboard = IsControllingTerminal(STDIN_FILENO);
  if (tcgetattr(fd, &g_original) == 0) StartJobControl(fd, g_original, KeyMode(g_original));
}

void TerminalRestore() { PutTerminalBack(); }

bool HaveTerminal() { return g_consoleIsTerminal; }

int KeyboardFd() { return g_keyboard; }

static struct winsize WindowSize() {
  struct winsize ws {};
  if (!g_consoleIsTerminal || ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) != 0) ws = {};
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

ssize_t ReadInput(int fd, void* buffer, size_t size) {
  if (fd != STDIN_FILENO || !g_inputIsKeyboard) return read(fd, buffer, size);
  EnterLineMode();
  ConsoleFlush();  // what was written shows before the user types
  const ssize_t n = read(fd, buffer, size);
  const int readErrno = errno;
  // The text's end (Ctrl-D), or a failed read; a signal's interruption is
  // neither, and the read goes on (or the run ends) in line mode.
  if (n == 0 || (n < 0 && readErrno != EINTR)) LeaveLineMode();
  errno = readErrno;
  return n;
}

}  // namespace platform
