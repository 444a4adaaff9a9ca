#include "decode_body.h"

#include "kernels/values.h"

namespace unarmtxt {
namespace {

// One group as the engine's rules take it, with pads and bad characters.
size_t DecodeGroupExactly(const unsigned char* group, char* out, const MessageSink& say,
                          bool& padded) {
  uint32_t s1 = CharValue(group[0], say);
  uint32_t s2 = CharValue(group[1], say);
  uint32_t s3 = CharValue(group[2], say);
  uint32_t s4 = CharValue(group[3], say);
  // Four pads carry no byte in any Base64: such a group ends the data
  // ("====" closes uuencode -m's text after a full last line).
  if (s1 == 64 && s2 == 64 && s3 == 64 && s4 == 64) {
    padded = true;
    return 0;
  }
  int padCount = 0;
  if (s3 == 64) {
    s3 = 0;
    padCount = 1;
  }
  if (s4 == 64) {
    s4 = 0;
    ++padCount;
  }
  // An "=" in the first two places is no pad: its 64 goes in as a value.
  uint32_t accumulator = (s1 << 18) | (s2 << 12) | (s3 << 6) | s4;
  out[0] = static_cast<char>(accumulator >> 16);
  out[1] = static_cast<char>(accumulator >> 8);
  out[2] = static_cast<char>(accumulator);
  if (padCount != 0) padded = true;
  return static_cast<size_t>(3 - padCount);
}

}  // namespace

uint8_t CharValue(unsigned char c, const MessageSink& say) {
  uint8_t v = kernels::kValues[c];
  if (v != kernels::kNotInAlphabet) return v;
  say.Line("Bad character.");
  return 0;
}

size_t DecodeLine(std::string_view line, char* out, const MessageSink& say, bool& padded,
                  const kernels::Kernel& kernel) {
  const unsigned char* begin = reinterpret_cast<const unsigned char*>(line.data());
  const size_t groups = line.size() / 4;
  if (kernel.cleanGroups(begin, groups, out)) return groups * 3;
  char* o = out;
  for (const unsigned char* p = begin; p < begin + groups * 4; p += 4) {
    o += DecodeGroupExactly(p, o, say, padded);
  }
  return static_cast<size_t>(o - out);
}

}  // namespace unarmtxt
