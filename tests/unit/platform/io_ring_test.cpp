#include "platform/io_ring.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/out_writer.h"
#include "workdir.h"

namespace {

using platform::IoRing;
using Slot = IoRing::Slot;
using namespace std::chrono_literals;

// A job that records what it was given, in the order it ran, and may be
// held at a tag until let go.
struct Recorder {
  std::string seen;
  std::vector<uint64_t> tags;
  std::atomic<uint64_t> holdAt{UINT64_MAX};
  std::atomic<bool> held{false};
  std::atomic<bool> letGo{false};
  IoRing::Job Job() {
    return [this](Slot& slot, bool) {
      if (slot.tag == holdAt.load()) {
        held = true;
        while (!letGo.load()) std::this_thread::sleep_for(1ms);
      }
      seen.append(slot.Chars(), slot.used);
      tags.push_back(slot.tag);
      slot.error = static_cast<int>(slot.tag % 7);  // the job's result rides back on its slot
      slot.used = 0;
    };
  }
};

// Whatever the slots and whether a worker runs, every byte reaches the job
// once, in the order handed over, and each slot comes back with its own result.
TEST(IoRing, SlotsReachTheJobInOrderAndComeBackWithTheirResults) {
  struct Case {
    const char* name;
    IoRing::Options options;
    bool worker;
  };
  const Case cases[] = {
      {"a worker, two slots", {2, 4096}, true},
      {"a worker, four slots", {4, 4096}, true},
      {"a worker, one slot", {1, 4096}, true},
      {"a worker, both sides looking before they sleep", {2, 4096, 200us}, true},
      {"a worker looking a long while, one slot", {1, 4096, 50ms}, true},
      {"no worker: the job at each hand-over", {3, 4096}, false},
      {"no worker, one slot", {1, 100}, false},
  };
  for (const Case& c : cases) {
    Recorder r;
    IoRing ring(c.options, r.Job());
    ASSERT_TRUE(ring.Allocated()) << c.name;
    EXPECT_EQ(ring.Capacity() % 4096, 0u) << c.name;
    if (c.worker) {
      ASSERT_TRUE(ring.StartWorker()) << c.name;
    }
    const std::string bytes = testkit::RandomBytes(200 * 1000, 7);
    std::vector<int> results;
    uint64_t tag = 0;
    for (size_t at = 0; at < bytes.size(); ++tag) {
      Slot* slot = ring.TakeBack();
      ASSERT_NE(slot, nullptr) << c.name;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(slot->data) % 4096, 0u) << c.name;
      if (tag >= ring.Slots()) results.push_back(slot->error);  // a slot the job has done
      const size_t n = std::min<size_t>(1000 + tag % 3 * 77, bytes.size() - at);
      std::memcpy(slot->data, bytes.data() + at, n);
      slot->used = n;
      slot->tag = tag;
      at += n;
      ring.HandOver(*slot);
    }
    ASSERT_TRUE(ring.WaitDoneUpTo(tag)) << c.name;
    EXPECT_TRUE(r.seen == bytes) << c.name;
    for (size_t i = 0; i < r.tags.size(); ++i) ASSERT_EQ(r.tags[i], i) << c.name;
    // Slots come back oldest first: the k-th taken after the first round is tag k - slots.
    for (size_t k = 0; k < results.size(); ++k) {
      ASSERT_EQ(results[k], static_cast<int>(k % 7)) << c.name << " at " << k;
    }
  }
}

// Waiting for one file's slots does not wait for the next file's: a set's
// part before is finished while the next part's bytes are still queued.
void WaitForATag(std::chrono::microseconds spin) {
  Recorder r;
  r.holdAt = 2;
  IoRing ring({4, 4096, spin}, r.Job());
  ASSERT_TRUE(ring.StartWorker());
  for (uint64_t tag : {1, 1, 2, 3}) {
    Slot* slot = ring.TakeBack();
    ASSERT_NE(slot, nullptr);
    slot->tag = tag;
    slot->used = 1;
    slot->data[0] = static_cast<uint8_t>('0' + tag);
    ring.HandOver(*slot);
  }
  EXPECT_TRUE(ring.WaitDoneUpTo(1));
  EXPECT_EQ(r.seen.substr(0, 2), "11");
  while (!r.held) std::this_thread::sleep_for(1ms);
  std::atomic<bool> waited{false};
  std::thread waiter([&] { waited = ring.WaitDoneUpTo(2); });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(waited) << "tag 2 is still with the job";
  r.letGo = true;
  waiter.join();
  EXPECT_TRUE(waited);
  EXPECT_TRUE(ring.WaitDoneUpTo(3));
  EXPECT_EQ(r.seen, "1123");
}

