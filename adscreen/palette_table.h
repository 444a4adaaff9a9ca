// The VGA's 256 DAC registers as the BIOS block services move them.
#pragma once

#include <array>
#include <cstdint>

namespace adscreen {

// Register 0 first, three bytes each (red, green, blue), every one a 6-bit
// intensity 0..63.
using PaletteTable = std::array<uint8_t, 768>;

inline constexpr int kDacRegisters = 256;
inline constexpr uint8_t kDacMax = 63;

// What the VGA BIOS leaves in the DAC after setting text mode 3: the 64
// EGA-compatible colours in registers 0-63 (two bits a component, 0/21/42/63),
// and the rest of its 256-colour default in registers 64-255. The text modes
// reach only 0-63 through the attribute controller, but the fades walk all
// 768 bytes, so those registers count for the sums and the pass counts.
PaletteTable VgaDefaultPalette();

// Which DAC register a text attribute's colour 0-15 shows: the attribute
// controller's default map, with brown (6) on the dim green register 20.
constexpr int AttributeRegister(int colour) {
  if (colour == 6) return 20;
  if (colour < 8) return colour;
  return colour + 48;
}

}  // namespace adscreen
