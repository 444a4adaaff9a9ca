/*
 * Checks uuencode and xxencode decoding at three levels: the begin line, a single line of data,
 * and a whole block from a source to a sink. DecodeFixture links the first and the last by reading
 * lines until one parses as a begin line and then giving the same source to DecodeUuBlock, which
 * goes on from there. The line tests fix how a count is weighed against the characters present.
 * The block tests add the guess of the alphabet, small reads, cut text, and failures of the source
 * and the sink, where the bytes decoded so far must be kept.
 */
#include "old_encodings/uuencode.h"

#include <gtest/gtest.h>

#include <string>

#include "../fakes.h"
#include "byte_fakes.h"

namespace {

using unarmtxt::old::BlockEnd;
using unarmtxt::old::UuAlphabet;
using unarmtxt::old::UuLineKind;
using unarmtxt_test::Fixture;
using unarmtxt_test::MemoryBytes;
using unarmtxt_test::MemorySink;

struct BeginCase {
  const char* line;
  bool found;
  // Compared as a number read in octal: "644" and "0600" must give 0644 and 0600, not the decimal
  // values.
  unsigned mode;
  const char* name;
  bool base64;
  const char* why;
};

TEST(UuBegin, ReadsTheModeAndTheNameAsItStands) {
  const BeginCase cases[] = {
      {"begin 644 Report 2027.bin", true, 0644, "Report 2027.bin", false, "blanks in the name"},
      {"begin 0600 ../x", true, 0600, "../x", false, "four digits; the caller cleans the name"},
      {"begin 644 name.txt  ", true, 0644, "name.txt", false, "trailing blanks are no name"},
      {"begin-base64 644 b.bin", true, 0644, "b.bin", true, "uuencode -m"},
      {"begin 64 x", false, 0, "", false, "too few digits"},
      {"begin 648 x", false, 0, "", false, "8 is no octal digit"},
      {"begin 644 ", false, 0, "", false, "no name"},
      {"beginning of the text", false, 0, "", false, "prose"},
      {"Begin 644 x", false, 0, "", false, "the keyword is lower case"},
  };
  for (const BeginCase& c : cases) {
    SCOPED_TRACE(c.why);
    auto begin = unarmtxt::old::ParseUuBegin(c.line);
    ASSERT_EQ(begin.has_value(), c.found);
    // A line that was rightly refused has no fields, and the optional must not be dereferenced.
    if (!c.found) continue;
    EXPECT_EQ(begin->mode, c.mode);
    EXPECT_EQ(begin->name, c.name);
    EXPECT_EQ(begin->base64, c.base64);
  }
}

struct LineCase {
  const char* line;
  UuAlphabet alphabet;
  UuLineKind kind;
  // Compared for kData alone; the text in the other cases may be empty even where the line held
  // some bytes.
  const char* bytes;
  const char* why;
};

// In "#86)C" the "#" is 35 - 32 = 3 bytes, which need four characters; their values 24, 22, 9 and
// 35 join into 24 bits that spell "abc". One character more is taken for a check character and
// blanks are ignored, but three more are a mismatch. Too few characters may be spaces that a
// mailer stripped, as in "!80", though not when a blank still ends the line, and not in xxencode,
// whose alphabet has no space.
TEST(UuLine, ChecksTheCountAgainstTheCharacters) {
  const LineCase cases[] = {
      {"#86)C", UuAlphabet::kUuencode, UuLineKind::kData, "abc", "a plain line"},
      {"#86)C!", UuAlphabet::kUuencode, UuLineKind::kData, "abc", "a check character after"},
      {"#86)C   ", UuAlphabet::kUuencode, UuLineKind::kData, "abc", "trailing blanks after"},
      {"#86)C!!!", UuAlphabet::kUuencode, UuLineKind::kMismatchedData, "abc", "three too many"},
      {"!80``", UuAlphabet::kUuencode, UuLineKind::kData, "a", "backquotes for zero"},
      {"!80", UuAlphabet::kUuencode, UuLineKind::kData, "a", "its trailing spaces lost"},
      {"-- ", UuAlphabet::kUuencode, UuLineKind::kOther, "", "short, its blank kept"},
      {"`", UuAlphabet::kUuencode, UuLineKind::kData, "", "the last line, no bytes"},
      {"end", UuAlphabet::kUuencode, UuLineKind::kEnd, "", "the block's end"},
      {"end ", UuAlphabet::kXxencode, UuLineKind::kEnd, "", "end before xx's letters"},
      {"hello", UuAlphabet::kUuencode, UuLineKind::kOther, "", "no uuencode count"},
      {"#86)c", UuAlphabet::kUuencode, UuLineKind::kOther, "", "lower case is no uuencode"},
      {"1Mq", UuAlphabet::kXxencode, UuLineKind::kMismatchedData, "", "xx loses no blanks"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Large enough for the highest count a line can state, so DecodeUuLine needs no size argument.
    char out[unarmtxt::old::kUuMostBytesPerLine];
    const unarmtxt::old::UuLine line = unarmtxt::old::DecodeUuLine(c.line, c.alphabet, out);
    EXPECT_EQ(line.kind, c.kind);
    if (line.kind == UuLineKind::kData) {
      EXPECT_EQ(std::string(out, line.bytes), c.bytes);
    }
  }
}

struct BlockCase {
  const char* fixture;
  UuAlphabet alphabet;
  BlockEnd end;
  const char* why;
};

// Reads up to the begin line as a caller would, then decodes the block.
unarmtxt::old::BlockOutcome DecodeFixture(MemoryBytes& in, MemorySink& sink, UuAlphabet alphabet,
                                          std::string& name) {
  std::string held;
  for (bool ended = false; !ended;) {
    auto begin = unarmtxt::old::ParseUuBegin(unarmtxt::old::ReadBoundedLine(in, held, 256, ended));
    if (begin) {
      // The name is copied out to the caller because `held`, which the line was read with, ends
      // with this function.
      name = std::string(begin->name);
      return unarmtxt::old::DecodeUuBlock(in, sink, alphabet);
    }
  }
  // ADD_FAILURE records the fault without leaving the function, so a default outcome is returned
  // for the caller's own checks.
  ADD_FAILURE() << "no begin line";
  return {};
}

TEST(UuLine, ALineTheTextCutGivesOnlyTheBytesItHolds) {
  char out[unarmtxt::old::kUuMostBytesPerLine];
  // Two of "abc"'s four characters: its first byte alone, not zeros for the rest.
  const unarmtxt::old::UuLine cut =
      unarmtxt::old::DecodeUuLine("#86", UuAlphabet::kUuencode, out, true);
  // Two characters hold 12 bits, 24 and 22, which make one whole byte, 97 or "a"; the four bits
  // left over are dropped. The kind is still a mismatch, since the count promised three bytes.
  EXPECT_EQ(cut.kind, UuLineKind::kMismatchedData);
  EXPECT_EQ(std::string(out, cut.bytes), "a");
  const std::string text = Fixture("uu_sharutils.uue");
  const std::string expected = Fixture("uu_sharutils.uue.expected");
  // A full line is 62 characters: "M", 60 of data and the line end. The find gives the line end
  // before the first "M", so + 1 is where the data starts, 3 * 62 passes three lines, and 30 keeps
  // the fourth's "M" and 29 characters. Those hold 174 bits, or 21 whole bytes.
  MemoryBytes in{text.substr(0, text.find("\nM", text.find("begin")) + 1 + 3 * 62 + 30)};
  MemorySink sink;
  std::string name;
  EXPECT_EQ(DecodeFixture(in, sink, UuAlphabet::kFromFirstLine, name).end, BlockEnd::kEndedEarly);
  // Three whole lines and the 21 bytes the fourth's first 29 characters hold.
  EXPECT_EQ(sink.bytes, expected.substr(0, 3 * 45 + 21));
}

TEST(UuBlock, DecodesWhatOtherEncodersWrote) {
  const BlockCase cases[] = {
      {"uu_sharutils.uue", UuAlphabet::kFromFirstLine, BlockEnd::kComplete, "sharutils"},
      {"uu_sharutils.uue", UuAlphabet::kUuencode, BlockEnd::kComplete, "told the alphabet"},
      {"uu_stripped.uue", UuAlphabet::kFromFirstLine, BlockEnd::kComplete, "spaces stripped"},
      {"uu_checkchar.uue", UuAlphabet::kFromFirstLine, BlockEnd::kComplete, "check characters"},
      {"xx_plain.xxe", UuAlphabet::kFromFirstLine, BlockEnd::kComplete, "xxencode, guessed"},
      {"xx_plain.xxe", UuAlphabet::kXxencode, BlockEnd::kComplete, "xxencode, told"},
      {"uu_truncated.uue", UuAlphabet::kFromFirstLine, BlockEnd::kEndedEarly, "no end line"},
      {"uu_badcount.uue", UuAlphabet::kFromFirstLine, BlockEnd::kCheckFailed, "a wrong count"},
  };
  for (const BlockCase& c : cases) {
    // Reads of 1 and 7 bytes break lines at many places, while 65536 lets long runs through at
    // once; the output must be the same.
    for (size_t chunk : {1, 7, 65536}) {
      SCOPED_TRACE(std::string(c.why) + ", reads of " + std::to_string(chunk));
      MemoryBytes in{Fixture(c.fixture), chunk};
      MemorySink sink;
      std::string name;
      const unarmtxt::old::BlockOutcome outcome = DecodeFixture(in, sink, c.alphabet, name);
      EXPECT_EQ(outcome.end, c.end);
      const std::string expected = Fixture(std::string(c.fixture) + ".expected");
      // An empty expectation would let a decoder that wrote nothing pass the comparison below.
      ASSERT_FALSE(expected.empty());
      // Holds for the truncated and miscounted blocks too: their .expected files state which bytes
      // must still come out.
      EXPECT_EQ(sink.bytes, expected);
      EXPECT_EQ(outcome.bytes, expected.size());
    }
  }
}

TEST(UuBlock, TellsTheNameAsWritten) {
  MemoryBytes in{Fixture("uu_sharutils.uue")};
  MemorySink sink;
  std::string name;
  (void)DecodeFixture(in, sink, UuAlphabet::kFromFirstLine, name);
  EXPECT_EQ(name, "Report 2027.bin");
}

TEST(UuBlock, AFailedReadKeepsWhatDecodedAndSaysSo) {
  const std::string text = Fixture("uu_sharutils.uue");
  const std::string expected = Fixture("uu_sharutils.uue.expected");
  // The read fails before the tenth line of data has its end: a line cut by
  // a failed read is not decoded.
  const size_t failAt = text.find("\nM", text.find("begin")) + 10 * 62;
  MemoryBytes in{text, 100, failAt};
  MemorySink sink;
  std::string name;
  const unarmtxt::old::BlockOutcome outcome =
      DecodeFixture(in, sink, UuAlphabet::kFromFirstLine, name);
  EXPECT_EQ(outcome.end, BlockEnd::kReadError);
  EXPECT_EQ(outcome.ioCode, 161);
  EXPECT_EQ(sink.bytes, expected.substr(0, 9 * 45));
}

TEST(UuBlock, AFailingSinkEndsTheBlockWithItsCode) {
  const std::string expected = Fixture("uu_sharutils.uue.expected");
  MemoryBytes in{Fixture("uu_sharutils.uue")};
  MemorySink sink;
  // Not a whole number of lines: 22 lines make 990 bytes, so the sink fills up ten bytes into the
  // 23rd, and what fitted must be kept.
  sink.room = 1000;
  std::string name;
  const unarmtxt::old::BlockOutcome outcome =
      DecodeFixture(in, sink, UuAlphabet::kFromFirstLine, name);
  EXPECT_EQ(outcome.end, BlockEnd::kWriteError);
  EXPECT_EQ(outcome.ioCode, 101);
  EXPECT_EQ(sink.bytes, expected.substr(0, 1000));
}

}  // namespace
