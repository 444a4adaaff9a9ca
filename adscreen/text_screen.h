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
  kXterm256,      // the nearest of xterm's fixed colours 16-255
  kTrueColour,    // 24-bit SGR colours
  kColours16,     // the nearest of the terminal's 16 colours (SGR 30-37, 90-97)
  kColours8,      // the nearest of its first 8
  kLinuxPalette,  // the Linux console: the 16 attribute colours, the DAC its palette
};

// A 6-bit DAC component as an 8-bit terminal one.
constexpr int Component8(int v) { return (v * 255 + 31) / 63; }

// The xterm colour (16-255: the 6x6x6 cube and the grey ramp) nearest to an
// 8-bit colour. Colours 0-15 are left out: terminals theme them.
int NearestXterm256(int r, int g, int b);

// The terminal colour (0 to count - 1, count 8 or 16) nearest to an 8-bit
// colour, the 16 taken at their VGA values so that the default palette
// shows as the terminal's own colours. Of 8, a bright colour's dim half.
int NearestBasic(int r, int g, int b, int count);

// The SGR (and Linux palette) number of attribute colour 0-15: the PC counts
// blue as 1, the terminal counts red as 1. The map is its own inverse.
constexpr int AnsiColourOf(int colour) {
  constexpr int kSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (colour & 8) | kSwap[colour & 7];
}

inline constexpr uint32_t kNoColour = 0xFFFFFFFFu;

// The Linux console's 16 palette entries (0xRRGGBB) as last sent; kNoColour
// for an entry never sent.
using LinuxPalette = std::array<uint32_t, 16>;

// Appends an ESC ] P n rrggbb for each of the console's entries whose colour
// in dac (through the attribute controller) differs from sent, which it
// updates.
void LinuxPaletteChanges(const PaletteTable& dac, LinuxPalette& sent, std::string& out);

// How one cell looks on the terminal. A colour that the glyph does not show
// (the foreground of a blank, the background of a steady full block) is
// kNoColour, so that a change to it redraws nothing.
struct ShownCell {
  bool valid = false;  // false: the terminal shows something else there
  uint8_t glyph = 0;
  bool blink = false;
  uint32_t fg = kNoColour;  // 0xRRGGBB, or the terminal's colour number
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
