/*
 * Checks how a run picks its instruction set and how a table of entries by set is searched for it.
 * What is expected is worked out from ProcessorHas at run time, so the tests hold on processors
 * with and without the wider sets. PickInstructionSet turns a forced name into a set, and
 * ForInstructionSet turns a set into a table entry.
 */
#include "platform/instruction_sets.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

namespace {

using platform::InstructionSet;

// Goes from the plainest set to the widest; BestHere relies on this order.
constexpr std::array kEverySet = {InstructionSet::kScalar, InstructionSet::kSsse3,
                                  InstructionSet::kAvx2};

// Keeps the last set that the processor has: with SSSE3 but no AVX2, best goes from kScalar to
// kSsse3 and stays there.
InstructionSet BestHere() {
  InstructionSet best = InstructionSet::kScalar;
  for (InstructionSet set : kEverySet) {
    if (platform::ProcessorHas(set)) best = set;
  }
  return best;
}

TEST(InstructionSets, ThePlainOneRunsEverywhere) {
  EXPECT_TRUE(platform::ProcessorHas(InstructionSet::kScalar));
  // A wider set implies the narrower ones on every processor that has it.
  if (platform::ProcessorHas(InstructionSet::kAvx2)) {
    EXPECT_TRUE(platform::ProcessorHas(InstructionSet::kSsse3));
  }
}

TEST(InstructionSets, ANamedSetWinsWhereTheProcessorHasItElseTheBest) {
  const InstructionSet best = BestHere();
  struct Case {
    std::string forced;
    InstructionSet want;
    const char* why;
  };
  std::vector<Case> cases = {
      {"", best, "nothing forced"},
      {"no-such-set", best, "a name of no set"},
      {"AVX2", best, "names are exact, as KIT_KERNEL has always taken them"},
      {"scalar ", best, "no trimming either"},
  };
  for (InstructionSet set : kEverySet) {
    // On a processor without AVX2, forcing that set by its own name is expected to give best, not
    // an error.
    cases.push_back({std::string(platform::NameOf(set)), platform::ProcessorHas(set) ? set : best,
                     "a set the processor lacks gives the best it has"});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(platform::PickInstructionSet(c.forced), c.want) << '"' << c.forced << "\": " << c.why;
  }
}

// A coder's table with no entry of its own for SSSE3, as the name scan has.
struct Entry {
  InstructionSet isa;
  int id;
};
// The ids leave out 1, so a result of 0 for kSsse3 shows a step down to the plain entry.
constexpr std::array kTable = {Entry{InstructionSet::kScalar, 0}, Entry{InstructionSet::kAvx2, 2}};

TEST(ForInstructionSet, TakesTheWidestEntryAtMostTheRunsSet) {
  const bool avx2 = platform::ProcessorHas(InstructionSet::kAvx2);
  struct Case {
    InstructionSet chosen;
    int want;
    const char* why;
  };
  // Two limits apply: an entry may be no wider than the chosen set, and the processor must have
  // it. So kSsse3 gives 0 even where AVX2 runs, and kAvx2 gives 0 where it does not.
  const Case cases[] = {
      {InstructionSet::kScalar, 0, "a plain run stays plain"},
      {InstructionSet::kSsse3, 0, "no entry of the set: a plainer one, never a wider"},
      {InstructionSet::kAvx2, avx2 ? 2 : 0, "the set's own entry where it runs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ForInstructionSet(std::span<const Entry>(kTable), c.chosen).id, c.want)
        << platform::NameOf(c.chosen) << ": " << c.why;
    // The coders' tables of pointers take the same path.
    const std::array<const Entry*, 2> pointers = {&kTable[0], &kTable[1]};
    EXPECT_EQ(platform::ForInstructionSet(std::span<const Entry* const>(pointers), c.chosen)->id,
              c.want)
        << platform::NameOf(c.chosen);
  }
}

}  // namespace
