/*
 * Runs the BinHex decoder over stored fixtures and compares the outcome, the header and the
 * delivered bytes with what each fixture should give. A test first reads past the comment line,
 * since decoding starts from where the reader then stands; the decoder hands the header to a
 * callback, and the callback's answer decides which sink gets the data. Besides whole, cut and
 * altered texts, the tests cover a dropped file, a full sink and a failing read.
 */
#include "old_encodings/binhex.h"

#include <gtest/gtest.h>

#include <string>

#include "../fakes.h"
#include "byte_fakes.h"

namespace {

using unarmtxt::old::BinHexHeader;
using unarmtxt::old::BinHexOutcome;
using unarmtxt::old::BlockEnd;
using unarmtxt_test::Fixture;
using unarmtxt_test::MemoryBytes;
using unarmtxt_test::MemorySink;

// Finds the comment line as a caller would, then decodes the block.
BinHexOutcome DecodeFixture(MemoryBytes& in, MemorySink& sink) {
  std::string held;
  // The line is looked at before ended is tested again, so a comment line that is also the last
  // line still counts.
  for (bool ended = false; !ended;) {
    std::string_view line = unarmtxt::old::ReadBoundedLine(in, held, 256, ended);
    if (line.starts_with("(This file must be converted with BinHex")) {
      return unarmtxt::old::DecodeBinHex(in, [&](const BinHexHeader&) { return &sink; });
    }
  }
  ADD_FAILURE() << "no BinHex comment line";
  return {};
}

enum class Match { kWhole, kStart, kNearly };

size_t Differences(const std::string& a, const std::string& b) {
  size_t n = 0;
  // Counts only over the shorter length, so a caller must compare the sizes separately, as the
  // kNearly case does.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}

struct Case {
  const char* fixture;
  BlockEnd end;
  Match match;
  bool headerCrc;
  const char* name;
  const char* why;
};

TEST(BinHex, DecodesWhatConvertBinHexWrote) {
  const Case cases[] = {
      {"binhex_plain.hqx", BlockEnd::kComplete, Match::kWhole, true, "Mac File.txt",
       "data and resource forks, runs of 0 and of 0x90"},
      {"binhex_noresource.hqx", BlockEnd::kComplete, Match::kWhole, true, "x", "no resource"},
      {"binhex_truncated.hqx", BlockEnd::kEndedEarly, Match::kStart, true, "Mac File.txt",
       "the text ends inside the data fork"},
      {"binhex_badcrc.hqx", BlockEnd::kCheckFailed, Match::kNearly, true, "Mac File.txt",
       "a character changed in the data fork"},
  };
  for (const Case& c : cases) {
    // Reads of 1 and 3 bytes split lines and groups of characters across reads; the outcome must
    // be the same as with large reads.
    for (size_t chunk : {1, 3, 65536}) {
      SCOPED_TRACE(std::string(c.why) + ", reads of " + std::to_string(chunk));
      MemoryBytes in{Fixture(c.fixture), chunk};
      MemorySink sink;
      const BinHexOutcome outcome = DecodeFixture(in, sink);
      EXPECT_EQ(outcome.block.end, c.end);
      ASSERT_TRUE(outcome.header.has_value());
      EXPECT_EQ(outcome.header->name, c.name);
      EXPECT_EQ(outcome.header->crcMatches, c.headerCrc);
      const std::string expected = Fixture(std::string(c.fixture) + ".expected");
      // Fixture gives an empty string for a file it can't open, so a missing expected file is
      // caught here.
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(outcome.block.bytes, sink.bytes.size());
      switch (c.match) {
        case Match::kWhole: EXPECT_EQ(sink.bytes, expected); break;
        case Match::kStart:
          EXPECT_GT(sink.bytes.size(), 500u);
          EXPECT_LT(sink.bytes.size(), expected.size());
          EXPECT_EQ(sink.bytes, expected.substr(0, sink.bytes.size()));
          break;
        case Match::kNearly:
          EXPECT_EQ(sink.bytes.size(), expected.size());
          EXPECT_GE(Differences(sink.bytes, expected), 1u);
          // A BinHex character carries 6 bits and four of them make three bytes, so one changed
          // character touches one byte or two: the second character, for instance, spans bytes one
          // and two.
          EXPECT_LE(Differences(sink.bytes, expected), 2u);
          break;
      }
    }
  }
}

TEST(BinHex, TheHeaderComesBeforeTheData) {
  MemoryBytes in{Fixture("binhex_plain.hqx")};
  MemorySink sink;
  BinHexHeader seen;
  std::string held;
  bool ended = false;
  (void)unarmtxt::old::ReadBoundedLine(in, held, 256, ended);
  const BinHexOutcome outcome = unarmtxt::old::DecodeBinHex(in, [&](const BinHexHeader& header) {
    seen = header;
    EXPECT_TRUE(sink.bytes.empty());
    return &sink;
  });
  EXPECT_EQ(outcome.block.end, BlockEnd::kComplete);
  EXPECT_EQ(seen.name, "Mac File.txt");
  EXPECT_EQ(seen.type, "BINA");
  EXPECT_EQ(seen.creator, "KITS");
  EXPECT_EQ(seen.dataLength, 4021u);
  EXPECT_EQ(seen.resourceLength, 280u);
  // The block's last line is passed over: what follows is the caller's.
  std::string rest(in.data.substr(in.at));
  // in.at moves only through Consume, so rest is just what the decoder left unread.
  EXPECT_EQ(rest.find(':'), std::string::npos);
}

TEST(BinHex, AFileTheCallerDropsIsStillChecked) {
  MemoryBytes in{Fixture("binhex_badcrc.hqx")};
  std::string held;
  bool ended = false;
  (void)unarmtxt::old::ReadBoundedLine(in, held, 256, ended);
  // The cast gives the lambda the return type MemorySink*, which a bare nullptr would not. With no
  // sink, zero bytes are reported, yet the changed character must still fail the check.
  const BinHexOutcome outcome = unarmtxt::old::DecodeBinHex(
      in, [](const BinHexHeader&) { return static_cast<MemorySink*>(nullptr); });
  ASSERT_TRUE(outcome.header.has_value());
  EXPECT_EQ(outcome.header->name, "Mac File.txt");
  EXPECT_EQ(outcome.block.end, BlockEnd::kCheckFailed);
  EXPECT_EQ(outcome.block.bytes, 0u);
}

TEST(BinHex, AFailingSinkEndsWithItsCode) {
  MemoryBytes in{Fixture("binhex_plain.hqx")};
  MemorySink sink;
  sink.room = 700;
  const BinHexOutcome outcome = DecodeFixture(in, sink);
  EXPECT_EQ(outcome.block.end, BlockEnd::kWriteError);
  EXPECT_EQ(outcome.block.ioCode, 101);
  EXPECT_EQ(sink.bytes, Fixture("binhex_plain.hqx.expected").substr(0, 700));
}

TEST(BinHex, AFailedReadIsTold) {
  // Reads of 64 bytes with a failure at offset 3000: the read at 2944 is cut to 56 bytes, and the
  // next Peek returns nothing and sets code 161, which sets it apart from a plain end of data.
  MemoryBytes in{Fixture("binhex_plain.hqx"), 64, 3000};
  MemorySink sink;
  const BinHexOutcome outcome = DecodeFixture(in, sink);
  EXPECT_EQ(outcome.block.end, BlockEnd::kReadError);
  EXPECT_EQ(outcome.block.ioCode, 161);
  // Compares only as many bytes as arrived, so no set amount has to be delivered before the
  // failure.
  EXPECT_EQ(sink.bytes, Fixture("binhex_plain.hqx.expected").substr(0, sink.bytes.size()));
}

}  // namespace
