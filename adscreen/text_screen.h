// Colour text memory shown on a terminal: the cells go through the attribute
// controller and the DAC to terminal colours, and only cells whose look
// changed are sent again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "palette_table.h"

namespace adscreen {

enum class ColourDepth {
  kXterm256,    // the nearest of xterm's fixed colours 16-255
  kTrueColour,  // 24-bit SGR colours
};

// A 6-bit DAC component as an 8-bit terminal one.
constexpr int Component8(int v) { return (v * 255 + 31) / 63; }

// The xterm colour (16-255: the 6x6x6 cube and the grey ramp) nearest to an
// 8-bit colour. Colours 0-15 are left out: terminals theme them.
int NearestXterm256(int r, int g, int b);

// How one cell looks on the terminal. A colour that the glyph does not show
// (the foreground of a blank, the background of a steady full block) is
// kNoColour, so that a change to it redraws nothing.
inline constexpr uint32_t kNoColour = 0xFFFFFFFFu;
struct ShownCell {
  bool valid = false;  // false: the terminal shows something else there
  uint8_t glyph = 0;
  bool blink = false;
  uint32_t fg = kNoColour;  // 0xRRGGBB, or an xterm colour number
  uint32_t bg = kNoColour;
  bool operator==(const ShownCell&) const = default;
};

struct TerminalCells {
  std::array<ShownCell, 25 * 80> cells{};
};

// How one cell of text memory looks with the given DAC.
ShownCell LookOfCell(uint8_t glyph, uint8_t attribute, const PaletteTable& dac, ColourDepth depth);

// Appends to out what makes the terminal show text memory (80 x 25 cells,
// character then attribute) at its top-left corner, cut to columns x rows,
// sending only cells that differ from shown, which it updates. The cursor
// and the terminal's own colours are saved before and restored after; out
// stays empty when nothing changed.
void DrawTextMemory(std::span<const uint8_t, 4000> text, const PaletteTable& dac, ColourDepth depth,
                    int columns, int rows, TerminalCells& shown, std::string& out);

}  // namespace adscreen
