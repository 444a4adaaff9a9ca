// The two CRCs the older encodings carry: CRC-32 (yEnc; the one of zip and
// PNG) and the 16-bit CCITT CRC of XMODEM (BinHex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace unarmtxt::old {

// crc is the value so far (0 before the first byte).
uint32_t Crc32(uint32_t crc, const char* bytes, size_t n);

// The CRC-32 of A followed by B, from the CRCs of each and B's length: the
// parts of a set may arrive in any order.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

uint16_t Crc16Xmodem(uint16_t crc, const char* bytes, size_t n);

}  // namespace unarmtxt::old
