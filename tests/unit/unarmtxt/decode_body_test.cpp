#include "decode_body.h"

#include <gtest/gtest.h>

#include <random>

#include "fakes.h"

namespace {

using unarmtxt::kFailure;
using unarmtxt::kSuccess;
using unarmtxt_test::Hex;
using unarmtxt_test::MemorySink;
using unarmtxt_test::TableLines;

const std::string kLine72 = "TWFu" "TWFu" "TWFu" "TWFu" "TWFu" "TWFu" "TWFu" "TWFu" "TWFu"
                            "TWFu" "TWFu" "TWFu" "TWFu" "TWFu" "TWFu" "TWFu" "TWFu" "TWFu";
const std::string kMan18 = [] {
  std::string s;
  for (int i = 0; i < 18; ++i) s += "Man";
  return s;
}();
const std::string kTooLong = "Line length too long in encoded data. Can't exceed 76 characters.";
const std::string kLineLength = "Line-length error in encoded data.";
const std::string kBad = "Bad character.";

struct BodyCase {
  const char* why;
  std::vector<std::string> lines;
  std::string bytes;  // hex
  std::vector<std::string> messages;
  uint8_t result;
  size_t linesRead;  // where the read position stands afterwards
};

class DecodeBodyTable : public ::testing::TestWithParam<BodyCase> {};

TEST_P(DecodeBodyTable, BytesMessagesResultAndPosition) {
  const BodyCase& c = GetParam();
  TableLines text{c.lines};
  MemorySink out;
  std::vector<std::string> said;
  EXPECT_EQ(unarmtxt::DecodeBody(text, out, unarmtxt::MessageSink{&said}), c.result);
  EXPECT_EQ(Hex(out.bytes), c.bytes);
  EXPECT_EQ(said, c.messages);
  EXPECT_EQ(text.next, c.linesRead);
}

const std::vector<BodyCase> kBodyCases = {
    {"72 characters give 54 bytes; the empty line ends the data", {kLine72, "", "TWFu"},
     Hex(kMan18), {}, kSuccess, 2},
    {"76 characters give 57 bytes", {kLine72 + "TWFu", ""}, Hex(kMan18 + "Man"), {}, kSuccess, 2},
    {"77 characters are too long", {kLine72 + "TWFuT", "TWFu"}, "", {kTooLong}, kFailure, 1},
    {"80 after blanks are cut and trimmed to 72",
     {"        " + kLine72 + "XXXX", ""}, Hex(kMan18), {}, kSuccess, 2},
    {"blanks in front, then more than 76 within the 80", {"  " + kLine72 + "TWFuTW", ""}, "",
     {kTooLong}, kFailure, 1},
    {"an empty first line ends at once", {"", "TWFu"}, "", {}, kSuccess, 1},
    {"a first line of \"-\" ends at once", {"--=====", "TWFu"}, "", {}, kSuccess, 1},
    {"a first line of 1 to 3 characters ends at once", {"TWF", "TWFu"}, "", {}, kSuccess, 1},
    {"a \"-\" line longer than 76 is too long first", {"-" + kLine72 + "TWFu"}, "", {kTooLong},
     kFailure, 1},
    {"a length not a multiple of 4", {"TWFuT", ""}, "", {kLineLength}, kFailure, 1},
    {"longer lines than the first go on", {"TWFu", "TWFuTWFu", "TWFu", ""}, Hex("ManManManMan"),
     {}, kSuccess, 4},
    {"a shorter line is the last; the next is dropped unexamined",
     {"TWFuTWFu", "TWFu", "!!!!" + kLine72 + kLine72, "TWFu"}, Hex("ManManMan"), {}, kSuccess, 3},
    {"a short line of 1 to 3 characters is not decoded", {"TWFuTWFu", "TW", "TWFu"},
     Hex("ManMan"), {}, kSuccess, 2},
    {"a pad ends the data at full length; the next line is dropped",
     {"TWFuTWE=", "TWFuTWFu", "TWFu"}, Hex("ManMa"), {}, kSuccess, 2},
    {"the last line of the text ends the data", {"TWFu", "TWFu"}, Hex("ManMan"), {}, kSuccess, 2},
    {"== gives one byte", {"TQ=="}, Hex("M"), {}, kSuccess, 1},
    {"= in fourth place gives two", {"TWE="}, Hex("Ma"), {}, kSuccess, 1},
    {"= in third place with data after it gives two", {"TW=u"}, "4d60", {}, kSuccess, 1},
    {"groups after a padded one still decode", {"TQ==TWFu", "TWFu"}, Hex("MMan"), {}, kSuccess, 2},
    {"= in first place adds nothing", {"=WFu", ""}, "01616e", {}, kSuccess, 2},
    {"= in second place sets the 4 of the first byte", {"A=Fu", ""}, "04016e", {}, kSuccess, 2},
    {"a bad character counts 0 and decoding goes on", {"TW*u", "TWFu"}, "4d602e4d616e",
     {kBad}, kSuccess, 2},
    {"each bad character is reported, in order", {"*W*u" + kLine72.substr(4), ""},
     Hex(std::string("\x01\x60\x2e", 3) + kMan18.substr(3)), {kBad, kBad}, kSuccess, 2},
    {"a blank inside is bad; blanks at the ends are trimmed", {"  TW u  ", ""}, "4d602e",
     {kBad}, kSuccess, 2},
    {"a tab is not trimmed", {"\tTWFu", ""}, "", {kLineLength}, kFailure, 1},
    {"case counts: a is 26, A is 0", {"aaaaAAAA", ""}, "69a69a000000", {}, kSuccess, 2},
};

INSTANTIATE_TEST_SUITE_P(Lines, DecodeBodyTable, ::testing::ValuesIn(kBodyCases));

struct FailureCase {
  const char* why;
  MemorySink sink;
  size_t failAt;
  std::vector<std::string> lines;
  std::string bytes;  // what stays written
  std::vector<std::string> messages;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.why; }

class DecodeBodyFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DecodeBodyFailures, ReportedKeptAndFailed) {
  FailureCase c = GetParam();
  TableLines text{c.lines, c.failAt};
  std::vector<std::string> said;
  EXPECT_EQ(unarmtxt::DecodeBody(text, c.sink, unarmtxt::MessageSink{&said}), kFailure);
  EXPECT_EQ(c.sink.bytes, c.bytes);
  EXPECT_EQ(said, c.messages);
}

