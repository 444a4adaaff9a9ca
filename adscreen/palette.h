// The palette module: the start-up palette, the working copy the fades step,
// and their byte sums.
#pragma once

#include <cstdint>

#include "palette_table.h"

namespace adscreen {

extern PaletteTable SavedPalette;    // found at start-up, never changed after
extern PaletteTable WorkingPalette;  // what the fades step
extern uint16_t SavedSum;            // 768 x 63 at most: fits in 16 bits
extern uint16_t WorkingSum;          // as the latest pass left it

void ReadPalette(PaletteTable& table);
void WritePalette(const PaletteTable& table);

// Runs once before the main program: reads the DAC, copies it, sums it.
void CapturePalette();

// Both wait delayMs after each pass. A waiting key cuts FadeIn short (and is
// left waiting); nothing cuts FadeOut short.
void FadeOut(uint16_t delayMs);
void FadeIn(uint16_t delayMs);

}  // namespace adscreen