// Looking for the worker's step before sleeping ends no wait early.
TEST(IoRing, AWaitForATagEndsWhenItsSlotsAreDoneNotLaterOnes) {
  for (auto spin : {0us, 200us, 20000us}) {
    SCOPED_TRACE(spin.count());
    WaitForATag(spin);
  }
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The look before a sleep is short: a ring left idle, its worker and the
// caller both waiting, uses next to no processor time.
TEST(IoRing, ALookBeforeASleepEndsAndTheWaitSleeps) {
  Recorder r;
  r.holdAt = 1;
  IoRing ring({2, 4096, 2ms}, r.Job());
  ASSERT_TRUE(ring.StartWorker());
  for (uint64_t tag : {0, 1}) {
    Slot* slot = ring.TakeBack();
    ASSERT_NE(slot, nullptr);
    slot->tag = tag;
    slot->used = 1;
    ring.HandOver(*slot);
  }
  while (!r.held) std::this_thread::sleep_for(1ms);
  const double before = ProcessorSeconds();
  std::thread letGo([&] {
    std::this_thread::sleep_for(400ms);
    r.letGo = true;
  });
  EXPECT_TRUE(ring.WaitDoneUpTo(1));   // waits 400 ms for the held job
  std::this_thread::sleep_for(400ms);  // the worker idle
  letGo.join();
  // The held job sleeps in 1 ms steps; a look that never ended would take 800 ms.
  EXPECT_LT(ProcessorSeconds() - before, 0.2);
  EXPECT_EQ(r.tags, (std::vector<uint64_t>{0, 1}));
}

// Looks that keep finding nothing (every job longer than the look) grow
// rare: the caller then sleeps at once through most of its waits.
TEST(IoRing, LooksThatFindNothingGrowRare) {
  std::atomic<int> jobs{0};
  IoRing ring({1, 4096, 8ms}, [&](Slot& slot, bool) {
    std::this_thread::sleep_for(10ms);
    slot.used = 0;
    ++jobs;
  });
  ASSERT_TRUE(ring.StartWorker());
  const double before = ProcessorSeconds();
  constexpr int kWaits = 40;
  for (uint64_t tag = 0; tag < kWaits; ++tag) {
    Slot* slot = ring.TakeBack();
    ASSERT_NE(slot, nullptr);
    slot->tag = tag;
    slot->used = 1;
    ring.HandOver(*slot);
    ASSERT_TRUE(ring.WaitDoneUpTo(tag));
  }
  EXPECT_EQ(jobs.load(), kWaits);
  // A look at every wait would take 40 x 8 ms = 320 ms.
  EXPECT_LT(ProcessorSeconds() - before, 0.16);
}

// At a program end cut short the worker takes nothing more: the slots it
// never came to are given back in order, and a job that does not end in
// time is said to, rather than waited for.
TEST(IoRing, AHaltGivesBackWhatTheWorkerNeverCameTo) {
  for (bool jobEnds : {true, false}) {
    Recorder r;
    r.holdAt = 1;
    IoRing ring({4, 4096}, r.Job());
    ASSERT_TRUE(ring.StartWorker());
    std::vector<Slot*> handed;
    for (uint64_t tag : {1, 2, 3}) {
      Slot* slot = ring.TakeBack();
      slot->tag = tag;
      slot->used = 0;
      handed.push_back(slot);
      ring.HandOver(*slot);
    }
    while (!r.held) std::this_thread::sleep_for(1ms);
    std::thread release;
    if (jobEnds) {
      release = std::thread([&] {
        std::this_thread::sleep_for(20ms);
        r.letGo = true;
      });
    }
    std::deque<Slot*> pending;
    const bool halted = ring.Halt(jobEnds ? 5000ms : 50ms, pending);
    EXPECT_EQ(halted, jobEnds);
    if (jobEnds) {
      EXPECT_EQ(pending, (std::deque<Slot*>{handed[1], handed[2]}));
      EXPECT_EQ(r.tags, std::vector<uint64_t>{1}) << "nothing more after the halt";
      release.join();
    } else {
      EXPECT_TRUE(pending.empty());
      r.letGo = true;  // so the ring's end can join its worker
    }
  }
}

// A caller that holds every slot gets none back rather than waiting forever.
TEST(IoRing, ATakeWithEverySlotHeldGivesNothing) {
  for (bool worker : {true, false}) {
    Recorder r;
    IoRing ring({2, 4096}, r.Job());
    if (worker) {
      ASSERT_TRUE(ring.StartWorker());
    }
    EXPECT_NE(ring.TakeBack(), nullptr);
    EXPECT_NE(ring.TakeBack(), nullptr);
    EXPECT_EQ(ring.TakeBack(), nullptr) << worker;
  }
}

// A file that can take only so many bytes: every byte before the failed
// write is in it, the failure is told once, and nothing after it is written,
// with the writer thread or without.
TEST(IoRing, AWriterFailureLeavesEveryByteBeforeItOnDisk) {
  using platform::OutFile;
  using platform::OutWriter;
  struct Case {
    const char* name;
    OutWriter::Options options;
    size_t limit;
  };
  const Case cases[] = {
      {"thread, the limit inside a buffer", {4096, 3, true}, 50'000},
      {"thread, the limit at a buffer's end", {4096, 2, true}, 4096 * 7},
      {"no thread", {4096, 3, false}, 50'001},
      {"one buffer", {4096, 1, true}, 12'345},
  };
  const std::string bytes = testkit::RandomBytes(300'000, 11);
  const int efbig = platform::IoCodeFromErrno(EFBIG, platform::IoDirection::Write);
  signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  for (const Case& c : cases) {
    testkit::Workdir dir;
    OutFile file;
    ASSERT_EQ(file.Create(dir / "out"), 0);
    rlimit limit = before;
    limit.rlim_cur = c.limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::vector<int> seen;
    int finished = -1;
    {
      OutWriter w(file, c.options);
      for (size_t at = 0; at < bytes.size(); at += 999) {
        w.Write(bytes.data() + at, std::min<size_t>(999, bytes.size() - at));
        if (int code = w.TakeIoResult()) seen.push_back(code);
      }
      if (!w.Flush().Done()) {
        // Kept pending, so taken next.
      }
      if (int code = w.TakeIoResult()) seen.push_back(code);
      finished = w.Finish().code;
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_EQ(file.Close(), 0) << c.name;
    EXPECT_EQ(seen, std::vector<int>{efbig}) << c.name << ": told once";
    EXPECT_EQ(finished, 0) << c.name << ": already taken";
    EXPECT_TRUE(dir.Read("out") == bytes.substr(0, c.limit)) << c.name;
  }
  signal(SIGXFSZ, SIG_DFL);
}

}  // namespace