MemorySink Taking(size_t room, int code = 101) {
  MemorySink s;
  s.room = room;
  s.failCode = code;
  return s;
}

MemorySink FailingAtFlush(int code) {
  MemorySink s;
  s.failAtFlush = true;
  s.failCode = code;
  return s;
}

const std::vector<FailureCase> kFailureCases = {
    {"a full disk; the bad characters of that line come first", Taking(4),
     SIZE_MAX, {"TWFu", "T*Fu", ""}, "Man" "\x4c", {kBad, "Disk is full."}},
    {"another write error gives its code", Taking(3, 5), SIZE_MAX, {"TWFu", "TWFu", ""}, "Man",
     {"Disk error: 5"}},
    {"the last flush is checked", FailingAtFlush(101), SIZE_MAX, {"TWFu", ""}, "Man",
     {"Disk is full."}},
    {"a failed read is no end of the data", MemorySink{}, 1, {"TWFu", "TWFu", ""}, "Man",
     {"Disk read error: 161"}},
    {"a failed first read", MemorySink{}, 0, {"TWFu"}, "", {"Disk read error: 161"}},
};

INSTANTIATE_TEST_SUITE_P(Faults, DecodeBodyFailures, ::testing::ValuesIn(kFailureCases));

TEST(CharValue, EveryByteIsItsPlaceInTheAlphabetOrBad) {
  for (int c = 0; c < 256; ++c) {
    std::vector<std::string> said;
    size_t place = unarmtxt::kDecoderAlphabet.find(static_cast<char>(c));
    uint8_t v = unarmtxt::CharValue(static_cast<unsigned char>(c), unarmtxt::MessageSink{&said});
    if (place == std::string_view::npos) {
      EXPECT_EQ(v, 0) << c;
      EXPECT_EQ(said, std::vector<std::string>{kBad}) << c;
    } else {
      EXPECT_EQ(v, place) << c;
      EXPECT_TRUE(said.empty()) << c;
    }
  }
}

TEST(TrimBlanks, OnlyBlanksAtTheEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  ab  ", "ab"}, {"a b", "a b"}, {"   ", ""}, {"", ""}, {"\tab\t", "\tab\t"}, {" \tx ", "\tx"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(unarmtxt::TrimBlanks(in), want) << in;
}

// The rules written out plainly, one group at a time, to hold the fast
// paths to.
size_t ReferenceDecode(std::string_view line, std::string& out, int& bad, bool& padded) {
  auto value = [&](char c) -> uint32_t {
    size_t p = unarmtxt::kDecoderAlphabet.find(c);
    if (p == std::string_view::npos) {
      ++bad;
      return 0;
    }
    return static_cast<uint32_t>(p);
  };
  size_t before = out.size();
  for (size_t i = 0; i + 4 <= line.size(); i += 4) {
    uint32_t s[4] = {value(line[i]), value(line[i + 1]), value(line[i + 2]), value(line[i + 3])};
    int pad = 0;
    if (s[2] == 64) s[2] = 0, pad = 1;
    if (s[3] == 64) s[3] = 0, ++pad;
    uint32_t acc = (s[0] << 18) | (s[1] << 12) | (s[2] << 6) | s[3];
    char bytes[3] = {static_cast<char>(acc >> 16), static_cast<char>(acc >> 8), static_cast<char>(acc)};
    out.append(bytes, static_cast<size_t>(3 - pad));
    if (pad != 0) padded = true;
  }
  return out.size() - before;
}

TEST(DecodeLine, FastPathsGiveWhatTheRulesGive) {
  std::mt19937 rng(20240611);
  const std::string alphabet(unarmtxt::kDecoderAlphabet.substr(0, 64));
  const std::string odd = "= -*\t\r\x1a\x80\xff";
  for (int round = 0; round < 20000; ++round) {
    size_t groups = 1 + rng() % 19;
    std::string line;
    int oddEvery = round % 3 == 0 ? 0 : static_cast<int>(8 + rng() % 200);
    for (size_t i = 0; i < groups * 4; ++i) {
      bool oddOne = oddEvery != 0 && static_cast<int>(rng() % static_cast<unsigned>(oddEvery)) == 0;
      line.push_back(oddOne ? odd[rng() % odd.size()] : alphabet[rng() % 64]);
    }
    std::string want;
    int wantBad = 0;
    bool wantPadded = false;
    ReferenceDecode(line, want, wantBad, wantPadded);
    std::vector<char> out(unarmtxt::kLineOutputRoom, '\0');
    std::vector<std::string> said;
    bool padded = false;
    size_t n = unarmtxt::DecodeLine(line, out.data(), unarmtxt::MessageSink{&said}, padded);
    ASSERT_EQ(Hex(std::string_view(out.data(), n)), Hex(want)) << line;
    ASSERT_EQ(said.size(), static_cast<size_t>(wantBad)) << line;
    ASSERT_EQ(padded, wantPadded) << line;
  }
}

}  // namespace
