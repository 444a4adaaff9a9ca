// The plain kernel: a group at a time through tables of values already
// shifted into place; runs on any processor.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kernels/kernel.h"
#include "kernels/values.h"

#define KIT_KERNEL_TARGET

namespace {

using unarmtxt::kernels::kValues;

// A pad or a bad character sets a bit above the 24 data bits.
constexpr uint32_t kNotData = 1u << 24;

constexpr std::array<std::array<uint32_t, 256>, 4> kShifted = [] {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (size_t place = 0; place < 4; ++place) {
    for (size_t c = 0; c < 256; ++c) {
      uint8_t v = kValues[c];
      t[place][c] = v < 64 ? static_cast<uint32_t>(v) << (18 - 6 * place) : kNotData;
    }
  }
  return t;
}();

// A group's 24 bits as three bytes, high first, in one four-byte store; the
// fourth byte is overwritten by the next group or left unused.
void StoreGroup(uint32_t value, char* out) {
  uint32_t bytes = value << 8;
  if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap32(bytes);
  std::memcpy(out, &bytes, 4);
}

struct Block {
  static constexpr size_t kChars = 4;
  static bool Decode(const unsigned char* in, char* out) {
    uint32_t v = kShifted[0][in[0]] | kShifted[1][in[1]] | kShifted[2][in[2]] | kShifted[3][in[3]];
    StoreGroup(v, out);
    return (v & kNotData) == 0;
  }
};

}  // namespace

#include "kernels/line_runs.h"

namespace unarmtxt::kernels {

const Kernel& Scalar() {
  static constexpr Kernel kernel{"scalar", platform::InstructionSet::kScalar, CleanGroups,
                                 CleanRun};
  return kernel;
}

}  // namespace unarmtxt::kernels
