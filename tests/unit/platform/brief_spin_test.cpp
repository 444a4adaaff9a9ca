#include "platform/brief_spin.h"

#include <gtest/gtest.h>

#ifndef KIT_POSIX_FALLBACKS
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>

#include "fallbacks.h"

namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;

TEST(BriefSpin, EndsWhenTheOtherThreadIsDoneOrGivesUpAtTheLimit) {
  std::atomic<bool> done{false};
  std::thread other([&done] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    done = true;
  });
  // A limit far beyond the other thread's moment: the spin ends with it.
  EXPECT_TRUE(platform::SpinUntil([&done] { return done.load(); }, microseconds(20'000'000)));
  other.join();

  const auto start = steady_clock::now();
  EXPECT_FALSE(platform::SpinUntil([] { return false; }, microseconds(2000)));
  const auto spun = steady_clock::now() - start;
  EXPECT_GE(spun, microseconds(2000));
  EXPECT_LT(spun, std::chrono::seconds(5));  // it gave up, not merely late
}

// The processors the process may use, not those the machine has: a run
// under taskset on one processor must not spin.
TEST(BriefSpin, CountsTheProcessorsOfTheAffinity) {
#ifdef KIT_POSIX_FALLBACKS
  GTEST_SKIP() << "the POSIX fallback reads no affinity: it counts the processors online";
#else
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const int count = CPU_COUNT(&all);
  EXPECT_TRUE(platform::HasProcessorsFor(1));
  EXPECT_TRUE(platform::HasProcessorsFor(count));
  EXPECT_FALSE(platform::HasProcessorsFor(count + 1));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_TRUE(platform::HasProcessorsFor(1));
  EXPECT_FALSE(platform::HasProcessorsFor(2));
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
#endif
}

}  // namespace
