// The signal dispositions the program was started with.
#pragma once

#include <signal.h>

namespace platform {

// Whoever started the program may have ignored a signal on purpose: nohup
// ignores SIGHUP, a shell without job control ignores SIGINT and SIGQUIT for
// its background jobs. Such a signal is left ignored, never caught. Asked
// before the program sets the signal itself.
inline bool IgnoredAtStart(int sig) {
  struct sigaction now {};
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

}  // namespace platform
