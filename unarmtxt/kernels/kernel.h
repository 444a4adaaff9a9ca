// The decoding kernels: the part of the Base64 engine that runs for every
// clean character, one per instruction set. Each decodes only groups made of
// the 64 data characters and says so when it meets anything else; the engine
// then takes that line the exact way, character by character.
//
// One kernel is chosen at first use, for the run's instruction set
// (platform::RunInstructionSet: the best the processor has, or KIT_KERNEL's).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/instruction_sets.h"

namespace unarmtxt::kernels {

// A block store may write this many bytes past a line's decoded bytes; the
// next line's bytes overwrite them.
inline constexpr size_t kStoreSlack = 4;

// What a run of clean lines used up and gave.
struct RunResult {
  size_t taken = 0;  // bytes of text, line ends included
  size_t made = 0;   // decoded bytes
};

struct Kernel {
  std::string_view name;
  platform::InstructionSet isa;
  // Decodes `groups` groups of in into out (room for 3 * groups +
  // kStoreSlack bytes). False when a character is not one of the 64 data
  // characters: out is then to be written again the exact way.
  bool (*cleanGroups)(const unsigned char* in, size_t groups, char* out);
  // Decodes the lines at the front of the text (size bytes) that each hold
  // `length` data characters (a multiple of 4, 4 to 76) and end in LF or CR
  // LF within it. Stops before the first other line, and before a line whose
  // bytes and kStoreSlack would not fit in room. (A pointer and a size, not a
  // string_view: the kernel's file would leave its accessors behind.)
  RunResult (*cleanRun)(const char* text, size_t size, size_t length, char* out, size_t room);
};

// The kernels built in that this processor can run, plainest first.
std::span<const Kernel* const> Available();

// The kernel of that name, or null when it is not built in or the
// processor lacks it.
const Kernel* Find(std::string_view name);

// The one the engine uses, chosen once for the run's instruction set.
const Kernel& Chosen();

// Each instruction set's kernel; the x86 ones are built only for x86 and run
// only where the processor has their instructions.
const Kernel& Scalar();
#if KIT_X86_KERNELS
const Kernel& Ssse3();
const Kernel& Avx2();
#endif

}  // namespace unarmtxt::kernels
