// Texts from outside arrive cut and damaged: every decoder must end on them
// with an outcome, hand over only what decoded, and, for a text cut short,
// deliver a start of the file's bytes and never call it complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "../fakes.h"
#include "byte_fakes.h"
#include "old_encodings/binhex.h"
#include "old_encodings/tnef.h"
#include "old_encodings/uuencode.h"
#include "old_encodings/yenc.h"
#include "seeds.h"

namespace {

using unarmtxt::old::BlockEnd;
using unarmtxt::old::BlockOutcome;
using unarmtxt_test::Fixture;
using unarmtxt_test::MemoryBytes;
using unarmtxt_test::MemorySink;

// Decodes the text's one block; its outcome and the bytes delivered.
using Decoder = std::function<BlockOutcome(MemoryBytes&, std::string&)>;

BlockOutcome Uu(MemoryBytes& in, std::string& bytes) {
  std::string held;
  for (bool ended = false; !ended;) {
    if (unarmtxt::old::ParseUuBegin(unarmtxt::old::ReadBoundedLine(in, held, 256, ended))) {
      MemorySink sink;
      BlockOutcome o =
          unarmtxt::old::DecodeUuBlock(in, sink, unarmtxt::old::UuAlphabet::kFromFirstLine);
      bytes = sink.bytes;
      return o;
    }
  }
  return {BlockEnd::kEndedEarly, 0, 0};
}

BlockOutcome Yenc(MemoryBytes& in, std::string& bytes) {
  std::string held;
  for (bool ended = false; !ended;) {
    auto begin =
        unarmtxt::old::ParseYencBegin(unarmtxt::old::ReadBoundedLine(in, held, 1024, ended));
    if (begin) {
      MemorySink sink;
      BlockOutcome o = unarmtxt::old::DecodeYencPart(in, sink, *begin).block;
      bytes = sink.bytes;
      return o;
    }
  }
  return {BlockEnd::kEndedEarly, 0, 0};
}

BlockOutcome BinHex(MemoryBytes& in, std::string& bytes) {
  std::string held;
  bool ended = false;
  (void)unarmtxt::old::ReadBoundedLine(in, held, 256, ended);
  MemorySink sink;
  BlockOutcome o = unarmtxt::old::DecodeBinHex(in, [&](const unarmtxt::old::BinHexHeader&) {
                     return &sink;
                   }).block;
  bytes = sink.bytes;
  return o;
}

BlockOutcome Tnef(MemoryBytes& in, std::string& bytes) {
  MemorySink sink;
  BlockOutcome last{BlockEnd::kEndedEarly, 0, 0};
  uint64_t handed = 0;
  unarmtxt::old::TnefOutcome o = unarmtxt::old::ReadTnef(
      in, [&](const unarmtxt::old::TnefAttachment&) { return &sink; },
      [&](const unarmtxt::old::TnefAttachment&, const BlockOutcome& file) {
        handed += file.bytes;
        last = file;
      });
  bytes = sink.bytes;
  return {o.files == 0 || o.end != BlockEnd::kComplete ? BlockEnd::kEndedEarly : last.end, 0,
          handed};
}

// Short messages for long byte strings: where the two part.
testing::AssertionResult IsStartOf(const std::string& bytes, const std::string& file) {
  const size_t n = std::min(bytes.size(), file.size());
  const size_t differ = static_cast<size_t>(
      std::mismatch(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), file.begin())
          .first -
      bytes.begin());
  if (differ == bytes.size()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << bytes.size() << " bytes against the file's " << file.size()
                                     << ", the first other at " << differ;
}

// Where a TNEF stream's attributes end: it has no end mark of its own, so a
// stream cut there is a whole stream of fewer attributes.
bool AtAttributeEnd(const std::string& tnef, size_t cut) {
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(tnef[at + i]);
    return v;
  };
  for (size_t at = 6; at + 9 <= tnef.size(); at += 9 + le32(at + 5) + 2) {
    if (at == cut) return true;
  }
  return cut == tnef.size();
}

struct Case {
  const char* fixture;
  Decoder decode;
  size_t blockEnd;       // bytes of the fixture a cut must leave off to leave the block's end off
  bool crc32;            // the block carries a CRC-32, which a changed byte cannot pass
  bool endless = false;  // TNEF: no end mark
};

const Case kCases[] = {
    {"uu_sharutils.uue", Uu, 14, false},  // "end\nSignature\n"
    {"xx_plain.xxe", Uu, 6, false},       // "+\nend\n" less the "+"
    {"yenc_single.yenc", Yenc, 1, true},  // any cut loses part of "=yend"
    {"yenc_part2.yenc", Yenc, 1, true},
    {"binhex_plain.hqx", BinHex, 3, false},  // the last CRC and ":"
    {"tnef_two_files.tnef", Tnef, 1, false, true},
};

TEST(DamagedInput, ACutTextGivesAStartOfTheFileAndSaysSo) {
  for (uint64_t seed : testkit::SeedsFor(200).list) {
    SCOPED_TRACE(testkit::Replay(seed));
    std::mt19937_64 random(seed);
    const Case& c = kCases[random() % std::size(kCases)];
    SCOPED_TRACE(c.fixture);
    const std::string text = Fixture(c.fixture);
    const std::string expected = Fixture(std::string(c.fixture) + ".expected");
    const size_t cut = random() % (text.size() - c.blockEnd);
    MemoryBytes in{text.substr(0, cut), 1 + random() % 700};
    std::string bytes;
    const BlockOutcome outcome = c.decode(in, bytes);
    const bool whole = c.endless && AtAttributeEnd(text, cut);
    if (!whole) {
      EXPECT_NE(outcome.end, BlockEnd::kComplete);
    }
    EXPECT_EQ(outcome.bytes, bytes.size());
    EXPECT_TRUE(IsStartOf(bytes, expected));
  }
}

TEST(DamagedInput, ChangedBytesEndInAnOutcome) {
  for (uint64_t seed : testkit::SeedsFor(300).list) {
    SCOPED_TRACE(testkit::Replay(seed));
    std::mt19937_64 random(seed);
    const Case& c = kCases[random() % std::size(kCases)];
    SCOPED_TRACE(c.fixture);
    std::string text = Fixture(c.fixture);
    // The checks' own fields are the =yend line: changed, they may check nothing.
    const size_t checks = text.rfind("=yend");
    bool checksChanged = false;
    for (int changes = 1 + static_cast<int>(random() % 8); changes > 0; --changes) {
      const size_t at = random() % text.size();
      checksChanged = checksChanged || at >= checks;
      text[at] = static_cast<char>(random() & 0xFF);
    }
    MemoryBytes in{text, 1 + random() % 700};
    std::string bytes;
    const BlockOutcome outcome = c.decode(in, bytes);
    EXPECT_EQ(outcome.bytes, bytes.size());
    // Where a CRC-32 guards the bytes, a block said complete is the file.
    if (c.crc32 && !checksChanged && outcome.end == BlockEnd::kComplete) {
      const std::string file = Fixture(std::string(c.fixture) + ".expected");
      EXPECT_TRUE(IsStartOf(bytes, file) && bytes.size() == file.size());
    }
  }
}

}  // namespace
