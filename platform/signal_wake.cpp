#include "platform/signal_wake.h"

#include <unistd.h>

#include <cerrno>

#include "platform/pipes.h"

namespace platform {
namespace {

// Neither end blocks: a full pipe already wakes, and draining stops when
// it is empty. Neither is inherited by a program started from here.
int g_wake[2] = {-1, -1};

}  // namespace

void SignalWakeStart() {
  if (g_wake[0] >= 0) return;
  OpenNonBlockingPipe(g_wake);
}

int SignalWakeFd() { return g_wake[0]; }

void WakeFromSignal() {
  if (g_wake[1] < 0) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_wake[1], &byte, 1);
  errno = saved;
}

void DrainSignalWake() {
  if (g_wake[0] < 0) return;
  char buf[64];
  while (read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace platform
