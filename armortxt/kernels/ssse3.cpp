// Compiled with -mssse3; run only where the processor has SSSE3.
#include <immintrin.h>

#include "base64_encode.h"
#include "kernels/line_kernels.h"

namespace armortxt::kernels {
namespace {

// 12 bytes (of the 16 loaded) become 16 characters (Mula and Lemire's
// method); order picks the 12 bytes, each group's bytes as the method wants them.
inline __m128i EncodeBlock(__m128i in, __m128i order) {
  in = _mm_shuffle_epi8(in, order);
  // Each 24-bit group into four 6-bit indices, one a byte.
  const __m128i high =
      _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
  const __m128i low =
      _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
  const __m128i indices = _mm_or_si128(high, low);
  // Each index's range picks the offset that makes it a character.
  __m128i range = _mm_subs_epu8(indices, _mm_set1_epi8(51));
  range = _mm_or_si128(
      range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), indices), _mm_set1_epi8(13)));
  const __m128i offsets =
      _mm_setr_epi8(kLowerOffset, kDigitOffset, kDigitOffset, kDigitOffset, kDigitOffset,
                    kDigitOffset, kDigitOffset, kDigitOffset, kDigitOffset, kDigitOffset,
                    kDigitOffset, kValue62Offset, kValue63Offset, kUpperOffset, 0, 0);
  return _mm_add_epi8(_mm_shuffle_epi8(offsets, range), indices);
}

// The first 12 of 16 bytes, or the last 12.
inline __m128i FirstTwelve() {
  return _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
}
inline __m128i LastTwelve() {
  return _mm_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14);
}

inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline void Store(char* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }

}  // namespace

void EncodeLinesSsse3(const uint8_t* in, size_t lines, char* out) {
  for (size_t l = 0; l < lines; ++l) {
    // Four blocks of 12 bytes, each load reading 4 bytes past its block;
    // then bytes 42 to 53 loaded from 38, so nothing past the line is read:
    // their first 8 characters are written again, the same.
    for (size_t b = 0; b < 4; ++b)
      Store(out + 16 * b, EncodeBlock(Load(in + 12 * b), FirstTwelve()));
    Store(out + 56, EncodeBlock(Load(in + 38), LastTwelve()));
    out[kCharsPerLine] = '\r';
    out[kCharsPerLine + 1] = '\n';
    in += kBytesPerLine;
    out += kLineBytes;
  }
}

}  // namespace armortxt::kernels
