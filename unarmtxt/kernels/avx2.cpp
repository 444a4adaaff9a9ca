// Thirty-two characters at a time with AVX2, by the same look-ups as the
// SSSE3 kernel, in both 16-byte halves at once.
#include "kernels/kernel.h"

#include <immintrin.h>

#define KIT_KERNEL_TARGET __attribute__((target("avx2")))

namespace {

struct Block {
  static constexpr size_t kChars = 32;
  // Writes 28 bytes, of which the first 24 are the data.
  KIT_KERNEL_TARGET __attribute__((always_inline)) static inline bool Decode(
      const unsigned char* in, char* out) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i lowLut =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highLut =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i rollLut =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask2f = _mm256_set1_epi8(0x2F);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(c, 4), mask2f);
    const __m256i low = _mm256_and_si256(c, mask2f);
    if (!_mm256_testz_si256(_mm256_shuffle_epi8(lowLut, low), _mm256_shuffle_epi8(highLut, high))) {
      return false;
    }
    const __m256i roll =
        _mm256_shuffle_epi8(rollLut, _mm256_add_epi8(_mm256_cmpeq_epi8(c, mask2f), high));
    const __m256i values = _mm256_add_epi8(c, roll);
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
};

}  // namespace

#include "kernels/line_runs.h"

namespace unarmtxt::kernels {

const Kernel& Avx2() {
  static constexpr Kernel kernel{"avx2", platform::InstructionSet::kAvx2, CleanGroups, CleanRun};
  return kernel;
}

}  // namespace unarmtxt::kernels
