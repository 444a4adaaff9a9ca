#include "platform/worker_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

namespace {

// Ctrl-C and the ending signals must reach the main thread, whatever the
// helper threads are doing; and the thread that starts one keeps its mask.
TEST(WorkerThread, TakesNoSignalAndLeavesTheCallersMaskAsItWas) {
  sigset_t before, after;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  bool blocked[3] = {};
  std::thread worker;
  ASSERT_TRUE(platform::StartWorkerThread(worker, [&blocked] {
    sigset_t mine;
    pthread_sigmask(SIG_SETMASK, nullptr, &mine);
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) blocked[i] = sigismember(&mine, signals[i]) == 1;
  }));
  worker.join();
  EXPECT_TRUE(blocked[0] && blocked[1] && blocked[2]);
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
    EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
  }
}

}  // namespace
