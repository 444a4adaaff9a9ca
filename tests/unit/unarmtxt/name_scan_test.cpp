// The header scan's look ahead, each kernel against the lines themselves:
// it passes over exactly the whole lines before the first that holds a name
// string or a Ctrl-Z, and the scan's own rule finds nothing in any of them.
#include "kernels/name_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "coderkit/base64_alphabet.h"
#include "coderkit/lowercase.h"
#include "header_scan.h"

namespace {

using unarmtxt::kernels::NameScanKernel;

// The whole lines of text, each with its line end, by the text-file rules;
// a last line with no end, or ending in a CR at the very end, is not whole.
std::vector<std::string_view> WholeLines(std::string_view text) {
  // Each piece is a view into text that keeps its line end: "a\r\nb\n\r" gives "a\r\n" and "b\n",
  // and the closing CR is left out.
  std::vector<std::string_view> lines;
  size_t at = 0;
  for (;;) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) break;
    size_t next = end + 1;
    if (text[end] == '\r') {
      // A CR on the last byte may be half of a CR LF, so its line can't be counted yet; stopping
      // here also keeps the next test from reading past the view.
      if (next == text.size()) break;
      if (text[next] == '\n') ++next;
    }
    lines.push_back(text.substr(at, next - at));
    at = next;
  }
  return lines;
}

// Lowering the case first lets NAME= and nAmE= match. At most one blank may stand before the
// equals sign, and a name split by a line end doesn't match, since each line is looked at alone.
bool HoldsNameOrEnd(std::string_view line) {
  std::string lower = coderkit::LowerCaseText(line);
  return lower.find("name=") != std::string::npos || lower.find("name =") != std::string::npos ||
         line.find('\x1a') != std::string_view::npos;
}

// The sizes include the line ends, so the sum is the offset just past the last line passed over,
// or 0 when the first line already holds a name.
size_t Expected(std::string_view text) {
  size_t passed = 0;
  for (std::string_view line : WholeLines(text)) {
    if (HoldsNameOrEnd(line)) break;
    passed += line.size();
  }
  return passed;
}

std::string RandomText(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {
      "name=",     "NAME =",  "nAmE=\"x\"",
      "filename=", "name  =", "nam=",
      "ame=",      "name",    "=",
      " =",        "\r\n",    "\n",
      "\r",        "\x1a",    "Content-Type: text/plain",
      "n",         "e=",      "\xce\xe1\xed\xe5=",
      "\0"};
  const std::string data(coderkit::kBase64Alphabet);
  std::string text;
  // Drawn once per text: 1 makes every step a piece, 400 about one step in 400, so texts range
  // from dense with names and odd line ends to long plain stretches.
  const size_t pieceEvery = 1 + rng() % 400;
  for (size_t n = rng() % 3000; n > 0; --n) {
    if (rng() % pieceEvery == 0) {
      const std::string& p = pieces[rng() % pieces.size()];
      // The "\0" piece is built from a C string and so is empty; a real NUL byte goes in here
      // instead.
      text += p.empty() ? std::string(1, '\0') : p;
    } else {
      text += data[rng() % data.size()];
      if (rng() % 74 == 0) text += "\r\n";
    }
  }
  return text;
}

class EachNameScanKernel : public ::testing::TestWithParam<std::string> {
 protected:
  // A skip in SetUp keeps the test body from running, so the bodies can dereference kernel without
  // a null check.
  void SetUp() override {
    for (const NameScanKernel* k : unarmtxt::kernels::NameScanKernels()) {
      if (k->name == GetParam()) kernel = k;
    }
    if (kernel == nullptr)
      GTEST_SKIP() << GetParam() << " is not built in or this processor lacks it";
  }
  const NameScanKernel* kernel = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Kernels, EachNameScanKernel, ::testing::Values("scalar", "avx2"),
                         [](const auto& info) { return info.param; });

