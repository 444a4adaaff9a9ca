/*
 * Decodes a line in one pass: padding goes first, then a final "=", then each escape becomes one
 * byte, so the output never outgrows the input.
 */
#include "quoted_printable.h"

namespace unarmtxt {
namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;  // not canonical, but written
  return -1;
}

}  // namespace

size_t DecodeQuotedPrintableLine(std::string_view line, char* out, bool& softBreak) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  // Blanks before the "=" stay: "ab =" gives "ab " and a soft break.
  softBreak = !line.empty() && line.back() == '=';
  if (softBreak) line.remove_suffix(1);
  size_t n = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '=' && i + 2 < line.size() && Hex(line[i + 1]) >= 0 && Hex(line[i + 2]) >= 0) {
      // "=3D" gives 3 * 16 + 13 = 61, a literal "=".
      out[n++] = static_cast<char>(Hex(line[i + 1]) * 16 + Hex(line[i + 2]));
      i += 2;
      continue;
    }
    out[n++] = line[i];
  }
  return n;
}

}  // namespace unarmtxt
