/*
 * Probes the processor once per instruction set, then settles one for the run: a set named in the
 * environment if the processor has it, else the widest found. Enum values index both the names and
 * the probe results, so their orders must agree.
 */
#include "platform/instruction_sets.h"

#include <array>
#include <cstdlib>

namespace platform {
namespace {

constexpr std::span kNames{kInstructionSetNames};

bool Probe(InstructionSet set) {
#if defined(__x86_64__) || defined(__i386__)
  switch (set) {
    case InstructionSet::kScalar: return true;
    case InstructionSet::kSsse3: return __builtin_cpu_supports("ssse3");
    case InstructionSet::kAvx2: return __builtin_cpu_supports("avx2");
  }
  return false;
#else
  return set == InstructionSet::kScalar;
#endif
}

InstructionSet Best() {
  // With three names i takes 2, then 1; index 0 needs no probe and is the return below.
  for (size_t i = kNames.size(); i-- > 1;) {
    if (ProcessorHas(static_cast<InstructionSet>(i))) return static_cast<InstructionSet>(i);
  }
  return InstructionSet::kScalar;
}

}  // namespace

bool ProcessorHas(InstructionSet set) {
  // Asked for every table look-up; the processor's answer does not change.
  static const std::array<bool, std::size(kInstructionSetNames)> has = [] {
    std::array<bool, std::size(kInstructionSetNames)> all{};
    for (size_t i = 0; i < all.size(); ++i) all[i] = Probe(static_cast<InstructionSet>(i));
    return all;
  }();
  return has[static_cast<size_t>(set)];
}

InstructionSet PickInstructionSet(std::string_view forced) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    const auto set = static_cast<InstructionSet>(i);
    // "avx2" forced where only ssse3 runs fails here, and Best gives kSsse3.
    if (kNames[i] == forced && ProcessorHas(set)) return set;
  }
  return Best();
}

InstructionSet RunInstructionSet() {
  static const InstructionSet chosen = [] {
    const char* forced = std::getenv("KIT_KERNEL");
    // A string_view must not be built from the null of an unset variable.
    return PickInstructionSet(forced != nullptr ? forced : "");
  }();
  return chosen;
}

}  // namespace platform
