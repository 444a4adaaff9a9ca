// Sixteen characters at a time with SSSE3: nibble look-ups tell data
// characters from all others, a second look-up turns them into values.
#include "kernels/kernel.h"

#include <immintrin.h>

#define KIT_KERNEL_TARGET __attribute__((target("ssse3")))

namespace {

struct Block {
  static constexpr size_t kChars = 16;
  // Writes 16 bytes, of which the first 12 are the data.
  KIT_KERNEL_TARGET __attribute__((always_inline)) static inline bool Decode(
      const unsigned char* in, char* out) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Each low nibble has a bit for each high nibble it is no data character
    // with (and bit 4 for those no low nibble redeems: 0x00-0x1F, 0x80-0xFF).
    const __m128i lowLut = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                         0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i highLut = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // By high nibble, what turns a character into its value; "/" (0x2F)
    // looks one place down.
    const __m128i rollLut = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i mask2f = _mm_set1_epi8(0x2F);
    const __m128i high = _mm_and_si128(_mm_srli_epi32(c, 4), mask2f);
    const __m128i low = _mm_and_si128(c, mask2f);
    const __m128i bad =
        _mm_and_si128(_mm_shuffle_epi8(lowLut, low), _mm_shuffle_epi8(highLut, high));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) != 0xFFFF) return false;
    const __m128i roll = _mm_shuffle_epi8(rollLut, _mm_add_epi8(_mm_cmpeq_epi8(c, mask2f), high));
    const __m128i values = _mm_add_epi8(c, roll);
    // Two values to 12 bits, two of those to a group's 24 bits, and the
    // groups' bytes high first, side by side.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(groups, order));
    return true;
  }
};

}  // namespace

#include "kernels/line_runs.h"

namespace unarmtxt::kernels {

const Kernel& Ssse3() {
  static constexpr Kernel kernel{"ssse3", platform::InstructionSet::kSsse3, CleanGroups, CleanRun};
  return kernel;
}

}  // namespace unarmtxt::kernels
