#include "palette_table.h"

#include <cstddef>

namespace adscreen {
namespace {

// The 256-colour default from register 32 to 247: nine runs of 24 hues
// (three brightnesses, each at three saturations); 248-255 stay black. Its
// sixteen greys (16-31) and the first hue runs fall below register 64, where
// the text colours stand instead.
constexpr uint8_t kRunLevels[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

// The hue wheel from blue through magenta, red, yellow, green and cyan, as
// level numbers for red, green and blue.
constexpr uint8_t kWheel[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

void SetRegister(PaletteTable& table, int reg, int r, int g, int b) {
  std::size_t at = static_cast<std::size_t>(reg) * 3;
  table[at] = static_cast<uint8_t>(r);
  table[at + 1] = static_cast<uint8_t>(g);
  table[at + 2] = static_cast<uint8_t>(b);
}

}  // namespace

PaletteTable VgaDefaultPalette() {
  PaletteTable table{};
  // Text colour n: bits 0, 1, 2 give 42 of blue, green, red; bits 3, 4, 5 add 21.
  for (int reg = 0; reg < 64; ++reg) {
    auto part = [reg](int high, int low) {
      return 42 * ((reg >> high) & 1) + 21 * ((reg >> low) & 1);
    };
    SetRegister(table, reg, part(2, 5), part(1, 4), part(0, 3));
  }
  for (int reg = 64; reg < 248; ++reg) {
    int run = (reg - 32) / 24;
    const uint8_t* hue = kWheel[(reg - 32) % 24];
    const uint8_t* level = kRunLevels[run];
    SetRegister(table, reg, level[hue[0]], level[hue[1]], level[hue[2]]);
  }
  return table;
}

}  // namespace adscreen
