// The decoder's line reader against TextIn itself: the same lines, the same
// ends, whatever the line ends, Ctrl-Z, long lines and buffer boundaries.
#include "text_lines.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../platform/temp_dir.h"

namespace {

struct Read {
  std::string line;
  bool atEnd;
  bool operator==(const Read&) const = default;
};

template <class Lines>
std::vector<Read> ReadAll(Lines& lines, size_t maxLen) {
  std::vector<Read> got;
  for (int guard = 0; guard < 100000; ++guard) {
    std::string line(lines.ReadLine(maxLen));
    bool atEnd = lines.AtEnd();
    got.push_back({line, atEnd});
    if (atEnd) break;
  }
  return got;
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Lines of 72 and a CR LF so that a CR (or LF) falls on the 256 KiB mark.
std::string AcrossTheBuffer(size_t shift) {
  std::string text = Repeat(std::string(30, 'q') + "\r\n", shift);
  while (text.size() < 3 * platform::kFileBufferSize) text += std::string(72, 'A') + "\r\n";
  return text;
}

class SameLinesAsTextIn : public ::testing::TestWithParam<std::string> {};

TEST_P(SameLinesAsTextIn, ForDataAndHeaderLengths) {
  TempDir dir;
  dir.Write("t", GetParam());
  for (size_t maxLen : {size_t{80}, size_t{255}}) {
    platform::TextIn plain;
    ASSERT_EQ(plain.Open(dir / "t"), 0);
    std::vector<Read> want = ReadAll(plain, maxLen);
    platform::TextIn inner;
    unarmtxt::TextLines fast{&inner, {}, 0};
    ASSERT_EQ(fast.Open(dir / "t"), 0);
    EXPECT_EQ(ReadAll(fast, maxLen), want) << "maxLen " << maxLen;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SameLinesAsTextIn,
    ::testing::Values("", "abc", "abc\r\ndef\r\n", "abc\ndef\n", "abc\rdef\r", "a\r\rb\n\nc\r\n\r",
                      "ab\r", "abcd\x1a" "efgh\r\n", "abcd\r\n\x1a" "efgh\r\n", "\x1a", "ab\ncd\x1a",
                      "a\x1a\r\nb", std::string(79, 'x') + "\r\n" + std::string(80, 'y') + "\n" +
                          std::string(81, 'z') + "\r\n" + std::string(82, 'w') + "\r" + "end",
                      std::string(300, 'L') + "\r\nnext\r\n", std::string(1 << 20, 'M') + "\nafter",
                      std::string("in\0side\r\n", 9) + "x", AcrossTheBuffer(0), AcrossTheBuffer(1),
                      AcrossTheBuffer(7)));

TEST(TextIn, AReopenedTextForgetsTheCtrlZOfTheLastOne) {
  TempDir dir;
  dir.Write("one", "first\x1a" "hidden\r\n");
  dir.Write("two", "second\r\n");
  platform::TextIn inner;
  unarmtxt::TextLines text{&inner, {}, 0};
  ASSERT_EQ(text.Open(dir / "one"), 0);
  EXPECT_EQ(text.ReadLine(80), "first");
  EXPECT_TRUE(text.AtEnd());
  text.Close();
  ASSERT_EQ(text.Open(dir / "two"), 0);
  EXPECT_FALSE(text.AtEnd());
  EXPECT_EQ(text.ReadLine(80), "second");
}

}  // namespace
