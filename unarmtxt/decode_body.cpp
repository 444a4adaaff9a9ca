#include "decode_body.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace unarmtxt {
namespace {

constexpr uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<uint8_t, 256> MakeValues() {
  std::array<uint8_t, 256> values{};
  for (auto& v : values) v = kNotInAlphabet;
  for (size_t i = 0; i < kDecoderAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kDecoderAlphabet[i])] = static_cast<uint8_t>(i);
  }
  return values;
}

constexpr std::array<uint8_t, 256> kValues = MakeValues();

// For clean groups: each character's value already shifted into place, so
// a group is four look-ups and three ORs. A pad or a bad character sets a
// bit above the 24 data bits and sends its group the exact way.
constexpr uint32_t kSlowGroup = 1u << 24;

struct ShiftedValues {
  std::array<std::array<uint32_t, 256>, 4> at{};
};

constexpr ShiftedValues MakeShiftedValues() {
  ShiftedValues t;
  for (int place = 0; place < 4; ++place) {
    for (int c = 0; c < 256; ++c) {
      uint8_t v = kValues[static_cast<size_t>(c)];
      t.at[static_cast<size_t>(place)][static_cast<size_t>(c)] =
          v < 64 ? static_cast<uint32_t>(v) << (18 - 6 * place) : kSlowGroup;
    }
  }
  return t;
}

constexpr ShiftedValues kShifted = MakeShiftedValues();

// One group as the engine's rules take it, with pads and bad characters.
size_t DecodeGroupExactly(const unsigned char* group, char* out, const MessageSink& say,
                          bool& padded) {
  uint32_t s1 = CharValue(group[0], say);
  uint32_t s2 = CharValue(group[1], say);
  uint32_t s3 = CharValue(group[2], say);
  uint32_t s4 = CharValue(group[3], say);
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

// Stores a group's 24 bits as three bytes, high first, in one four-byte
// store; the fourth byte is overwritten by the next group or left unused.
void StoreGroup(uint32_t value, char* out) {
  uint32_t bytes = __builtin_bswap32(value << 8);
  std::memcpy(out, &bytes, 4);
}

#if defined(__x86_64__) || defined(__i386__)
#define UNARMTXT_SIXTEEN_AT_ONCE 1
// Sixteen characters at a time: false when one of them is not among the 64
// data characters (a pad, a blank, a bad character). Writes 16 bytes, of
// which the first 12 are the data.
__attribute__((target("ssse3"), always_inline)) inline bool DecodeSixteen(const unsigned char* in, char* out) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  auto within = [&c](char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(c, _mm_set1_epi8(static_cast<char>(high + 1))));
  };
  const __m128i upper = within('A', 'Z');
  const __m128i lower = within('a', 'z');
  const __m128i digit = within('0', '9');
  const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
  const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
  const __m128i known =
      _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)));
  if (_mm_movemask_epi8(known) != 0xFFFF) return false;
  // Each range's distance from the character to its value.
  __m128i shift = _mm_and_si128(upper, _mm_set1_epi8(-'A'));
  shift = _mm_or_si128(shift, _mm_and_si128(lower, _mm_set1_epi8(26 - 'a')));
  shift = _mm_or_si128(shift, _mm_and_si128(digit, _mm_set1_epi8(52 - '0')));
  shift = _mm_or_si128(shift, _mm_and_si128(plus, _mm_set1_epi8(62 - '+')));
  shift = _mm_or_si128(shift, _mm_and_si128(slash, _mm_set1_epi8(63 - '/')));
  const __m128i values = _mm_add_epi8(c, shift);
  // Two values to 12 bits, two of those to a group's 24 bits, and the
  // groups' bytes high first, side by side.
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
  const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(groups, order));
  return true;
}