TEST_P(EachNameScanKernel, PassesOverExactlyTheLinesWithoutNameOrEnd) {
  std::mt19937 rng(31337);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = RandomText(rng);
    // Every start, so the blocks fall everywhere against the text.
    for (size_t from : {size_t{0}, size_t{1 + rng() % 70}}) {
      // substr throws for a start past the end, which a short text can cause; a start equal to the
      // size gives an empty view and is still tested.
      if (from > text.size()) continue;
      std::string_view view = std::string_view(text).substr(from);
      const size_t passed = unarmtxt::kernels::LinesWithoutName(view, *kernel);
      ASSERT_EQ(passed, Expected(view)) << "round " << round << " from " << from;
      for (std::string_view line : WholeLines(view.substr(0, passed))) {
        std::string lower = coderkit::LowerCaseText(line.substr(0, unarmtxt::kHeaderLineCapacity));
        ASSERT_EQ(unarmtxt::FindNameStart(lower), std::string_view::npos) << line;
      }
    }
  }
}

TEST_P(EachNameScanKernel, StopsAtTheLineOfTheFirstNameOrCtrlZ) {
  const std::string clean = std::string(70, 'Q') + "\r\n";
  struct Case {
    std::string text;
    size_t passed;
  };
  std::string many;
  for (int i = 0; i < 100; ++i) many += clean;
  // The last case splits name= with a CR: after clean come lines of 1, 2 and 6 bytes, none holding
  // a name, so all are passed over.
  const std::vector<Case> cases = {
      {"", 0},
      {"name=x\r\n", 0},
      {clean + "Content-Disposition: attachment; fileNAME=\"a.zip\"\r\n" + clean, clean.size()},
      {many + "x NAME = y\r\n" + clean, many.size()},
      {many + "na\x1a", many.size()},
      {many + "name==\n", many.size()},
      {many + "name  =\n" + clean, many.size() + 8 + clean.size()},  // two blanks: no name string
      {many + "nam e=\r", many.size()},  // its CR may have its LF still to come
      {many + "no line end", many.size()},
      {clean + "\r" + "n\rame=\r\n", clean.size() + 1 + 2 + 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unarmtxt::kernels::LinesWithoutName(c.text, *kernel), c.passed)
        << c.text.substr(0, 100);
  }
}

}  // namespace

namespace {

TEST(BeforeEmptyLine, StopsAtTheFirstLineEndRightAfterAnother) {
  const std::string crlf(200, 'x');
  struct Case {
    std::string lines;
    size_t before;
    const char* why;
  };
  // The count takes in the end of the line before the empty one but not the empty line's own, so
  // "ab\n\ncd\n" gives 3. With no empty line it is the whole length, as 8 for "ab\r\ncd\r\n".
  const std::vector<Case> cases = {
      {"", 0, "nothing"},
      {"\n", 0, "an empty first line"},
      {"\r\n", 0, "an empty first line, CR LF"},
      {"ab\r\ncd\r\n", 8, "CR LF is one line end"},
      {"ab\ncd\n", 6, "LF lines"},
      {"ab\rcd\r", 6, "CR lines"},
      {"ab\n\ncd\n", 3, "LF LF"},
      {"ab\r\n\r\ncd\r\n", 4, "CR LF CR LF"},
      {"ab\n\rcd\n", 3, "LF, then a line ended by a lone CR"},
      {"ab\r\rcd\r", 3, "CR CR"},
      {crlf + "\r\n" + crlf + "\r\n\r\n", 2 * crlf.size() + 4, "past whole blocks"},
      {crlf + "\n" + crlf + "\n", 2 * crlf.size() + 2, "none in long lines"},
      {std::string(63, 'y') + "\n\n", 64, "across the first block's end"},
      {std::string(64, 'y') + "\r\n\r\n", 66, "at the second block's start"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unarmtxt::kernels::BeforeEmptyLine(c.lines), c.before) << c.why;
  }
}

}  // namespace
