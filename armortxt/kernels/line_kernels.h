// Line kernels: whole 72-character body lines, each the encoding of 54 input
// bytes followed by CR LF (74 bytes a line). One kernel per instruction set,
// each a twin of the scalar one. The run's instruction set
// (platform::RunInstructionSet: the best the processor has, or KIT_KERNEL's)
// picks the kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "coderkit/base64_alphabet.h"
#include "platform/instruction_sets.h"

namespace armortxt::kernels {

using LineEncoder = void (*)(const uint8_t* in, size_t lines, char* out);

struct LineKernel {
  std::string_view name;
  platform::InstructionSet isa;
  LineEncoder encode;
  bool available() const { return platform::ProcessorHas(isa); }
};

void EncodeLinesScalar(const uint8_t* in, size_t lines, char* out);
#if KIT_X86_KERNELS
void EncodeLinesSsse3(const uint8_t* in, size_t lines, char* out);
void EncodeLinesAvx2(const uint8_t* in, size_t lines, char* out);
#endif

// Every kernel of this build, the scalar one first.
std::span<const LineKernel> AllLineKernels();

// The kernel for the set named (when the processor has it), else the fastest.
const LineKernel& PickLineKernel(std::string_view forced);

// The kernel of this run's instruction set, chosen once.
const LineKernel& RunLineKernel();

// What the vector kernels add to a value to make its character, one offset
// for each run of the alphabet: upper case (0-25), lower case (26-51),
// digits (52-61), then the two last characters alone. Variables, not
// functions: the kernels' files are built for their own instruction sets
// and must leave no inline code that the linker could share.
inline constexpr char kUpperOffset = coderkit::kBase64Alphabet[0];
inline constexpr char kLowerOffset = static_cast<char>(coderkit::kBase64Alphabet[26] - 26);
inline constexpr char kDigitOffset = static_cast<char>(coderkit::kBase64Alphabet[52] - 52);
inline constexpr char kValue62Offset = static_cast<char>(coderkit::kBase64Alphabet[62] - 62);
inline constexpr char kValue63Offset = static_cast<char>(coderkit::kBase64Alphabet[63] - 63);
static_assert(
    [] {
      for (size_t v : {size_t{0}, size_t{26}, size_t{52}}) {
        const size_t runEnd = v == 52 ? 62 : v + 26;
        for (size_t w = v + 1; w < runEnd; ++w) {
          if (coderkit::kBase64Alphabet[w] != coderkit::kBase64Alphabet[w - 1] + 1) return false;
        }
      }
      return true;
    }(),
    "each run of the alphabet takes one offset");

// Encodes the 3 bytes at in into 4 characters at out.
void EncodeTriple(const uint8_t* in, char* out);

}  // namespace armortxt::kernels
