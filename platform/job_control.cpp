#include "platform/job_control.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/inherited_signals.h"
#include "platform/signal_wake.h"

namespace platform {
namespace {

struct JobState {
  bool started = false;
  int fd = -1;
  struct termios original {};
  struct termios program {};
  volatile sig_atomic_t modeSet = 0;     // the program's mode is on the terminal
  volatile sig_atomic_t background = 0;  // as last seen; SIGTTOU is ignored then
  volatile sig_atomic_t resumed = 0;     // a SIGCONT came and the hook has not run
  volatile sig_atomic_t lineRead = 0;    // standard input's text is read in the terminal's mode
  bool ttouIgnored = false;              // SIGTTOU ignored at start: it stays ignored
  ResumeHook hook = nullptr;
  void* hookContext = nullptr;
  const char* volatile stopText = nullptr;
  volatile size_t stopTextSize = 0;
};

// Signal handlers take no argument: the one job's state has to be where they
// can reach it.
JobState g_job;

// The handlers and the main flow both change the mode and its flag; the main
// flow holds the job signals off while it does.
class HoldJobSignals {
 public:
  HoldJobSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigprocmask(SIG_BLOCK, &set, &before_);
  }
  ~HoldJobSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  HoldJobSignals(const HoldJobSignals&) = delete;
  HoldJobSignals& operator=(const HoldJobSignals&) = delete;

 private:
  sigset_t before_;
};

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

// A background job that wrote under "stty tostop" would be stopped for it;
// in the foreground SIGTTOU keeps its default, so a mode change that races
// a move to the background stops the job instead of changing another's mode.
void NoteBackground(bool background) {
  if (g_job.background == static_cast<sig_atomic_t>(background)) return;
  g_job.background = background;
  if (!g_job.ttouIgnored) Install(SIGTTOU, background ? SIG_IGN : SIG_DFL);
}

void SetProgramMode() {
  tcsetattr(g_job.fd, TCSANOW, &g_job.program);
  g_job.modeSet = 1;
}

// The mode the job runs in now, in the foreground: the program's, or the
// terminal's own while a line read lasts.
void SetModeOfTheMoment() {
  if (g_job.lineRead == 0) {
    SetProgramMode();
    return;
  }
  tcsetattr(g_job.fd, TCSANOW, &g_job.original);
  g_job.modeSet = 0;
}

extern "C" void OnStop(int) {
  int savedErrno = errno;
  WriteStopText();
  PutTerminalBack();
  // Stop as the default action would, with SIGTSTP, so the shell reports the
  // job as stopped by the user; the handler comes back once the job goes on.
  Install(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  Install(SIGTSTP, OnStop);
  errno = savedErrno;
}

extern "C" void OnContinue(int) {
  int savedErrno = errno;
  bool foreground = InForeground(g_job.fd);
  NoteBackground(!foreground);
  // Set again even when the flag says it is on: a SIGSTOP, which no handler
  // sees, may have let the shell put its own settings back.
  if (foreground) {
    SetModeOfTheMoment();
  } else {
    g_job.modeSet = 0;
  }
  g_job.resumed = 1;
  WakeFromSignal();  // a key wait runs the resume hook now, not at the next key
  errno = savedErrno;
}

}  // namespace

bool InForeground(int fd) { return fd >= 0 && tcgetpgrp(fd) == getpgrp(); }

void StartJobControl(int fd, const struct termios& original, const struct termios& program) {
  HoldJobSignals hold;
  g_job.fd = fd;
  g_job.original = original;
  g_job.program = program;
  g_job.started = true;
  // Whoever ignored SIGTSTP or SIGTTOU wants the program never stopped for
  // the terminal: there may be no job control to let it go on. So they stay
  // ignored; the program's mode stays on while it runs, as it should.
  // SIGCONT is always caught: ignoring it keeps no one stopped, and the
  // handler only sets the mode again after a SIGSTOP.
  g_job.ttouIgnored = IgnoredAtStart(SIGTTOU);
  if (!IgnoredAtStart(SIGTSTP)) Install(SIGTSTP, OnStop);
  Install(SIGCONT, OnContinue);
  bool foreground = InForeground(fd);
  g_job.background = !foreground;
  if (!foreground && !g_job.ttouIgnored) Install(SIGTTOU, SIG_IGN);
  if (foreground) SetProgramMode();
}

void PutTerminalBack() {
  if (!g_job.started || g_job.modeSet == 0) return;
  HoldJobSignals hold;
  g_job.modeSet = 0;
  // From the background the change would stop the job (or, with SIGTTOU
  // ignored, change the settings of whoever has the terminal now).
  if (InForeground(g_job.fd)) tcsetattr(g_job.fd, TCSANOW, &g_job.original);
}

void SetStopText(std::string_view text) {
  HoldJobSignals hold;
  g_job.stopText = text.empty() ? nullptr : text.data();
  g_job.stopTextSize = text.size();
}

void WriteStopText() {
  const char* text = g_job.stopText;
  if (text == nullptr || !g_job.started || !InForeground(g_job.fd)) return;
  // What the console holds unflushed is not ours to send from a handler.
  for (size_t done = 0, size = g_job.stopTextSize; done < size;) {
    ssize_t n = write(STDERR_FILENO, text + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

bool JobHasTerminal() {
  if (!g_job.started) return true;
  if (g_job.resumed != 0) {
    g_job.resumed = 0;
    if (g_job.hook != nullptr) g_job.hook(g_job.hookContext);
  }
  bool foreground = InForeground(g_job.fd);
  bool asBefore = foreground ? g_job.background == 0 && g_job.modeSet != 0 : g_job.background != 0;
  if (asBefore) return foreground;
  // Moved since last seen. A running job that a shell brings to the
  // foreground gets no SIGCONT: its mode is set here.
  HoldJobSignals hold;
  foreground = InForeground(g_job.fd);
  NoteBackground(!foreground);
  if (foreground && g_job.modeSet == 0 && g_job.lineRead == 0) SetProgramMode();
  return foreground;
}

void EnterLineMode() {
  if (!g_job.started || g_job.lineRead != 0) return;
  HoldJobSignals hold;
  g_job.lineRead = 1;
  if (g_job.modeSet != 0 && InForeground(g_job.fd)) SetModeOfTheMoment();
}

void LeaveLineMode() {
  if (!g_job.started || g_job.lineRead == 0) return;
  HoldJobSignals hold;
  g_job.lineRead = 0;
  // A job moved to the background meanwhile gets its mode when it comes back.
  if (InForeground(g_job.fd)) SetProgramMode();
}

bool LineModeEchoesCtrlC() {
  const tcflag_t shows = ECHO | ECHOCTL | ISIG;
  return g_job.started && g_job.lineRead != 0 && (g_job.original.c_lflag & shows) == shows;
}

void SetResumeHook(ResumeHook hook, void* context) {
  g_job.hook = hook;
  g_job.hookContext = context;
}

}  // namespace platform
