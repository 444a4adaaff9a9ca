#include "platform/text_case.h"

#include <cstdint>

namespace platform {
namespace {

// Lower case of a two-byte code point (U+0080 to U+07FF), or the code point
// itself. Only pairs whose two forms are both two bytes long are mapped.
uint32_t LowerTwoByte(uint32_t cp) {
  auto evenToOdd = [cp] { return (cp % 2 == 0) ? cp + 1 : cp; };
  auto oddToEven = [cp] { return (cp % 2 == 1) ? cp + 1 : cp; };
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;  // À-Þ, not ×
  if (cp >= 0x100 && cp <= 0x12F) return evenToOdd();
  if (cp >= 0x132 && cp <= 0x137) return evenToOdd();  // İ (U+0130) would lose a byte: kept
  if (cp >= 0x139 && cp <= 0x148) return oddToEven();
  if (cp >= 0x14A && cp <= 0x177) return evenToOdd();
  if (cp == 0x178) return 0xFF;  // Ÿ
  if (cp >= 0x179 && cp <= 0x17E) return oddToEven();
  if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 0x20;  // Α-Ϋ
  if (cp == 0x386) return 0x3AC;
  if (cp >= 0x388 && cp <= 0x38A) return cp + 0x25;
  if (cp == 0x38C) return 0x3CC;
  if (cp == 0x38E || cp == 0x38F) return cp + 0x3F;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;  // Ѐ-Џ
  if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;  // А-Я
  if (cp >= 0x460 && cp <= 0x481) return evenToOdd();
  if (cp >= 0x48A && cp <= 0x4BF) return evenToOdd();
  if (cp == 0x4C0) return 0x4CF;
  if (cp >= 0x4C1 && cp <= 0x4CE) return oddToEven();
  if (cp >= 0x4D0 && cp <= 0x52F) return evenToOdd();
  return cp;
}

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string LowerCaseText(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c >= 0xC2 && c <= 0xDF && i + 1 < out.size() &&
               Continuation(static_cast<unsigned char>(out[i + 1]))) {
      uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(out[i + 1]) & 0x3Fu);
      uint32_t lower = LowerTwoByte(cp);
      out[i] = static_cast<char>(0xC0 | (lower >> 6));
      out[i + 1] = static_cast<char>(0x80 | (lower & 0x3F));
      ++i;
    }
  }
  return out;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && LowerCaseText(a) == LowerCaseText(b);
}

}  // namespace platform
