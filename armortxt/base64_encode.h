// Base64 (coderkit/base64_alphabet.h) for the encoder's body lines.
#pragma once

#include <cstddef>
#include <cstdint>

namespace armortxt {

inline constexpr size_t kBytesPerLine = 54;  // 18 groups of three
inline constexpr size_t kCharsPerLine = 72;
inline constexpr size_t kLineBytes = kCharsPerLine + 2;  // with CR LF

// Encodes n bytes (any count) into 4 * ceil(n / 3) characters at out; a last
// group of one byte ends in "==", of two bytes in "=". Returns the count.
size_t EncodeGroups(const uint8_t* in, size_t n, char* out);

// Encodes whole lines of 54 bytes, each followed by CR LF (74 bytes a line),
// with the run's line kernel.
void EncodeFullLines(const uint8_t* in, size_t lines, char* out);

}  // namespace armortxt
