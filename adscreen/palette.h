// The palette module: the start-up palette, the working copy the fades step,
// and their byte sums, held for the whole run in one Palette.
#pragma once

#include <cstdint>

#include "palette_table.h"
#include "pc_services.h"

namespace adscreen {

// All zeros until captured: an adapter without the DAC block services leaves
// the table as it is, and a black table makes every fade one pass.
struct Palette {
  PaletteTable SavedPalette{};    // found at start-up, never changed after
  PaletteTable WorkingPalette{};  // what the fades step
  uint16_t SavedSum = 0;          // 768 x 63 at most: fits in 16 bits
  uint16_t WorkingSum = 0;        // as the latest pass left it
};

void ReadPalette(PcServices& pc, PaletteTable& table);
void WritePalette(PcServices& pc, const PaletteTable& table);

// Runs once before the main program: reads the DAC, copies it, sums it.
void CapturePalette(Palette& palette, PcServices& pc);

// Both wait delayMs after each pass. A waiting key cuts FadeIn short (and is
// left waiting); nothing cuts FadeOut short.
void FadeOut(Palette& palette, PcServices& pc, uint16_t delayMs);
void FadeIn(Palette& palette, PcServices& pc, uint16_t delayMs);

}  // namespace adscreen
