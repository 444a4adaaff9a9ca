// The instruction sets the coders' kernels are built for, and the one a run
// uses: both coders take their kernels from the same choice, so forcing one
// (KIT_KERNEL=scalar, ssse3 or avx2) holds the whole program to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace platform {

// Ordered: each set holds the ones before it.
enum class InstructionSet : uint8_t { kScalar, kSsse3, kAvx2 };

inline constexpr std::string_view kInstructionSetNames[] = {"scalar", "ssse3", "avx2"};

constexpr std::string_view NameOf(InstructionSet set) {
  return kInstructionSetNames[static_cast<size_t>(set)];
}

// Whether this processor runs the set (the plain one runs everywhere).
bool ProcessorHas(InstructionSet set);

// The set named when the processor has it; else (no name, a name of no set,
// a set the processor lacks) the best it has.
InstructionSet PickInstructionSet(std::string_view forced);

// The run's set: PickInstructionSet(KIT_KERNEL), read once.
InstructionSet RunInstructionSet();

// The entry of a table (plainest first, its first entry plain) that serves
// a run of `chosen`: the last whose set is at most that and runs here. A
// table without an entry of the set falls back to a plainer one, never to a
// wider one the run was held from.
template <class Entry>
const Entry& ForInstructionSet(std::span<const Entry> table, InstructionSet chosen) {
  auto setOf = [](const Entry& e) {
    if constexpr (std::is_pointer_v<Entry>) {
      return e->isa;
    } else {
      return e.isa;
    }
  };
  const Entry* pick = &table.front();
  for (const Entry& e : table) {
    if (setOf(e) <= chosen && ProcessorHas(setOf(e))) pick = &e;
  }
  return *pick;
}

}  // namespace platform
