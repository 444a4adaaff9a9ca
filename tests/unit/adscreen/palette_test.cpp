// The fades over a recording PC: pass counts, sums, the key test and the
// start-up palette written at the end of every fade-in.
#include "palette.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "recording_adapter.h"

namespace {

using adscreen::PaletteTable;
using adscreen_test::Pc;
using adscreen_test::Repeat;
using adscreen_test::Trace;

// A palette whose largest byte is m, with smaller bytes scattered about, so
// that a pass that skips or double-steps a byte shows in the pass count.
PaletteTable PaletteWithLargest(int m) {
  PaletteTable p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(m == 0 ? 0 : (i * 7) % (m + 1));
  p[p.size() / 2] = static_cast<uint8_t>(m);
  return p;
}

int Sum(const PaletteTable& p) {
  int s = 0;
  for (uint8_t b : p) s += b;
  return s;
}

PaletteTable Stepped(const PaletteTable& from, const PaletteTable& toward, int passes) {
  PaletteTable p = from;
  for (size_t i = 0; i < p.size(); ++i) {
    int v = from[i] < toward[i] ? std::min<int>(from[i] + passes, toward[i]) : std::max<int>(from[i] - passes, toward[i]);
    p[i] = static_cast<uint8_t>(v);
  }
  return p;
}

void StartWith(const PaletteTable& startUp) {
  adscreen_test::ResetPc();
  Pc().dac = startUp;
  adscreen::CapturePalette();
  Pc().events.clear();
  Pc().writes.clear();
}

TEST(CapturePaletteTest, ReadsOnceCopiesAndSums) {
  PaletteTable p = PaletteWithLargest(63);
  adscreen_test::ResetPc();
  Pc().dac = p;
  adscreen::CapturePalette();
  EXPECT_EQ(Trace(), "P ");
  EXPECT_EQ(adscreen::SavedPalette, p);
  EXPECT_EQ(adscreen::WorkingPalette, p);
  EXPECT_EQ(adscreen::SavedSum, Sum(p));
}

TEST(CapturePaletteTest, TheLargestPossibleSumFitsInSixteenBits) {
  PaletteTable white;
  white.fill(63);
  StartWith(white);
  EXPECT_EQ(adscreen::SavedSum, 768 * 63);
}

struct FadeCase {
  int largest;
  uint16_t delayMs;
};

void PrintTo(const FadeCase& c, std::ostream* os) { *os << "largest " << c.largest << ", " << c.delayMs << " ms"; }

class FadeOutTest : public ::testing::TestWithParam<FadeCase> {};

TEST_P(FadeOutTest, TakesOnePassPerStepOfTheLargestByte) {
  const FadeCase c = GetParam();
  PaletteTable start = PaletteWithLargest(c.largest);
  StartWith(start);
  adscreen::FadeOut(c.delayMs);
  int passes = std::max(c.largest, 1);  // a black palette still takes one pass
  EXPECT_EQ(Trace(), Repeat("W D" + std::to_string(c.delayMs) + " ", passes)) << "no key is asked for";
  ASSERT_EQ(static_cast<int>(Pc().writes.size()), passes);
  for (int k = 0; k < passes; ++k) {
    EXPECT_EQ(Pc().writes[static_cast<size_t>(k)], Stepped(start, PaletteTable{}, k + 1)) << "pass " << k + 1;
  }
  EXPECT_EQ(Pc().writes.back(), PaletteTable{});
  EXPECT_EQ(adscreen::WorkingSum, 0);
}

TEST_P(FadeOutTest, NoKeyEndsIt) {
  const FadeCase c = GetParam();
  StartWith(PaletteWithLargest(c.largest));
  Pc().keys = {{0, 'x'}};
  adscreen::FadeOut(c.delayMs);
  EXPECT_EQ(static_cast<int>(Pc().writes.size()), std::max(c.largest, 1));
}

INSTANTIATE_TEST_SUITE_P(Largest, FadeOutTest,
                         ::testing::Values(FadeCase{0, 10}, FadeCase{1, 0}, FadeCase{2, 10},
                                           FadeCase{21, 0}, FadeCase{63, 10}));

class FadeInTest : public ::testing::TestWithParam<FadeCase> {};

TEST_P(FadeInTest, FromBlackTakesOnePassPerStepThenWritesTheStartUpPalette) {
  const FadeCase c = GetParam();
  PaletteTable saved = PaletteWithLargest(c.largest);
  StartWith(saved);
  adscreen::WorkingPalette = PaletteTable{};
  adscreen::FadeIn(c.delayMs);
  int passes = std::max(c.largest, 1);
  std::string pass = "W D" + std::to_string(c.delayMs) + " ";
  // The key question comes only while the sums differ: not after the last pass.
  EXPECT_EQ(Trace(), Repeat(pass + "?n ", passes - 1) + pass + "W ");
  ASSERT_EQ(static_cast<int>(Pc().writes.size()), passes + 1);
  for (int k = 0; k < passes; ++k) {
    EXPECT_EQ(Pc().writes[static_cast<size_t>(k)], Stepped(PaletteTable{}, saved, k + 1)) << "pass " << k + 1;
  }
  EXPECT_EQ(Pc().writes.back(), saved);
  EXPECT_EQ(adscreen::WorkingSum, adscreen::SavedSum);
}

INSTANTIATE_TEST_SUITE_P(Largest, FadeInTest,
                         ::testing::Values(FadeCase{0, 0}, FadeCase{1, 10}, FadeCase{2, 0},
                                           FadeCase{40, 10}, FadeCase{63, 0}));

// A key that is there after pass k of a fade-in from black stops it after
// that pass; the working bytes stay partly raised and the next fade-out
// starts from them.
class KeyDuringFadeInTest : public ::testing::TestWithParam<int> {};

TEST_P(KeyDuringFadeInTest, StopsAfterTheCurrentPassAndLeavesTheRaisedBytes) {
  const int k = GetParam();
  PaletteTable saved = adscreen::VgaDefaultPalette();
  StartWith(saved);
  adscreen::WorkingPalette = PaletteTable{};
  Pc().keys = {{k, ' '}};
  adscreen::FadeIn(10);
  EXPECT_EQ(Trace(), Repeat("W D10 ?n ", k - 1) + "W D10 ?y W ");
  EXPECT_EQ(Pc().writes.back(), saved);
  PaletteTable raised = Stepped(PaletteTable{}, saved, k);
  EXPECT_EQ(adscreen::WorkingPalette, raised);
  EXPECT_EQ(adscreen::WorkingSum, Sum(raised));
  EXPECT_EQ(Pc().readsDone, 0) << "the key is left waiting";

  Pc().writes.clear();
  Pc().events.clear();
  adscreen::FadeOut(10);
  ASSERT_EQ(static_cast<int>(Pc().writes.size()), k) << "from bytes raised k times";
  EXPECT_EQ(Pc().writes.front(), Stepped(raised, PaletteTable{}, 1));
  EXPECT_EQ(Pc().writes.back(), PaletteTable{});
}

INSTANTIATE_TEST_SUITE_P(AfterPass, KeyDuringFadeInTest, ::testing::Values(1, 2, 30, 62));

TEST(FadeInTest, AKeyAfterTheLastPassDoesNotCountTheSumsAreEqual) {
  PaletteTable saved = PaletteWithLargest(3);
  StartWith(saved);
  adscreen::WorkingPalette = PaletteTable{};
  Pc().keys = {{3, ' '}};
  adscreen::FadeIn(0);
  EXPECT_EQ(Trace(), "W D0 ?n W D0 ?n W D0 W ");
}

TEST(FadeInTest, FromAPartlyRaisedPaletteRaisesOnlyWhatIsBelow) {
  PaletteTable saved = PaletteWithLargest(10);
  StartWith(saved);
  PaletteTable partly = Stepped(PaletteTable{}, saved, 6);
  adscreen::WorkingPalette = partly;
  adscreen::FadeIn(0);
  EXPECT_EQ(static_cast<int>(Pc().writes.size()), 4 + 1);
  EXPECT_EQ(Pc().writes.front(), Stepped(partly, saved, 1));
  EXPECT_EQ(Pc().writes.back(), saved);
}

TEST(VgaDefaultPaletteTest, HasTheTextColoursWhereTheAttributeControllerLooks) {
  PaletteTable p = adscreen::VgaDefaultPalette();
  auto reg = [&](int colour) {
    size_t at = static_cast<size_t>(adscreen::AttributeRegister(colour)) * 3;
    return std::array<int, 3>{p[at], p[at + 1], p[at + 2]};
  };
  const std::array<int, 3> expected[16] = {
      {0, 0, 0},   {0, 0, 42},  {0, 42, 0},  {0, 42, 42},  {42, 0, 0},  {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(reg(colour), expected[colour]) << "colour " << colour;
  EXPECT_EQ(*std::max_element(p.begin(), p.end()), 63) << "a whole fade is 63 passes";
  EXPECT_EQ(p[248 * 3], 0);
  EXPECT_EQ(std::vector<int>(p.begin() + 64 * 3, p.begin() + 65 * 3), (std::vector<int>{63, 31, 31}))
      << "the light red of the 256-colour set";
}

}  // namespace
