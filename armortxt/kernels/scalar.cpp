/*
 * Encodes whole lines in plain C++, three bytes at a time, through a pair table filled at compile
 * time.
 */
#include <array>
#include <cstring>

#include "base64_encode.h"
#include "coderkit/base64_alphabet.h"
#include "kernels/line_kernels.h"

namespace armortxt::kernels {
namespace {

// Two characters for every 12-bit value: a group of three bytes is two
// look-ups instead of four.
struct PairTable {
  std::array<char, 4096 * 2> chars{};
  constexpr PairTable() {
    // The pair for v starts at 2 * v: its high six bits' character, then its low six bits'.
    for (int v = 0; v < 4096; ++v) {
      chars[2 * v] = coderkit::kBase64Alphabet[v >> 6];
      chars[2 * v + 1] = coderkit::kBase64Alphabet[v & 63];
    }
  }
};

constexpr PairTable kPairs;

}  // namespace

void EncodeTriple(const uint8_t* in, char* out) {
  // Bytes 4D 61 6E make 0x4D616E; the halves 0x4D6 and 0x16E give values 19, 22 and 5, 46.
  uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
  std::memcpy(out, &kPairs.chars[2 * (v >> 12)], 2);
  std::memcpy(out + 2, &kPairs.chars[2 * (v & 0xFFF)], 2);
}

void EncodeLinesScalar(const uint8_t* in, size_t lines, char* out) {
  for (size_t l = 0; l < lines; ++l) {
    for (size_t g = 0; g < kBytesPerLine / 3; ++g) EncodeTriple(in + 3 * g, out + 4 * g);
    out[kCharsPerLine] = '\r';
    out[kCharsPerLine + 1] = '\n';
    in += kBytesPerLine;
    out += kLineBytes;
  }
}

}  // namespace armortxt::kernels
