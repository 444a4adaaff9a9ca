// The decoders hold no whole file: bytes reach the sink while most of the
// source is still unread, over inputs made on the fly.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "old_encodings/tnef.h"
#include "old_encodings/uuencode.h"
#include "old_encodings/yenc.h"
#include "platform/io_result.h"

namespace {

using unarmtxt::old::BlockEnd;

// head, then unit `units` times, then tail, never held whole.
struct RepeatingBytes {
  std::string head, unit, tail;
  uint64_t units = 0;
  uint64_t at = 0;  // bytes consumed

  uint64_t Size() const { return head.size() + unit.size() * units + tail.size(); }
  // Gives the bytes from `at` to the end of the piece it lies in, never across two pieces, and an
  // empty view at the end. With no head and a 62-byte unit, at = 100 lies 38 bytes into the second
  // unit, so 24 bytes come back.
  std::string_view Peek() const {
    if (at < head.size()) return std::string_view(head).substr(at);
    const uint64_t body = unit.size() * units;
    if (at < head.size() + body) {
      return std::string_view(unit).substr((at - head.size()) % unit.size());
    }
    const uint64_t inTail = at - head.size() - body;
    return inTail < tail.size() ? std::string_view(tail).substr(inTail) : std::string_view();
  }
  void Consume(size_t n) { at += n; }
  int TakeIoResult() { return 0; }
};

// Counts what it takes and notes how far the source had been read when the
// first bytes came.
struct CountingSink {
  const RepeatingBytes* source = nullptr;
  std::vector<char> room;
  uint64_t bytes = 0;
  // UINT64_MAX stands for "nothing committed yet". A decoder that commits nothing leaves it there
  // and so fails the test's upper limit.
  uint64_t sourceAtFirst = UINT64_MAX;
  bool allZero = true;

  char* Reserve(size_t n) {
    // Filled with 1 and not 0: the decoded data is all zeros, so a byte that was committed without
    // being written would otherwise look right.
    room.assign(n, 1);
    return room.data();
  }
  void Commit(size_t n) {
    if (sourceAtFirst == UINT64_MAX) sourceAtFirst = source->at;
    for (size_t i = 0; i < n; ++i) allZero = allZero && room[i] == 0;
    bytes += n;
  }
  platform::IoResult Flush() { return {}; }
  int TakeIoResult() { return 0; }
};

// Puts the lowest byte first, the order TNEF uses: 0x0006800F becomes 0F 80 06 00.
std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  return s;
}

struct Case {
  const char* why;
  uint64_t expectedBytes;
  std::function<RepeatingBytes()> make;
  std::function<BlockEnd(RepeatingBytes&, CountingSink&)> decode;
};

constexpr uint64_t kLines = 200000;  // 9 MB of zeros

TEST(Streaming, BytesReachTheSinkBeforeTheSourceEnds) {
  const Case cases[] = {
      {"uuencode", kLines * 45,
       [] {
         // "M" is 77, and 77 - 32 gives a count of 45 bytes, which take 60 characters; a backquote
         // stands for six zero bits. The tail is a line of no bytes and then the end line.
         return RepeatingBytes{"", "M" + std::string(60, '`') + "\n", "`\nend\n", kLines};
       },
       [](RepeatingBytes& in, CountingSink& sink) {
         return unarmtxt::old::DecodeUuBlock(in, sink, unarmtxt::old::UuAlphabet::kUuencode).end;
       }},
      {"yEnc", kLines * 128,
       [] {
         // yEnc adds 42 to each byte, and "*" is character 42, so each line decodes to 128 zeros.
         return RepeatingBytes{"", std::string(128, '*') + "\r\n",
                               "=yend size=" + std::to_string(kLines * 128) + "\r\n", kLines};
       },
       [](RepeatingBytes& in, CountingSink& sink) {
         unarmtxt::old::YencBegin begin;
         // The source starts at the data, so the begin line's fields are set by hand. The size has
         // to agree with the one in =yend, or the part would fail its check.
         begin.size = kLines * 128;
         begin.name = "zeros";
         return unarmtxt::old::DecodeYencPart(in, sink, begin).block.end;
       }},
      {"TNEF", kLines * 128,
       [] {
         // attAttachData of zeros: its checksum is 0.
         const std::string head = Le32(0x223E9F78) + std::string("\x01\x00", 2) + "\x02" +
                                  Le32(0x0006800F) + Le32(kLines * 128);
         // The head is 15 bytes: signature, two-byte key, level, attribute and length. The tail is
         // the 16-bit checksum.
         return RepeatingBytes{head, std::string(128, '\0'), std::string(2, '\0'), kLines};
       },
       [](RepeatingBytes& in, CountingSink& sink) {
         BlockEnd end = BlockEnd::kEndedEarly;
         (void)unarmtxt::old::ReadTnef(
             in, [&](const unarmtxt::old::TnefAttachment&) { return &sink; },
             [&](const unarmtxt::old::TnefAttachment&, const unarmtxt::old::BlockOutcome& o) {
               end = o.end;
             });
         return end;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RepeatingBytes in = c.make();
    CountingSink sink;
    // Must be set before decoding, because the first Commit reads the source's position through
    // this pointer.
    sink.source = &in;
    EXPECT_EQ(c.decode(in, sink), BlockEnd::kComplete);
    EXPECT_EQ(sink.bytes, c.expectedBytes);
    EXPECT_TRUE(sink.allZero);
    EXPECT_EQ(in.at, in.Size());
    // The uuencode source is 12,400,006 bytes, so its first output must come before 248,000 of
    // them are consumed. A decoder that gathered the whole block first would be near the end by
    // then.
    EXPECT_LT(sink.sourceAtFirst, in.Size() / 50);
  }
}

}  // namespace
