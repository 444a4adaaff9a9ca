#include "text_screen.h"

#include <algorithm>
#include <cstdlib>

#include "platform/cp437.h"

namespace adscreen {
namespace {

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int NearestCubeStep(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
  }
  return best;
}

int Distance2(int r, int g, int b, int r2, int g2, int b2) {
  return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
}

bool IsBlankGlyph(uint8_t c) { return c == 0 || c == ' ' || c == 255; }

uint32_t ShownColour(int colour, const PaletteTable& dac, ColourDepth depth) {
  size_t at = static_cast<size_t>(AttributeRegister(colour)) * 3;
  int r = Component8(dac[at]);
  int g = Component8(dac[at + 1]);
  int b = Component8(dac[at + 2]);
  if (depth == ColourDepth::kXterm256) return static_cast<uint32_t>(NearestXterm256(r, g, b));
  return static_cast<uint32_t>((r << 16) | (g << 8) | b);
}

// The colour part of an SGR sequence: 38 for the foreground, 48 for the back.
void AppendColour(int which, uint32_t colour, ColourDepth depth, std::string& out) {
  out += std::to_string(which);
  if (depth == ColourDepth::kXterm256) {
    out += ";5;" + std::to_string(colour);
  } else {
    out += ";2;" + std::to_string(colour >> 16) + ";" + std::to_string((colour >> 8) & 0xFF) + ";" +
           std::to_string(colour & 0xFF);
  }
}

// What the terminal's current rendition is, as far as this drawing set it.
struct Rendition {
  bool blink = false;
  uint32_t fg = kNoColour;  // kNoColour: the terminal's default
  uint32_t bg = kNoColour;
};

void SetRendition(const ShownCell& cell, ColourDepth depth, Rendition& now, std::string& out) {
  std::string params;
  auto add = [&](auto&& part) {
    if (!params.empty()) params += ';';
    part();
  };
  if (cell.blink != now.blink) add([&] { params += cell.blink ? "5" : "25"; });
  if (cell.fg != kNoColour && cell.fg != now.fg)
    add([&] { AppendColour(38, cell.fg, depth, params); });
  if (cell.bg != kNoColour && cell.bg != now.bg)
    add([&] { AppendColour(48, cell.bg, depth, params); });
  if (params.empty()) return;
  out += "\x1b[" + params + "m";
  now.blink = cell.blink;
  if (cell.fg != kNoColour) now.fg = cell.fg;
  if (cell.bg != kNoColour) now.bg = cell.bg;
}

}  // namespace

int NearestXterm256(int r, int g, int b) {
  int cr = NearestCubeStep(r), cg = NearestCubeStep(g), cb = NearestCubeStep(b);
  int cube = 16 + 36 * cr + 6 * cg + cb;
  int cubeDistance = Distance2(r, g, b, kCubeLevels[cr], kCubeLevels[cg], kCubeLevels[cb]);
  // The grey ramp 232-255 runs 8, 18, ..., 238.
  int step = std::clamp(((r + g + b) / 3 - 3) / 10, 0, 23);
  int bestGrey = step;
  for (int s = std::max(0, step - 1); s <= std::min(23, step + 1); ++s) {
    int v = 8 + 10 * s, best = 8 + 10 * bestGrey;
    if (Distance2(r, g, b, v, v, v) < Distance2(r, g, b, best, best, best)) bestGrey = s;
  }
  int grey = 8 + 10 * bestGrey;
  return Distance2(r, g, b, grey, grey, grey) < cubeDistance ? 232 + bestGrey : cube;
}

ShownCell LookOfCell(uint8_t glyph, uint8_t attribute, const PaletteTable& dac, ColourDepth depth) {
  ShownCell cell;
  cell.valid = true;
  cell.glyph = glyph;
  cell.blink = (attribute & 0x80) != 0;
  cell.fg = ShownColour(attribute & 0x0F, dac, depth);
  cell.bg = ShownColour((attribute >> 4) & 0x07, dac, depth);
  if (IsBlankGlyph(glyph)) {
    cell.glyph = ' ';
    cell.fg = kNoColour;
    cell.blink = false;  // nothing there to blink
  } else if (glyph == 0xDB && !cell.blink) {
    cell.bg = kNoColour;
  }
  return cell;
}

void DrawTextMemory(std::span<const uint8_t, 4000> text, const PaletteTable& dac, ColourDepth depth,
                    int columns, int rows, TerminalCells& shown, std::string& out) {
  std::string draw;
  Rendition now;
  columns = std::min(columns, 80);
  rows = std::min(rows, 25);
  for (int row = 0; row < rows; ++row) {
    int cursor = -1;  // the column the terminal's cursor stands at on this row
    for (int column = 0; column < columns; ++column) {
      size_t index = static_cast<size_t>(row * 80 + column);
      ShownCell look = LookOfCell(text[index * 2], text[index * 2 + 1], dac, depth);
      if (shown.cells[index] == look) continue;
      if (cursor < 0 || column - cursor > 4) {
        draw += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
      } else if (column > cursor) {
        draw += "\x1b[" + std::to_string(column - cursor) + "C";
      }
      SetRendition(look, depth, now, draw);
      draw += platform::kCp437Utf8[look.glyph];
      cursor = column + 1;
      shown.cells[index] = look;
    }
  }
  if (draw.empty()) return;
  // ESC 7 and ESC 8 keep the console's cursor; the reset gives the terminal
  // its own colours back for whatever the console writes next.
  out +=
      "\x1b"
      "7\x1b[0m";
  out += draw;
  out +=
      "\x1b[0m\x1b"
      "8";
}

}  // namespace adscreen
