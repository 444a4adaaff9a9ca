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

// Encodes the 3 bytes at in into 4 characters at out.
void EncodeTriple(const uint8_t* in, char* out);

}  // namespace armortxt::kernels
