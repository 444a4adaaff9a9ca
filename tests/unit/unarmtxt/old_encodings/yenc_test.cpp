/*
 * Checks the CRC helpers, the =ybegin parser, the decoding of one yEnc part, and the check of a
 * whole file from several parts. DecodeFixture follows a caller's path: it reads lines up to
 * =ybegin, then hands the parsed fields and the same source to DecodeYencPart, which uses them to
 * judge the sizes and the part's place. The YencPart that comes back is then compared, or added to
 * a YencSet. Data that was decoded is expected in the sink even when a check fails or the input
 * stops short.
 */
#include "old_encodings/yenc.h"

#include <gtest/gtest.h>

#include <string>

#include "../fakes.h"
#include "byte_fakes.h"
#include "old_encodings/crc.h"

namespace {

using unarmtxt::old::BlockEnd;
using unarmtxt::old::YencBegin;
using unarmtxt::old::YencPart;
using unarmtxt::old::YencSet;
using unarmtxt_test::Fixture;
using unarmtxt_test::MemoryBytes;
using unarmtxt_test::MemorySink;

TEST(Crc, KnownValuesAndJoinsInAnyPlace) {
  const std::string check = "123456789";
  // "123456789" is the customary input for comparing CRC variants, and these two results identify
  // CRC-32 and CRC-16/XMODEM. The first argument is the starting value.
  EXPECT_EQ(unarmtxt::old::Crc32(0, check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(unarmtxt::old::Crc16Xmodem(0, check.data(), check.size()), 0x31C3u);
  const std::string data = Fixture("yenc_single.yenc.expected");
  const uint32_t whole = unarmtxt::old::Crc32(0, data.data(), data.size());
  // A split anywhere, the empty halves included, joins back to the whole.
  for (size_t split :
       {size_t{0}, size_t{1}, size_t{7}, size_t{1900}, data.size() - 1, data.size()}) {
    SCOPED_TRACE(split);
    const uint32_t a = unarmtxt::old::Crc32(0, data.data(), split);
    const uint32_t b = unarmtxt::old::Crc32(0, data.data() + split, data.size() - split);
    // The last argument is the length of the second piece, not the first: the first CRC has to be
    // carried forward over that many bytes. At a split of data.size() the second piece is empty
    // and the first CRC must come back unchanged.
    EXPECT_EQ(unarmtxt::old::Crc32Combine(a, b, data.size() - split), whole);
  }
}

struct BeginCase {
  const char* line;
  bool found;
  // Both are 0 when the line has no such field, which is how a file posted in one part reads.
  unsigned part, total;
  uint64_t size;
  const char* name;
  const char* why;
};

// The name is the last field and runs to the end of the line. In "size=9 name=a size=3.bin" the
// size must therefore stay 9, and the second "size=" belongs to the name. Blanks at the end are
// dropped, and a missing or empty name makes it no begin line.
TEST(YencBegin, TheNameIsTheRestOfTheLine) {
  const BeginCase cases[] = {
      {"=ybegin line=128 size=42 name=My Picture (1).jpg", true, 0, 0, 42, "My Picture (1).jpg",
       "blanks in the name"},
      {"=ybegin part=2 total=5 line=128 size=9 name=a size=3.bin", true, 2, 5, 9, "a size=3.bin",
       "a field's look-alike in the name"},
      {"=ybegin line=128 size=1 name=x.bin  ", true, 0, 0, 1, "x.bin", "trailing blanks"},
      {"=ybegin line=128 size=1", false, 0, 0, 0, "", "no name"},
      {"=ybegin line=128 size=1 name=", false, 0, 0, 0, "", "an empty name"},
      {"=yend size=1", false, 0, 0, 0, "", "not a begin line"},
  };
  for (const BeginCase& c : cases) {
    SCOPED_TRACE(c.why);
    auto begin = unarmtxt::old::ParseYencBegin(c.line);
    ASSERT_EQ(begin.has_value(), c.found);
    // Nothing was parsed, so there are no fields to compare or dereference.
    if (!c.found) continue;
    EXPECT_EQ(begin->part, c.part);
    EXPECT_EQ(begin->total, c.total);
    EXPECT_EQ(begin->size, c.size);
    EXPECT_EQ(begin->name, c.name);
  }
}

YencPart DecodeFixture(MemoryBytes& in, MemorySink& sink, std::string& name) {
  std::string held;
  for (bool ended = false; !ended;) {
    auto begin =
        unarmtxt::old::ParseYencBegin(unarmtxt::old::ReadBoundedLine(in, held, 1024, ended));
    if (begin) {
      // Copied for the caller, since the buffer behind the parsed line lives only as long as this
      // call.
      name = std::string(begin->name);
      return unarmtxt::old::DecodeYencPart(in, sink, *begin);
    }
  }
  ADD_FAILURE() << "no =ybegin line";
  return {};
}

struct PartCase {
  const char* fixture;
  BlockEnd end;
  // The part's place in the whole file, counted from 1: a second part at 1901 follows a first part
  // of 1900 bytes. A file in one part begins at 1.
  uint64_t begin;
  const char* name;
  const char* why;
};

TEST(YencPart, DecodesWhatOtherEncodersWrote) {
  const PartCase cases[] = {
      {"yenc_single.yenc", BlockEnd::kComplete, 1, "My Picture (1).jpg", "sabyenc, one part"},
      {"yenc_longline.yenc", BlockEnd::kComplete, 1, "long.bin", "one line of 4 KB"},
      {"yenc_part1.yenc", BlockEnd::kComplete, 1, "set.bin", "a set's first part"},
      {"yenc_part2.yenc", BlockEnd::kComplete, 1901, "set.bin", "its second"},
      {"yenc_badcrc.yenc", BlockEnd::kCheckFailed, 1, "damaged.bin", "a changed character"},
      {"yenc_truncated.yenc", BlockEnd::kEndedEarly, 1, "cut.bin", "no =yend"},
  };
  for (const PartCase& c : cases) {
    // Reads of 1 and 5 bytes can part an escape from its character or a line end from its line,
    // and must change nothing.
    for (size_t chunk : {1, 5, 65536}) {
      SCOPED_TRACE(std::string(c.why) + ", reads of " + std::to_string(chunk));
      MemoryBytes in{Fixture(c.fixture), chunk};
      MemorySink sink;
      std::string name;
      const YencPart part = DecodeFixture(in, sink, name);
      EXPECT_EQ(part.block.end, c.end);
      EXPECT_EQ(part.begin, c.begin);
      EXPECT_EQ(name, c.name);
      const std::string expected = Fixture(std::string(c.fixture) + ".expected");
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(sink.bytes, expected);
      EXPECT_EQ(part.block.bytes, expected.size());
      // The reported CRC is that of the bytes decoded, not the one the post claims, so it must
      // match the output in the damaged and truncated cases as well.
      EXPECT_EQ(part.crc, unarmtxt::old::Crc32(0, expected.data(), expected.size()));
    }
  }
}

// Bytes 8b 8c 8d less 42 are 97, 98 and 99, "abc". An escaped character has 64 more taken off: cb
// is 203, and 203 - 64 - 42 = 97. The count of decoded bytes has to agree with both =ybegin and
// =yend, and a CRC, where one is given, has to match too. An "=" just before a line end adds no
// byte.
TEST(YencPart, ChecksTheSizesItIsGiven) {
  const std::string body = "=ybegin line=128 size=3 name=a\r\n";
  struct Case {
    std::string rest;
    BlockEnd end;
    const char* why;
  } cases[] = {
      {"\x8b\x8c\x8d\r\n=yend size=3\r\n", BlockEnd::kComplete, "the sizes agree"},
      {"\x8b\x8c\r\n=yend size=2\r\n", BlockEnd::kCheckFailed, "=ybegin said 3"},
      {"\x8b\x8c\x8d\r\n=yend size=4\r\n", BlockEnd::kCheckFailed, "=yend says 4"},
      {"\x8b\x8c\x8d\r\n=yend size=3 crc32=352441c2\r\n", BlockEnd::kComplete, "CRC of abc"},
      {"\x8b\x8c\x8d\r\n=yend size=3 crc32=352441C3\r\n", BlockEnd::kCheckFailed, "another"},
      {"=\xcb=\xcc\x8d\n=yend size=3 crc32=352441c2\n", BlockEnd::kComplete, "escaped bytes"},
      {"\x8b\x8c\x8d=\r\n=yend size=3\r\n", BlockEnd::kComplete, "an = that ends a line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The short body is read two bytes at a time, so that it doesn't reach the decoder in one
    // piece.
    MemoryBytes in{body + c.rest, 2};
    MemorySink sink;
    std::string name;
    EXPECT_EQ(DecodeFixture(in, sink, name).block.end, c.end);
  }
}

// The place in =ypart includes both ends, so begin=1 end=3 is 3 - 1 + 1 = 3 bytes, while end=4
// claims four and fails. A begin line that names a part also needs a =ypart line, even if the
// sizes agree without it.
TEST(YencPart, ChecksAPartsPlaceAndCrc) {
  const std::string head = "=ybegin part=1 total=1 line=128 size=3 name=a\r\n";
  struct Case {
    std::string rest;
    BlockEnd end;
    const char* why;
  } cases[] = {
      {"=ypart begin=1 end=3\r\n\x8b\x8c\x8d\r\n=yend size=3 part=1 pcrc32=352441c2\r\n",
       BlockEnd::kComplete, "all agree"},
      {"=ypart begin=1 end=3\r\n\x8b\x8c\x8d\r\n=yend size=3 part=1 pcrc32=352441c3\r\n",
       BlockEnd::kCheckFailed, "the part's CRC differs"},
      {"=ypart begin=1 end=4\r\n\x8b\x8c\x8d\r\n=yend size=3 part=1\r\n", BlockEnd::kCheckFailed,
       "its place holds four bytes"},
      {"\x8b\x8c\x8d\r\n=yend size=3 part=1\r\n", BlockEnd::kCheckFailed, "no =ypart: no place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryBytes in{head + c.rest, 3};
    MemorySink sink;
    std::string name;
    const YencPart part = DecodeFixture(in, sink, name);
    EXPECT_EQ(part.block.end, c.end);
    // Expected in each case, failed ones included: the checks judge the part and take nothing
    // back.
    EXPECT_EQ(sink.bytes, "abc");
  }
}

TEST(YencPart, AnEndLineTheTextCutEndsItEarly) {
  // The CRC it carried may be what was lost.
  MemoryBytes in{"=ybegin size=3 name=a\n\x8b\x8c\x8d\n=yend size=3 crc32="};
  MemorySink sink;
  std::string name;
  const YencPart part = DecodeFixture(in, sink, name);
  // The size already agrees, but the line has no line end, so it can't be taken as whole.
  EXPECT_EQ(part.block.end, BlockEnd::kEndedEarly);
  EXPECT_EQ(sink.bytes, "abc");
}

TEST(YencPart, AnotherPostsBeginEndsItEarly) {
  MemoryBytes in{"=ybegin size=3 name=a\n\x8b\x8c\n=ybegin size=1 name=b\n+\n=yend size=1\n"};
  MemorySink sink;
  std::string name;
  const YencPart part = DecodeFixture(in, sink, name);
  // Two of the three promised bytes came before a new =ybegin. The decoder must stop there and not
  // run on: the "+" of the next post would add a byte of value 1 to this file.
  EXPECT_EQ(part.block.end, BlockEnd::kEndedEarly);
  EXPECT_EQ(sink.bytes, "ab");
  // The line that stopped the part is handed back, so that a caller can start the next post from
  // it.
  EXPECT_EQ(part.interruptedBy, "=ybegin size=1 name=b");
}

TEST(YencPart, AFailedReadKeepsWhatDecoded) {
  const std::string text = Fixture("yenc_single.yenc");
  MemoryBytes in{text, 100, 2000};
  MemorySink sink;
  std::string name;
  const YencPart part = DecodeFixture(in, sink, name);
  EXPECT_EQ(part.block.end, BlockEnd::kReadError);
  EXPECT_EQ(part.block.ioCode, 161);
  const std::string expected = Fixture("yenc_single.yenc.expected");
  // The limit of 2000 counts encoded text, including the header line and line ends, so somewhat
  // fewer bytes come out. The lower bound keeps the prefix comparison from passing on little or no
  // output.
  EXPECT_GT(sink.bytes.size(), 1800u);
  EXPECT_EQ(sink.bytes, expected.substr(0, sink.bytes.size()));
}

TEST(YencPart, AFailingSinkEndsThePartWithItsCode) {
  MemoryBytes in{Fixture("yenc_single.yenc")};
  MemorySink sink;
  // Less than the file needs, so the part has to end with the sink's error and leave exactly the
  // first 1234 bytes.
  sink.room = 1234;
  std::string name;
  const YencPart part = DecodeFixture(in, sink, name);
  EXPECT_EQ(part.block.end, BlockEnd::kWriteError);
  EXPECT_EQ(part.block.ioCode, 101);
  EXPECT_EQ(sink.bytes, Fixture("yenc_single.yenc.expected").substr(0, 1234));
}

struct SetCase {
  std::vector<const char*> parts;
  YencSet::Whole whole;
  const char* why;
};

// Each part brings its place, size and CRC to the set, and Check compares them with a file of the
// given size. The order of adding must not matter, and a part added twice must count once. A gap
// at either end gives kIncomplete, which is kept apart from a file whose CRC is wrong.
TEST(YencSet, ChecksTheWholeFileFromItsPartsInAnyOrder) {
  const SetCase cases[] = {
      {{"yenc_part1.yenc", "yenc_part2.yenc"}, YencSet::Whole::kMatches, "in order"},
      {{"yenc_part2.yenc", "yenc_part1.yenc"}, YencSet::Whole::kMatches, "the other order"},
      {{"yenc_part2.yenc", "yenc_part1.yenc", "yenc_part2.yenc"},
       YencSet::Whole::kMatches,
       "a part twice"},
      {{"yenc_part2.yenc"}, YencSet::Whole::kIncomplete, "the first part missing"},
      {{"yenc_part1.yenc"}, YencSet::Whole::kIncomplete, "the last part missing"},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.why);
    YencSet set;
    for (const char* fixture : c.parts) {
      MemoryBytes in{Fixture(fixture)};
      MemorySink sink;
      std::string name;
      const YencPart part = DecodeFixture(in, sink, name);
      // Stops here if a part did not decode, so that the verdict on the set isn't blamed for a
      // fault in a part.
      ASSERT_EQ(part.block.end, BlockEnd::kComplete);
      set.Add(part);
    }
    // 4021 is the size of the whole file: the parts cover 1 to 1900 and 1901 to 4021.
    EXPECT_EQ(set.Check(4021), c.whole);
  }
}

TEST(YencSet, AWrongWholeCrcIsTold) {
  YencSet set;
  for (const char* fixture : {"yenc_part1.yenc", "yenc_part2.yenc"}) {
    MemoryBytes in{Fixture(fixture)};
    MemorySink sink;
    std::string name;
    // Not const, because the CRC stated for the whole file gets its lowest bit flipped. This
    // happens in both parts, so the set covers the file and only the comparison with the decoded
    // data can fail.
    YencPart part = DecodeFixture(in, sink, name);
    *part.wholeCrc ^= 1;
    set.Add(part);
  }
  EXPECT_EQ(set.Check(4021), YencSet::Whole::kDiffers);
}

}  // namespace
