#include "platform/signal_wake.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

namespace {

extern "C" void WakeHandler(int) { platform::WakeFromSignal(); }

bool Readable() {
  pollfd p{platform::SignalWakeFd(), POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// A signal that came before a wait began still wakes it: the wait finds the
// byte at once, instead of sleeping until the next signal or key.
TEST(SignalWake, ASignalBeforeTheWaitLeavesItsDescriptorReadableUntilDrained) {
  platform::SignalWakeStart();
  ASSERT_GE(platform::SignalWakeFd(), 0);
  platform::DrainSignalWake();
  ASSERT_FALSE(Readable());
  struct sigaction sa = {};
  struct sigaction before = {};
  sa.sa_handler = WakeHandler;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &before), 0);
  for (int signals : {1, 3, 70000}) {  // the last fills the pipe: a full pipe still wakes
    for (int i = 0; i < signals; ++i) raise(SIGUSR1);
    EXPECT_TRUE(Readable()) << signals;
    platform::DrainSignalWake();
    EXPECT_FALSE(Readable()) << signals;
  }
  sigaction(SIGUSR1, &before, nullptr);
}

}  // namespace
