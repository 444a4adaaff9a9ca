// Compiled with -mavx2; run only where the processor has AVX2.
#include <immintrin.h>

#include "base64_encode.h"
#include "kernels/line_kernels.h"

namespace armortxt::kernels {
namespace {

// Which 12 of a lane's 16 bytes are encoded, each group's bytes in the order
// the method wants them: the first 12, or the last 12.
inline __m256i FirstTwelve() {
  return _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
}
inline __m256i LastTwelve() {
  return _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14,  //
                          5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14);
}

// 12 bytes in each lane become 16 characters: Mula and Lemire's method, two
// lanes at a time.
inline __m256i EncodeBlock(__m256i in, __m256i order) {
  in = _mm256_shuffle_epi8(in, order);
  // Each 24-bit group into four 6-bit indices, one a byte.
  const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)),
                                          _mm256_set1_epi32(0x04000040));
  const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)),
                                         _mm256_set1_epi32(0x01000010));
  const __m256i indices = _mm256_or_si256(high, low);
  // Each index's range picks the offset that makes it a character.
  __m256i range = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
  range = _mm256_or_si256(range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices),
                                                  _mm256_set1_epi8(13)));
  const __m256i offsets =
      _mm256_setr_epi8(kLowerOffset, kDigitOffset, kDigitOffset, kDigitOffset, kDigitOffset,
                       kDigitOffset, kDigitOffset, kDigitOffset, kDigitOffset, kDigitOffset,
                       kDigitOffset, kValue62Offset, kValue63Offset, kUpperOffset, 0,
                       0,  //
                       kLowerOffset, kDigitOffset, kDigitOffset, kDigitOffset, kDigitOffset,
                       kDigitOffset, kDigitOffset, kDigitOffset, kDigitOffset, kDigitOffset,
                       kDigitOffset, kValue62Offset, kValue63Offset, kUpperOffset, 0, 0);
  return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), indices);
}

inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Bytes at..at+15 in the low lane and at+12..at+27 in the high lane.
inline __m256i LoadPair(const uint8_t* at) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(at)), Load(at + 12), 1);
}

}  // namespace

void EncodeLinesAvx2(const uint8_t* in, size_t lines, char* out) {
  const __m256i first = FirstTwelve();
  const __m256i last = LastTwelve();
  for (size_t l = 0; l < lines; ++l) {
    // Two blocks of 24 bytes, each load reading 4 bytes past its 12; then
    // bytes 42 to 53 loaded from 38, so nothing past the line is read: their
    // first 8 characters are written again, the same.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), EncodeBlock(LoadPair(in), first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                        EncodeBlock(LoadPair(in + 24), first));
    const __m256i tail = EncodeBlock(_mm256_castsi128_si256(Load(in + 38)), last);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 56), _mm256_castsi256_si128(tail));
    out[kCharsPerLine] = '\r';
    out[kCharsPerLine + 1] = '\n';
    in += kBytesPerLine;
    out += kLineBytes;
  }
}

}  // namespace armortxt::kernels
