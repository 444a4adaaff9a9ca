#include "platform/program_end.h"

#include <signal.h>
#include <unistd.h>

#include <vector>

#include "platform/console.h"
#include "platform/terminal.h"

namespace platform {
namespace {

struct ClosableAtEnd {
  void (*close)(void* self);
  void* self;
};

volatile sig_atomic_t g_breakPending = 0;
volatile sig_atomic_t g_terminateSignal = 0;
bool g_breakOn = true;
ExitProcedure g_exitProcedure = nullptr;
std::vector<ClosableAtEnd> g_openFiles;

extern "C" void OnInterrupt(int) { g_breakPending = 1; }

extern "C" void OnTerminate(int sig) { g_terminateSignal = sig; }

extern "C" void OnFatal(int sig) {
  TerminalRestore();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked key read wakes up to see it
  sigaction(sig, &sa, nullptr);
}

void CloseOpenFiles() {
  // Closing unregisters, so work from a copy.
  std::vector<ClosableAtEnd> files;
  files.swap(g_openFiles);
  for (const ClosableAtEnd& f : files) f.close(f.self);
}

[[noreturn]] void Finish(int exitCode) {
  CloseOpenFiles();
  ConsoleFlush();
  TerminalRestore();
  _exit(exitCode);
}

}  // namespace

void PlatformStart() {
  TerminalStart();
  ConsoleStart();
  Install(SIGINT, OnInterrupt);
  Install(SIGTERM, OnTerminate);
  Install(SIGHUP, OnTerminate);
  Install(SIGQUIT, OnTerminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Install(sig, OnFatal);
  signal(SIGPIPE, SIG_IGN);  // a closed pipe is a write error, reported as such
}

void SetExitProcedure(ExitProcedure procedure) { g_exitProcedure = procedure; }

void ProgramEnd(int exitCode) {
  if (g_exitProcedure != nullptr) {
    ExitProcedure procedure = g_exitProcedure;
    g_exitProcedure = nullptr;
    procedure();  // WaitAtExit ends the program itself
  }
  Finish(exitCode);
}

void SetBreakHandling(bool on) {
  g_breakOn = on;
  g_breakPending = 0;
}

void CheckBreak() {
  if (g_terminateSignal != 0) {
    int sig = g_terminateSignal;
    g_exitProcedure = nullptr;
    Finish(128 + sig);
  }
  if (g_breakPending == 0) return;
  g_breakPending = 0;
  if (!g_breakOn) return;
  ConsoleWrite("^C\r\n");
  ProgramEnd(255);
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
