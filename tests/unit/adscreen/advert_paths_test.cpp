// Both paths of the advert over a recording PC, as traces of what it asks of
// the PC (recording_adapter.h spells the trace).
#include "advert.h"

#include <gtest/gtest.h>

#include "advert_image.h"
#include "coderkit/contact.h"
#include "palette.h"
#include "recording_adapter.h"

namespace {

using adscreen_test::RecordingPc;
using adscreen_test::Repeat;
using adscreen_test::Trace;

const std::string kLines =
    "L\"QUAYSIDE BBS -- (207) 555-0142\" L\"" + std::string(coderkit::kContactWeb) + "\" ";

// A whole fade of n passes with the given delay, and a whole fade-in.
std::string Out(int n, int ms) { return Repeat("W D" + std::to_string(ms) + " ", n); }
std::string In(int n, int ms) {
  std::string pass = "W D" + std::to_string(ms) + " ";
  return Repeat(pass + "?n ", n - 1) + pass + "W ";
}
// A fade-in cut short by a waiting key after pass n.
std::string InCut(int n, int ms) {
  std::string pass = "W D" + std::to_string(ms) + " ";
  return Repeat(pass + "?n ", n - 1) + pass + "?y W ";
}

int RunAdvertOnPc(RecordingPc& pc) {
  try {
    adscreen::RunAdvert(pc);
  } catch (const adscreen_test::ProgramEnded& end) {
    return end.exitCode;
  }
  ADD_FAILURE() << "RunAdvert returned";
  return -1;
}

void StartPc(RecordingPc& pc, uint8_t mode) {
  pc.videoMode = mode;
  pc.dac = adscreen::VgaDefaultPalette();
}

// Palette writes, by the end of each stage of a colour run with the VGA's
// default palette (63 steps): first fade-out, fade-in with the start-up write.
constexpr int kAfterFirstFadeOut = 63;
constexpr int kAfterFadeIn = kAfterFirstFadeOut + 64;

struct ColourCase {
  const char* name;
  uint8_t mode;
  std::vector<adscreen_test::TypedKey> keys;
  std::string expected;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourPathTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourPathTest, Trace) {
  const ColourCase& c = GetParam();
  RecordingPc pc;
  StartPc(pc, c.mode);
  pc.keys = c.keys;
  EXPECT_EQ(RunAdvertOnPc(pc), 0);
  EXPECT_EQ(Trace(pc), c.expected);
  EXPECT_EQ(pc.writes.back(), adscreen::VgaDefaultPalette())
      << "the start-up palette is shown at exit";
}

const std::string kStart = "P B " + Out(63, 0) + "C ";
const std::string kClose = "X G1,24 " + kLines;

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourPathTest,
    ::testing::Values(
        ColourCase{"KeyAfterTheFadeIn",
                   3,
                   {{kAfterFadeIn, 'q'}},
                   kStart + In(63, 10) + "?y K113 " + Out(63, 10) + kClose + In(63, 0) + "E0 "},
        // The first fade-out runs through; the fade-in stops after one pass;
        // no working byte is above 1, so the closing fade-out is one pass.
        ColourCase{"KeyTypedAhead",
                   3,
                   {{0, 'q'}},
                   kStart + InCut(1, 10) + "?y K113 " + Out(1, 10) + kClose + In(63, 0) + "E0 "},
        // Pressed during the fade-in: the closing fade-out starts from the
        // bytes raised 20 times.
        ColourCase{"KeyDuringTheFadeIn",
                   3,
                   {{kAfterFirstFadeOut + 20, ' '}},
                   kStart + InCut(20, 10) + "?y K32 " + Out(20, 10) + kClose + In(63, 0) + "E0 "},
        // An extended key's second code is still waiting at the last fade-in,
        // which stops after one pass; that code is never read.
        ColourCase{"ExtendedKey",
                   3,
                   {{kAfterFadeIn, 0}, {kAfterFadeIn, 72}},
                   kStart + In(63, 10) + "?y K0 " + Out(63, 10) + kClose + InCut(1, 0) + "E0 "},
        ColourCase{"ModeZero",
                   0,
                   {{kAfterFadeIn, 'q'}},
                   kStart + In(63, 10) + "?y K113 " + Out(63, 10) + kClose + In(63, 0) + "E0 "},
        ColourCase{"ModeTwo",
                   2,
                   {{kAfterFadeIn, 'q'}},
                   kStart + In(63, 10) + "?y K113 " + Out(63, 10) + kClose + In(63, 0) + "E0 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColourPathTest, WaitsForTheKeyByAskingAgainAndAgain) {
  RecordingPc pc;
  StartPc(pc, 3);
  // The fade-in asks 62 times; the key is there at the wait's third question.
  pc.keys = {{kAfterFadeIn, 'q', 64}};
  EXPECT_EQ(RunAdvertOnPc(pc), 0);
  EXPECT_EQ(Trace(pc), kStart + In(63, 10) + "?n D10 ?n D10 ?y K113 " + Out(63, 10) + kClose +
                           In(63, 0) + "E0 ");
}

TEST(ColourPathTest, WithoutAKeyboardTheWaitEndsAtOnce) {
  RecordingPc pc;
  StartPc(pc, 3);
  pc.keyboard = false;
  EXPECT_EQ(RunAdvertOnPc(pc), 0);
  EXPECT_EQ(Trace(pc), kStart + In(63, 10) + "?n K0 " + Out(63, 10) + kClose + In(63, 0) + "E0 ");
}

TEST(ColourPathTest, ABlackStartUpPaletteMakesEveryFadeOnePass) {
  RecordingPc pc;
  pc.keys = {{2, 'q'}};
  EXPECT_EQ(RunAdvertOnPc(pc), 0);
  EXPECT_EQ(Trace(pc), "P B W D0 C W D10 W ?y K113 W D10 " + kClose + "W D0 W E0 ");
}

TEST(MonochromePathTest, WritesTheFirst24RowsAndNoPalette) {
  RecordingPc pc;
  StartPc(pc, 7);
  pc.keys = {{0, 'q'}};
  EXPECT_EQ(RunAdvertOnPc(pc), 0);
  EXPECT_EQ(Trace(pc), "P B X c*1920 ?y X K113 G1,24 L\"\" " + kLines + "E0 ");
  EXPECT_EQ(pc.dacReads, 1) << "the start-up read still happens";
  EXPECT_TRUE(pc.writes.empty());
  std::string written;
  for (const auto& e : pc.events) {
    if (e.kind == adscreen_test::Event::kWriteChar) written.push_back(static_cast<char>(e.value));
  }
  std::string rows;
  for (int cell = 0; cell < 24 * 80; ++cell)
    rows.push_back(static_cast<char>(adscreen::AdvertImage[cell * 2]));
  EXPECT_EQ(written, rows) << "characters only, row 25 left out";
}

TEST(MonochromePathTest, WithoutAKeyboardTheWaitEndsAtOnce) {
  RecordingPc pc;
  StartPc(pc, 7);
  pc.keyboard = false;
  EXPECT_EQ(RunAdvertOnPc(pc), 0);
  EXPECT_EQ(Trace(pc), "P B X c*1920 ?n X K0 G1,24 L\"\" " + kLines + "E0 ");
}

TEST(IsMonochromeTest, OnlyModeSeven) {
  for (int mode : {0, 1, 2, 3, 7}) {
    RecordingPc pc;
    pc.videoMode = static_cast<uint8_t>(mode);
    EXPECT_EQ(adscreen::IsMonochrome(pc), mode == 7) << "mode " << mode;
  }
}

}  // namespace
