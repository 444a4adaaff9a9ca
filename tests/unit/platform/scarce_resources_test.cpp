// The platform's helpers where the system gives no thread or no large
// buffer. These run under the fault library (tests/faults), which ctest
// preloads with KIT_FAULT_THREAD=all or KIT_FAULT_ALLOC_MIN; run plainly,
// their first checks fail, as the fault they need is missing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/free_later.h"
#include "platform/fsnames.h"
#include "platform/read_ahead.h"
#include "platform/worker_thread.h"
#include "workdir.h"

namespace {

using platform::ReadAhead;

size_t OpenDescriptors() {
  size_t n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dir != nullptr && readdir(dir) != nullptr) ++n;
  if (dir != nullptr) closedir(dir);
  return n;
}

// The byte at each offset of a test file: a large file is written and
// checked piece by piece, since a run short of memory cannot hold it whole.
uint8_t ByteAt(uint64_t at) {
  uint64_t x = (at + 1) * 0x9E3779B97F4A7C15u;
  x ^= x >> 29;
  return static_cast<uint8_t>(x * 0xBF58476D1CE4E5B9u >> 56);
}

void WritePatternFile(const std::string& path, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  uint8_t piece[4096];
  for (size_t at = 0; at < size; at += sizeof piece) {
    const size_t n = std::min(sizeof piece, size - at);
    for (size_t i = 0; i < n; ++i) piece[i] = ByteAt(at + i);
    ASSERT_EQ(fwrite(piece, 1, n, f), n);
  }
  fclose(f);
}

// Takes every byte, by takes of whole units and not and by plain reads, and
// counts those that come in order; a take of whole units gives whole units
// but at the end.
size_t BytesInOrder(ReadAhead& ahead, size_t unit) {
  std::mt19937 random(7);
  size_t got = 0, right = 0;
  uint8_t piece[3000];
  auto check = [&](const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) right += bytes[i] == ByteAt(got + i) ? 1 : 0;
    got += n;
  };
  for (int k = 0; !ahead.AtEnd() && k < 100000; ++k) {
    if (k % 5 == 4) {
      check(piece, ahead.Read(piece, 1 + random() % sizeof piece));
      continue;
    }
    const bool wholeUnits = got % unit == 0;
    const size_t want = wholeUnits ? unit * (1 + random() % 50) : 1 + random() % 2000;
    std::span<const uint8_t> view = ahead.Take(want);
    if (wholeUnits && view.size() % unit != 0 && got + view.size() < ahead.Size()) {
      ADD_FAILURE() << "a take of whole units cut at " << got + view.size();
    }
    check(view.data(), view.size());
  }
  return got == ahead.Size() ? right : 0;
}

TEST(WithoutThreads, StartWorkerThreadSaysSoAndKeepsTheCallersMask) {
  sigset_t before, after;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  std::thread thread;
  bool ran = false;
  EXPECT_FALSE(platform::StartWorkerThread(thread, [&ran] { ran = true; }));
  EXPECT_FALSE(thread.joinable());
  EXPECT_FALSE(ran);
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
    EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
  }
}

// A reader that would have read ahead on its own thread reads each buffer
// when it is due instead: the same bytes, cut at whole units as before.
TEST(WithoutThreads, ReadAheadGivesTheSameBytesOnTheCallersThread) {
  struct Shape {
    const char* name;
    ReadAhead::Options options;
    size_t size;
  };
  const Shape shapes[] = {
      {"the encoder's shape, several buffers",
       {54, size_t{512} << 10, 4, true},
       (size_t{5} << 20) + 17},
      {"two small buffers, many turns", {54, 54 * 20, 2, true}, 54 * 1000 + 3},
      {"bytes, a buffer and one more byte", {1, 4096, 3, true}, 4097},
  };
  for (const Shape& s : shapes) {
    testkit::Workdir dir;
    WritePatternFile(dir / "in", s.size);
    platform::InFile file;
    ASSERT_EQ(file.Open(dir / "in"), 0);
    ReadAhead ahead(file, s.options);
    EXPECT_FALSE(ahead.OutOfMemory()) << s.name;
    EXPECT_EQ(BytesInOrder(ahead, s.options.unit), s.size) << s.name;
    EXPECT_EQ(ahead.Position(), s.size) << s.name;
    EXPECT_EQ(ahead.TakeIoResult(), 0) << s.name;
  }
}

