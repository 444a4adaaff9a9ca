#include "palette.h"

#include "pc_services.h"

namespace adscreen {

// All zeros until captured: an adapter without the DAC block services leaves
// the table as it is, and a black table makes every fade one pass.
PaletteTable SavedPalette{};
PaletteTable WorkingPalette{};
uint16_t SavedSum = 0;
uint16_t WorkingSum = 0;

void ReadPalette(PaletteTable& table) { BiosReadDacBlock(table); }

void WritePalette(const PaletteTable& table) { BiosWriteDacBlock(table); }

void CapturePalette() {
  ReadPalette(SavedPalette);
  WorkingPalette = SavedPalette;
  SavedSum = 0;
  for (uint8_t b : SavedPalette) SavedSum = static_cast<uint16_t>(SavedSum + b);
}

void FadeOut(uint16_t delayMs) {
  do {
    WorkingSum = 0;
    for (uint8_t& b : WorkingPalette) {
      if (b > 0) --b;
      WorkingSum = static_cast<uint16_t>(WorkingSum + b);
    }
    WritePalette(WorkingPalette);
    ConsoleDelay(delayMs);
  } while (WorkingSum != 0);
}

void FadeIn(uint16_t delayMs) {
  for (;;) {
    WorkingSum = 0;
    for (size_t i = 0; i < WorkingPalette.size(); ++i) {
      if (WorkingPalette[i] < SavedPalette[i]) ++WorkingPalette[i];
      WorkingSum = static_cast<uint16_t>(WorkingSum + WorkingPalette[i]);
    }
    WritePalette(WorkingPalette);
    ConsoleDelay(delayMs);
    if (WorkingSum == SavedSum) break;
    if (ConsoleKeyWaiting()) break;  // asked only while the sums differ
  }
  WritePalette(SavedPalette);
}

}  // namespace adscreen