// The same for 32 characters, where the processor has AVX2. Writes 28
// bytes, of which the first 24 are the data.
__attribute__((target("avx2"), always_inline)) inline bool DecodeThirtyTwo(const unsigned char* in, char* out) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i upper = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('A' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('Z' + 1), c));
  const __m256i lower = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('a' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('z' + 1), c));
  const __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('0' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), c));
  const __m256i plus = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('+'));
  const __m256i slash = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/'));
  const __m256i known = _mm256_or_si256(_mm256_or_si256(upper, lower),
                                        _mm256_or_si256(digit, _mm256_or_si256(plus, slash)));
  if (_mm256_movemask_epi8(known) != -1) return false;
  __m256i shift = _mm256_and_si256(upper, _mm256_set1_epi8(-'A'));
  shift = _mm256_or_si256(shift, _mm256_and_si256(lower, _mm256_set1_epi8(26 - 'a')));
  shift = _mm256_or_si256(shift, _mm256_and_si256(digit, _mm256_set1_epi8(52 - '0')));
  shift = _mm256_or_si256(shift, _mm256_and_si256(plus, _mm256_set1_epi8(62 - '+')));
  shift = _mm256_or_si256(shift, _mm256_and_si256(slash, _mm256_set1_epi8(63 - '/')));
  const __m256i values = _mm256_add_epi8(c, shift);
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  // The shuffle works within each half: two runs of 12 bytes, stored so the
  // second lands on the first one's 4 unused bytes.
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i packed = _mm256_shuffle_epi8(groups, order);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(packed, 1));
  return true;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");

// The groups of a line in blocks of 8 (or 4), the last block moved back to
// end with the line: its overlap decodes to the same bytes at the same places.
__attribute__((target("avx2"))) bool DecodeCleanGroupsAvx2(const unsigned char* in, size_t groups,
                                                           char* out) {
  size_t g = 0;
  for (; g + 8 <= groups; g += 8) {
    if (!DecodeThirtyTwo(in + 4 * g, out + 3 * g)) return false;
  }
  return g == groups || DecodeThirtyTwo(in + 4 * (groups - 8), out + 3 * (groups - 8));
}

__attribute__((target("ssse3"))) bool DecodeCleanGroupsSsse3(const unsigned char* in, size_t groups,
                                                             char* out) {
  size_t g = 0;
  for (; g + 4 <= groups; g += 4) {
    if (!DecodeSixteen(in + 4 * g, out + 3 * g)) return false;
  }
  return g == groups || DecodeSixteen(in + 4 * (groups - 4), out + 3 * (groups - 4));
}
#endif

// The groups of a line of data characters only; false, with out left to be
// written again, when any character needs the exact way.
bool DecodeCleanGroups(const unsigned char* in, size_t groups, char* out) {
#if UNARMTXT_SIXTEEN_AT_ONCE
  if (kHaveAvx2 && groups >= 8) return DecodeCleanGroupsAvx2(in, groups, out);
  if (kHaveSsse3 && groups >= 4) return DecodeCleanGroupsSsse3(in, groups, out);
#endif
  uint32_t seen = 0;
  for (size_t g = 0; g < groups; ++g) {
    const unsigned char* p = in + 4 * g;
    uint32_t v = kShifted.at[0][p[0]] | kShifted.at[1][p[1]] | kShifted.at[2][p[2]] |
                 kShifted.at[3][p[3]];
    seen |= v;
    StoreGroup(v, out + 3 * g);
  }
  return (seen & kSlowGroup) == 0;
}

}  // namespace

uint8_t CharValue(unsigned char c, const MessageSink& say) {
  uint8_t v = kValues[c];
  if (v != kNotInAlphabet) return v;
  say.Line("Bad character.");
  return 0;
}

size_t DecodeLine(std::string_view line, char* out, const MessageSink& say, bool& padded) {
  const unsigned char* begin = reinterpret_cast<const unsigned char*>(line.data());
  const size_t groups = line.size() / 4;
  if (DecodeCleanGroups(begin, groups, out)) return groups * 3;
  char* o = out;
  for (const unsigned char* p = begin; p < begin + groups * 4; p += 4) {
    o += DecodeGroupExactly(p, o, say, padded);
  }
  return static_cast<size_t>(o - out);
}

}  // namespace unarmtxt
