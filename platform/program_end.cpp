#include "platform/program_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/console.h"
#include "platform/inherited_signals.h"
#include "platform/job_control.h"
#include "platform/signal_wake.h"
#include "platform/terminal.h"

namespace platform {
namespace {

struct ClosableAtEnd {
  void (*close)(void* self);
  void* self;
};

// Where the program end stands: a stop seen while the exit procedure runs
// still counts; once the files are being closed, nothing interrupts.
enum class Phase { Running, ExitProcedure, Final };

volatile sig_atomic_t g_breakPending = 0;
volatile sig_atomic_t g_terminateSignal = 0;
bool g_breakOn = true;
bool g_stopsReturned = false;
Phase g_phase = Phase::Running;
Stop g_stop;
ExitProcedure g_exitProcedure = nullptr;
std::vector<ClosableAtEnd> g_openFiles;

// The flag first, then the wake-up: a wait woken by the byte sees the flag.
extern "C" void OnInterrupt(int) {
  g_breakPending = 1;
  WakeFromSignal();
}

extern "C" void OnTerminate(int sig) {
  g_terminateSignal = sig;
  WakeFromSignal();
}

extern "C" void OnFatal(int sig) {
  WriteStopText();
  TerminalRestore();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Every signal whose default action ends the program, but the faults and
// SIGPIPE and SIGXFSZ (ignored below): left to that action, any of them would
// leave the terminal without echo. Each is a stop, as SIGTERM is.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                                  SIGPROF, SIGVTALRM, SIGIO,   SIGXCPU, SIGSTKFLT, SIGPWR};

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked key read or write wakes up to see it
  sigaction(sig, &sa, nullptr);
}

// A stop that whoever started us ignored (nohup, a script's background job)
// must not end the program.
void InstallUnlessIgnored(int sig, void (*handler)(int)) {
  if (!IgnoredAtStart(sig)) Install(sig, handler);
}

void CloseOpenFiles() {
  // Each close unregisters its file; whatever happens, every file is taken.
  while (!g_openFiles.empty()) {
    ClosableAtEnd f = g_openFiles.back();
    g_openFiles.pop_back();
    f.close(f.self);
  }
}

[[noreturn]] void Finish(int exitCode) {
  g_phase = Phase::Final;
  CloseOpenFiles();
  ConsoleFlush();
  TerminalRestore();
  _exit(exitCode);
}

// The stop requested and not yet acted on; the request is cleared, so a
// stop during the exit procedure can be told from the one that began the end.
Stop TakeStop() {
  PollStop();
  Stop taken = g_stop;
  g_stop = Stop{};
  return taken;
}

// "^C" and a line end; a terminal reading a line has echoed the "^C" itself.
void ShowBreak() { ConsoleWrite(LineModeEchoesCtrlC() ? "\r\n" : "^C\r\n"); }

int ExitCodeFor(const Stop& stop, int otherwise) {
  switch (stop.kind) {
    case StopKind::Break: return 128 + SIGINT;  // as a shell reports any program Ctrl-C ends
    case StopKind::Terminate: return 128 + stop.signal;
    case StopKind::None: break;
  }
  return otherwise;
}

bool g_closedAtStart[3] = {false, false, false};

// A standard descriptor closed by whoever started us would be taken by the
// first file we open, and messages or data would land in it.
void OpenClosedStandardFiles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    g_closedAtStart[fd] = true;
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

bool StandardFileClosedAtStart(int fd) { return fd >= 0 && fd <= 2 && g_closedAtStart[fd]; }

void PlatformStart() {
  OpenClosedStandardFiles();
  TerminalStart();
  ConsoleStart();
  SignalWakeStart();
  InstallUnlessIgnored(SIGINT, OnInterrupt);
  for (int sig : kEndingSignals) InstallUnlessIgnored(sig, OnTerminate);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) InstallUnlessIgnored(sig, OnTerminate);
  // A fault ends the program even where its signal is ignored (the kernel
  // and abort see to that), so the terminal is always put back first.
  for (int sig : kFaults) Install(sig, OnFatal);
  signal(SIGPIPE, SIG_IGN);  // a closed pipe is a write error, reported as such
  signal(SIGXFSZ, SIG_IGN);  // a file-size limit reached is a full disk
}

void SetExitProcedure(ExitProcedure procedure) { g_exitProcedure = procedure; }

void SetStopsReturned(bool on) { g_stopsReturned = on; }

bool PollStop() {
  if (g_phase == Phase::Final) return false;
  if (g_stop.kind == StopKind::None) {
    if (g_terminateSignal != 0) {
      g_stop = {StopKind::Terminate, static_cast<int>(g_terminateSignal)};
    } else if (g_breakPending != 0) {
      g_breakPending = 0;
      if (g_breakOn) g_stop = {StopKind::Break, 0};
    }
  }
  if (g_stop.kind == StopKind::None) return false;
  if (!g_stopsReturned && g_phase == Phase::Running) ProgramEnd(0);
  return true;
}

Stop RequestedStop() { return g_stop; }

bool ProgramEnding() { return g_phase != Phase::Running; }

void ProgramEnd(int exitCode) {
  if (g_phase != Phase::Running) Finish(exitCode);  // never begun twice
  g_phase = Phase::ExitProcedure;
  const Stop cause = TakeStop();
  exitCode = ExitCodeFor(cause, exitCode);
  if (cause.kind == StopKind::Break) ShowBreak();
  if (cause.kind == StopKind::Terminate) g_exitProcedure = nullptr;
  if (g_exitProcedure != nullptr) {
    ExitProcedure procedure = g_exitProcedure;
    g_exitProcedure = nullptr;
    procedure();
    // The wait at exit keeps the run's exit code, unless a stop cut it short.
    const Stop during = TakeStop();
    if (during.kind == StopKind::Break) ShowBreak();
    exitCode = ExitCodeFor(during, exitCode);
  }
  Finish(exitCode);
}

void SetBreakHandling(bool on) {
  g_breakOn = on;
  g_breakPending = 0;
}

void RegisterOpenFile(void* self, void (*close)(void* self)) {
  g_openFiles.push_back({close, self});
}

void UnregisterOpenFile(void* self) {
  for (size_t i = 0; i < g_openFiles.size(); ++i) {
    if (g_openFiles[i].self == self) {
      g_openFiles.erase(g_openFiles.begin() + static_cast<long>(i));
      return;
    }
  }
}

}  // namespace platform