// An old output of many megabytes is deleted with its blocks freed at once,
// as a plain delete frees them, and its descriptor is not left open.
TEST(WithoutThreads, ALargeDeletedFileIsFreedOnTheCallersThread) {
  testkit::Workdir dir;
  WritePatternFile(dir / "old.64", size_t{9} << 20);
  platform::FoundEntry found;
  ASSERT_TRUE(platform::FindEntry(dir / "old.64", found));
  const size_t open = OpenDescriptors();
  EXPECT_EQ(platform::DeleteEntryFreeingLater(found), 0);
  EXPECT_FALSE(dir.Exists("old.64"));
  EXPECT_EQ(OpenDescriptors(), open);
}

// Buffers that cannot be had make the reader say so before any byte is
// asked for; one used anyway gives nothing and a failed read's result.
TEST(WithoutMemory, AReaderWhoseBuffersCannotBeHadSaysSo) {
  void* large = malloc(size_t{1} << 20);
  ASSERT_EQ(large, nullptr) << "KIT_FAULT_ALLOC_MIN is not in effect";
  struct Case {
    const char* name;
    ReadAhead::Options options;
    size_t size;
    bool outOfMemory;
  };
  const Case cases[] = {
      {"the encoder's buffers, a large file",
       {54, size_t{512} << 10, 4, true},
       size_t{3} << 20,
       true},
      {"one large buffer, a small file", {54, size_t{512} << 10, 4, true}, 5000, true},
      {"read when due, one large buffer", {54, size_t{512} << 10, 4, false}, size_t{3} << 20, true},
      // Below the bound: the query tells what happened, not the file's size.
      {"small buffers", {54, 54 * 1000, 4, true}, size_t{3} << 20, false},
  };
  for (const Case& c : cases) {
    testkit::Workdir dir;
    WritePatternFile(dir / "in", c.size);
    platform::InFile file(4096);
    ASSERT_EQ(file.Open(dir / "in"), 0);
    ReadAhead ahead(file, c.options);
    EXPECT_EQ(ahead.OutOfMemory(), c.outOfMemory) << c.name;
    EXPECT_EQ(ahead.Size(), c.size) << c.name;
    if (c.outOfMemory) {
      EXPECT_TRUE(ahead.AtEnd()) << c.name;
      EXPECT_TRUE(ahead.Take(54).empty()) << c.name;
      EXPECT_EQ(ahead.Position(), 0u) << c.name;
      EXPECT_EQ(ahead.TakeIoResult(), platform::kIoNotEnoughMemory)
          << c.name << ": a run that goes on anyway fails";
    } else {
      EXPECT_EQ(BytesInOrder(ahead, c.options.unit), c.size) << c.name;
      EXPECT_EQ(ahead.TakeIoResult(), 0) << c.name;
    }
  }
}

// An input whose buffer cannot be had is refused at its open, with the
// code for it and no descriptor left open; a smaller buffer still opens.
TEST(WithoutMemory, AnInputWhoseBufferCannotBeHadIsNotOpened) {
  testkit::Workdir dir;
  WritePatternFile(dir / "in", 5000);
  struct Case {
    const char* name;
    size_t bufferSize;
    int code;
  };
  const Case cases[] = {
      {"a text's buffer", platform::kTextBufferSize, platform::kIoNotEnoughMemory},
      {"a file's buffer", platform::kFileBufferSize, 0},
  };
  for (const Case& c : cases) {
    const size_t open = OpenDescriptors();
    platform::InFile file(c.bufferSize);
    EXPECT_EQ(file.Open(dir / "in"), c.code) << c.name;
    EXPECT_EQ(file.IsOpen(), c.code == 0) << c.name;
    EXPECT_EQ(OpenDescriptors(), open + (c.code == 0 ? 1 : 0)) << c.name;
    if (c.code == 0) {
      uint8_t piece[5000];
      EXPECT_EQ(file.Read(piece, sizeof piece), sizeof piece) << c.name;
      EXPECT_EQ(piece[4999], ByteAt(4999)) << c.name;
    }
  }
}

}  // namespace
