// Text memory drawn on a terminal: what DrawTextMemory sends, fed into the
// e2e harness's screen model, cell by cell.
#include "text_screen.h"

#include <gtest/gtest.h>

#include "advert_image.h"
#include "platform/cp437.h"
#include "pty_harness.h"

namespace {

using adscreen::ColourDepth;
using adscreen::PaletteTable;

testkit::Color Expected(int colour, const PaletteTable& dac, ColourDepth depth) {
  size_t at = static_cast<size_t>(adscreen::AttributeRegister(colour)) * 3;
  int r = adscreen::Component8(dac[at]), g = adscreen::Component8(dac[at + 1]),
      b = adscreen::Component8(dac[at + 2]);
  if (depth == ColourDepth::kXterm256)
    return testkit::Color::indexed(adscreen::NearestXterm256(r, g, b));
  return testkit::Color::rgb(r, g, b);
}

bool IsBlank(uint8_t c) { return c == ' ' || c == 0 || c == 255; }

// Every cell of the model shows the image's glyph in the colours the DAC
// gives its attribute (the foreground only where a glyph shows it).
void ExpectShows(const testkit::Screen& screen, const PaletteTable& dac, ColourDepth depth,
                 int rows = 25, int columns = 80) {
  int wrong = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      size_t at = static_cast<size_t>((row - 1) * 80 + column - 1) * 2;
      uint8_t glyph = adscreen::AdvertImage[at], attr = adscreen::AdvertImage[at + 1];
      const testkit::Cell& cell = screen.cell(row, column);
      bool ok = cell.glyph == (IsBlank(glyph) ? " " : platform::kCp437Utf8[glyph]);
      bool fullBlock = glyph == 0xDB && !(attr & 0x80);
      if (!fullBlock) ok = ok && cell.attr.bg == Expected((attr >> 4) & 7, dac, depth);
      if (!IsBlank(glyph)) {
        ok = ok && cell.attr.fg == Expected(attr & 15, dac, depth) &&
             cell.attr.blink == ((attr & 0x80) != 0);
      }
      if (!ok && ++wrong <= 5) {
        ADD_FAILURE() << "row " << row << " column " << column << ": " << cell.glyph << " "
                      << cell.attr;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

class DrawTest : public ::testing::TestWithParam<ColourDepth> {};

TEST_P(DrawTest, FullPaletteThenBlackAfterAFadeOut) {
  const ColourDepth depth = GetParam();
  testkit::Screen screen;
  adscreen::TerminalCells shown;
  std::string out;
  PaletteTable full = adscreen::VgaDefaultPalette();
  adscreen::DrawTextMemory(adscreen::AdvertImage, full, depth, 80, 25, shown, out);
  screen.feed(out);
  ExpectShows(screen, full, depth);

  // The fade-out's passes, down to black.
  PaletteTable dac = full;
  for (int pass = 0; pass < 63; ++pass) {
    for (uint8_t& b : dac) b = b > 0 ? b - 1 : 0;
    out.clear();
    adscreen::DrawTextMemory(adscreen::AdvertImage, dac, depth, 80, 25, shown, out);
    screen.feed(out);
  }
  ExpectShows(screen, PaletteTable{}, depth);
  EXPECT_EQ(screen.cell(1, 4).attr.fg, Expected(0, PaletteTable{}, depth)) << "the name is black";
}

TEST_P(DrawTest, KeepsTheCursorAndTheTerminalsColours) {
  testkit::Screen screen;
  screen.feed("\x1b[25;1Hprompt$ ");
  adscreen::TerminalCells shown;
  std::string out;
  adscreen::DrawTextMemory(adscreen::AdvertImage, adscreen::VgaDefaultPalette(), GetParam(), 80, 25,
                           shown, out);
  screen.feed(out);
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorCol(), 9);
  EXPECT_EQ(screen.currentAttr(), testkit::Attr{});
}

TEST_P(DrawTest, SendsOnlyWhatChanged) {
  const ColourDepth depth = GetParam();
  testkit::Screen screen;
  adscreen::TerminalCells shown;
  std::string out;
  PaletteTable dac = adscreen::VgaDefaultPalette();
  adscreen::DrawTextMemory(adscreen::AdvertImage, dac, depth, 80, 25, shown, out);
  screen.feed(out);
  size_t full = out.size();

  out.clear();
  adscreen::DrawTextMemory(adscreen::AdvertImage, dac, depth, 80, 25, shown, out);
  EXPECT_EQ(out, "") << "nothing changed";

  // Brown (register 20) is the cabinet's background alone.
  dac[20 * 3] = 10;
  dac[20 * 3 + 1] = 5;
  out.clear();
  adscreen::DrawTextMemory(adscreen::AdvertImage, dac, depth, 80, 25, shown, out);
  EXPECT_GT(out.size(), 0u);
  EXPECT_LT(out.size(), full / 4);
  screen.feed(out);
  ExpectShows(screen, dac, depth);
}

TEST_P(DrawTest, ASmallerTerminalGetsTheTopLeftCorner) {
  testkit::Screen screen(10, 40);
  adscreen::TerminalCells shown;
  std::string out;
  PaletteTable dac = adscreen::VgaDefaultPalette();
  adscreen::DrawTextMemory(adscreen::AdvertImage, dac, GetParam(), 40, 10, shown, out);
  screen.feed(out);
  ExpectShows(screen, dac, GetParam(), 10, 40);
}

INSTANTIATE_TEST_SUITE_P(Depths, DrawTest,
                         ::testing::Values(ColourDepth::kTrueColour, ColourDepth::kXterm256),
                         [](const auto& info) {
                           return std::string(info.param == ColourDepth::kTrueColour ? "TrueColour"
                                                                                     : "Xterm256");
                         });

TEST(NearestXterm256Test, PicksTheCubeOrTheGreyRamp) {
  struct Case {
    int r, g, b, expected;
  };
  const Case cases[] = {
      {0, 0, 0, 16},        {255, 255, 255, 231}, {170, 0, 0, 124}, {255, 85, 85, 203},
      {85, 85, 85, 240},    {128, 128, 128, 244}, {0, 0, 170, 19},  {170, 85, 0, 130},
      {238, 238, 238, 255}, {8, 8, 8, 232},       {4, 0, 0, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adscreen::NearestXterm256(c.r, c.g, c.b), c.expected)
        << c.r << "," << c.g << "," << c.b;
  }
}

TEST(Component8Test, SpansTheWholeRange) {
  EXPECT_EQ(adscreen::Component8(0), 0);
  EXPECT_EQ(adscreen::Component8(21), 85);
  EXPECT_EQ(adscreen::Component8(42), 170);
  EXPECT_EQ(adscreen::Component8(63), 255);
}

}  // namespace
