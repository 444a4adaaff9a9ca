/*
 * Checks line reading, byte reading and buffered writing on real files, with results given as DOS
 * codes where 0 is success. The tests work in a fresh Workdir, and use /proc/self/mem and
 * /dev/full to make a read or a write fail on demand. A read reports its failure through
 * TakeIoResult, apart from the byte count; a buffered write reports it at Flush or Close, so a
 * writer has to check those calls.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "workdir.h"

namespace {

// Reads until AtEnd, then once more if the caller wants to see what a read past the last line
// gives. The open is checked with EXPECT_EQ because gtest's ASSERT macros cannot stand in a
// function that returns a value.
std::vector<std::string> ReadLines(const std::string& path, size_t maxLen,
                                   std::string* tail = nullptr) {
  platform::TextIn text;
  EXPECT_EQ(text.Open(path), 0);
  std::vector<std::string> lines;
  while (!text.AtEnd()) lines.emplace_back(text.ReadLine(maxLen));
  if (tail != nullptr) *tail = std::string(text.ReadLine(maxLen));  // a read at the end
  return lines;
}

TEST(TextIn, LinesEndAtCrLfLfOrCr) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // In the mixed case CR LF ends a as one line end, the LF after it makes an empty line, the first
  // CR ends b, the second makes another empty line, and c ends with the file. Ctrl-Z (0x1A) still
  // delivers the text before it on its line, but at a line start it adds no empty line.
  const Case cases[] = {
      {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"LF", "ab\ncd\n", {"ab", "cd"}},
      {"CR", "ab\rcd\r", {"ab", "cd"}},
      {"mixed", "a\r\n\nb\r\rc", {"a", "", "b", "", "c"}},
      {"no last line end", "ab\ncd", {"ab", "cd"}},
      {"Ctrl-Z ends the text",
       "ab\ncd\x1a"
       "ef\ngh\n",
       {"ab", "cd"}},
      {"Ctrl-Z at a line start",
       "ab\n\x1a"
       "cd\n",
       {"ab"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    testkit::Workdir dir;
    dir.Write("t", c.bytes);
    // Starts as something other than empty, so a tail that was never set would fail the check.
    std::string tail = "x";
    EXPECT_EQ(ReadLines(dir / "t", 255, &tail), c.lines) << c.name;
    EXPECT_EQ(tail, "") << c.name;
  }
}

TEST(TextIn, LongLinesAreCutAndTheirRestPassedOver) {
  testkit::Workdir dir;
  std::string huge(3 * platform::kTextBufferSize + 17, 'x');  // spans several buffers
  dir.Write("t", "12345678\r\n" + huge + "\r\nend\r\n");
  // With at most 5 characters a line, 12345678 gives 12345 and its 678 does not come back as a
  // line of its own. That end follows shows that the skip stops at the long line's own CR LF.
  EXPECT_EQ(ReadLines(dir / "t", 5), (std::vector<std::string>{"12345", "xxxxx", "end"}));
}

TEST(TextIn, CrLfSplitAcrossBuffersIsOneLineEnd) {
  testkit::Workdir dir;
  std::string first(platform::kTextBufferSize - 1, 'a');  // its CR is the buffer's last byte
  dir.Write("t", first + "\r\nb\r\n");
  std::vector<std::string> lines = ReadLines(dir / "t", platform::kTextBufferSize);
  // An LF at the start of the second buffer, taken as a line end of its own, would put an empty
  // line between the two and make three. The limit passed is one more than the length of first, so
  // nothing is cut.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "b");
}

TEST(InFile, ReadsSizeAndPosition) {
  testkit::Workdir dir;
  dir.Write("f", "hello world");
  platform::InFile in;
  ASSERT_EQ(in.Open(dir / "f"), 0);
  EXPECT_EQ(in.Size(), 11u);
  char buf[32];
  EXPECT_EQ(in.Read(buf, 5), 5u);
  EXPECT_EQ(in.Position(), 5u);
  // Asking for 32 bytes with 11 - 5 = 6 left gives a short count, which is no error: the result
  // taken below is 0.
  EXPECT_EQ(in.Read(buf, 32), 6u);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(in.TakeIoResult(), 0);
}

TEST(InFile, OpenFailuresGiveDosCodes) {
  testkit::Workdir dir;
  platform::InFile in;
  EXPECT_EQ(in.Open(dir / "missing"), 2);
  EXPECT_EQ(in.Open(dir.path), 5);  // a directory is no file, as on DOS
}

TEST(InFile, FailedReadIsAnErrorNotTheEnd) {
  platform::InFile in;
  ASSERT_EQ(in.Open("/proc/self/mem"), 0);  // readable open, but reading offset 0 fails
  char buf[16];
  EXPECT_EQ(in.Read(buf, sizeof buf), 0u);
  EXPECT_EQ(in.TakeIoResult(), 161);  // EIO on a read
}

TEST(OutFile, FullDiskIsReportedAtTheFlush) {
  // The empty name is standard output; point it at /dev/full for this test.
  int saved = dup(1);
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  dup2(full, 1);
  platform::OutFile out;
  ASSERT_EQ(out.Create(""), 0);
  out.Write("some bytes");
  // The write above only has to reach the buffer; the device refuses the bytes when they are
  // flushed.
  EXPECT_EQ(out.Flush(), 101);
  // Having been told by Flush does not clear the failure: Close gives it again.
  EXPECT_EQ(out.Close(), 101);
  // Standard output goes back before its saved copy is closed, since gtest's own reports go there
  // too.
  dup2(saved, 1);
  close(saved);
  close(full);
}

TEST(OutFile, ExistingEntryIsNeverReplaced) {
  testkit::Workdir dir;
  dir.Write("o", "keep");
  platform::OutFile out;
  EXPECT_NE(out.Create(dir / "o"), 0);
  std::ifstream f(dir / "o");
  std::string kept;
  f >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST(OutFile, WritesAreBufferedAndClosedChecked) {
  testkit::Workdir dir;
  platform::OutFile out;
  ASSERT_EQ(out.Create(dir / "o"), 0);
  out.WriteLine("abc");
  // Two buffers and 3 bytes more, behind the 5 bytes of the line already waiting: the data has to
  // cross the buffer's end more than once, keep its order, and leave a rest for Close to write.
  std::string big(platform::kFileBufferSize * 2 + 3, 'z');
  out.Write(big);
  EXPECT_EQ(out.Close(), 0);
  std::ifstream f(dir / "o", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "abc\r\n" + big);
  EXPECT_NE(out.Create(dir / "o"), 0);  // it exists now
}

// A file made under a hidden name beside its own shows under that name only
// once named; naming never replaces an entry, and a file never named goes
// when it is closed.
TEST(OutFile, AFileMadeBesideItsNameTakesItOnlyWhenFree) {
  struct Case {
    const char* what;
    bool nameTaken;  // an entry of the name is there when the file is named
    bool named;      // NameAs is called
  };
  const Case cases[] = {{"named", false, true},
                        {"the name taken meanwhile", true, true},
                        {"never named", false, false}};
  for (const Case& c : cases) {
    testkit::Workdir dir;
    platform::OutFile out;
    ASSERT_EQ(out.CreateBeside(dir / "part.64"), 0) << c.what;
    out.Write("new");
    EXPECT_EQ(out.Flush(), 0);
    size_t entries = 0;
    // The iterator leaves out . and .., so the count is of real entries: here the one under the
    // hidden name.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 1u) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "part.64")) << c.what;
    if (c.nameTaken) dir.Write("part.64", "old");
    if (c.named) {
      EXPECT_EQ(out.NameAs(dir / "part.64").Done(), !c.nameTaken) << c.what;
    }
    // A refused name is told by NameAs alone; closing still succeeds and the unnamed file goes.
    EXPECT_EQ(out.Close(), 0) << c.what;
    entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, c.named || c.nameTaken ? 1u : 0u)
        << c.what << ": nothing left under the hidden name";
    if (c.named) {
      EXPECT_EQ(dir.Read("part.64"), c.nameTaken ? "old" : "new") << c.what;
    }
  }
}

}  // namespace
