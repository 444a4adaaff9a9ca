#include "platform/out_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "workdir.h"

namespace {

using platform::OutFile;
using platform::OutWriter;

// Writes the bytes in pieces of the given size, some through Reserve.
void WriteInPieces(OutWriter& w, const std::string& bytes, size_t piece) {
  for (size_t at = 0, n = 0; at < bytes.size(); at += piece, ++n) {
    size_t take = std::min(piece, bytes.size() - at);
    if (n % 2 == 0 && take <= w.BufferSize()) {
      std::memcpy(w.Reserve(take), bytes.data() + at, take);
      w.Commit(take);
    } else {
      w.Write(bytes.data() + at, take);
    }
  }
}

TEST(OutWriter, BytesArriveInOrderWithOrWithoutTheThread) {
  struct Case {
    const char* name;
    OutWriter::Options options;
    size_t size, piece;
  };
  const Case cases[] = {
      {"one buffer, no thread started", {8192, 3, true}, 5000, 74},
      {"many buffers, thread", {8192, 3, true}, 300000, 74},
      {"pieces that do not divide the buffer", {4096, 2, true}, 100003, 999},
      {"pieces of a whole buffer", {4096, 2, true}, 4096 * 9, 4096},
      {"no thread", {4096, 3, false}, 100003, 74},
      {"a single buffer", {4096, 1, true}, 50000, 100},
      {"two buffers: the engine waits for each", {4096, 2, true}, 300000, 74},
  };
  for (const Case& c : cases) {
    testkit::Workdir dir;
    const std::string bytes = testkit::RandomBytes(c.size, static_cast<unsigned>(c.size));
    OutFile file;
    ASSERT_EQ(file.Create(dir / "out"), 0);
    {
      OutWriter w(file, c.options);
      WriteInPieces(w, bytes, c.piece);
      EXPECT_EQ(w.Flush(), 0) << c.name;
      EXPECT_EQ(w.Finish(), 0) << c.name;
    }
    EXPECT_EQ(file.Close(), 0) << c.name;
    EXPECT_TRUE(dir.Read("out") == bytes) << c.name;
  }
}

// Standard output on /dev/full: every write fails with "disk full".
struct StdoutOnDevFull {
  int saved = dup(1);
  StdoutOnDevFull() {
    int full = open("/dev/full", O_WRONLY);
    dup2(full, 1);
    close(full);
  }
  ~StdoutOnDevFull() {
    dup2(saved, 1);
    close(saved);
  }
};

TEST(OutWriter, AFailedWriteInTheThreadIsPendingFromTheNextHandOver) {
  for (bool thread : {true, false}) {
    StdoutOnDevFull full;
    OutFile file;
    ASSERT_EQ(file.Create(""), 0);
    OutWriter w(file, {4096, 3, thread});
    int seen = 0;
    size_t handOvers = 0;
    // The first buffer's failure shows at a later hand-over, never lost.
    for (; handOvers < 50 && seen == 0; ++handOvers) {
      w.Write(std::string(4096, 'x'));
      seen = w.TakeIoResult();
    }
    EXPECT_EQ(seen, 101) << thread;
    EXPECT_EQ(w.TakeIoResult(), 0) << "taken once";
    w.Write(std::string(4096 * 4, 'y'));  // nothing more is written, and nothing hangs
    EXPECT_EQ(w.Flush(), 0);
    EXPECT_EQ(w.Finish(), 0);
    EXPECT_EQ(file.Close(), 0);
  }
}

TEST(OutWriter, TheLastFlushReportsAFailure) {
  StdoutOnDevFull full;
  OutFile file;
  ASSERT_EQ(file.Create(""), 0);
  OutWriter w(file, {4096, 3, true});
  w.Write(std::string(10000, 'x'));
  EXPECT_EQ(w.Flush(), 101);
  EXPECT_EQ(w.TakeIoResult(), 101);
  EXPECT_EQ(w.Finish(), 0);
  EXPECT_EQ(file.Close(), 0);
}

TEST(OutWriter, OneWriterServesFileAfterFile) {
  testkit::Workdir dir;
  OutWriter w(OutWriter::Options{8192, 2, true});
  for (size_t size :
       {100000u, 10u, 0u, 8192u * 5u, 3u}) {  // the thread, once started, serves the small ones too
    const std::string name = std::to_string(size) + ".out";
    const std::string bytes = testkit::RandomBytes(size, static_cast<unsigned>(size));
    OutFile file;
    ASSERT_EQ(file.Create(dir / name), 0);
    w.Begin(file);
    WriteInPieces(w, bytes, 1000);
    EXPECT_EQ(w.Finish(), 0) << size;
    EXPECT_EQ(file.Close(), 0) << size;
    EXPECT_TRUE(dir.Read(name) == bytes) << size;
  }
}

// A write that fails in one file is that file's result alone: the next
// file the writer serves starts with a clear result and gets its bytes.
TEST(OutWriter, AFailureOfOneFileIsNotTheNextFilesOwn) {
  testkit::Workdir dir;
  OutWriter w(OutWriter::Options{4096, 3, true});
  int finished = -1, nextFinished = -1;
  std::vector<int> seenByNext;
  {
    StdoutOnDevFull full;  // (gtest reports on standard output: checked after)
    OutFile first;
    ASSERT_EQ(first.Create(""), 0);
    w.Begin(first);
    w.Write(std::string(4096 * 3 + 5, 'x'));  // the thread starts and each write fails
    finished = w.Finish().code;
    EXPECT_EQ(first.Close(), 0);
    OutFile next;
    ASSERT_EQ(next.Create(dir / "next"), 0);
    w.Begin(next);
    for (int i = 0; i < 20; ++i) {
      w.Write(std::string(1000, 'y'));
      seenByNext.push_back(w.TakeIoResult());
    }
    nextFinished = w.Finish().code;
    EXPECT_EQ(next.Close(), 0);
  }
  EXPECT_EQ(finished, 101);
  EXPECT_EQ(seenByNext, std::vector<int>(20, 0)) << "the failure is not the next file's";
  EXPECT_EQ(nextFinished, 0);
  EXPECT_TRUE(dir.Read("next") == std::string(20000, 'y'));
}

}  // namespace
