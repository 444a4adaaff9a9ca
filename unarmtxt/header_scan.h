// The header scan: finds the next "name=" (or "name =") in the encoded text,
// takes the embedded file's name out of it and reads on past the header, so
// the next line read is the first line of data.
//
// HeaderScan reads lines from any source with ReadLine(maxLen), AtEnd() and
// TakeIoResult(), as platform::TextIn has them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "coderkit/lowercase.h"
#include "decode_body.h"
#include "kernels/name_scan.h"
#include "messages.h"

namespace unarmtxt {

// A name string counts within a line's first 255 characters.
inline constexpr size_t kHeaderLineCapacity = 255;
// A name keeps 255 characters, as every text does.
inline constexpr size_t kNameCapacity = 255;
// The line is read further than where a name string may stand, so that a
// name of 255 characters in quotes after it comes whole (the encoder's own
// header line is 43 characters longer than its name).
inline constexpr size_t kNameLineCapacity = kHeaderLineCapacity + kNameCapacity + 2;

// Where the name starts in a lower-case line: right after the "=" of the
// first "name=", else of the first "name =", within the line's first
// kHeaderLineCapacity characters; npos when neither is there.
size_t FindNameStart(std::string_view lowerLine);

// The name from start on (of the line in its own case, or lower-cased):
// up to the line's end, a ";" or a closing quote; an opening quote drops
// what came before it.
std::string CollectName(std::string_view line, size_t start);

// Its first kNameCapacity characters, trimmed, and only what follows the
// last "\", "/" or ":", so a name from outside never reaches another
// directory.
std::string BareName(std::string_view name);

// The missing-name message: with keepReading "No more filename strings
// found in file.", else without "more " and with the hint that follows.
void PrintMissingName(bool keepReading, const MessageSink& say);

struct HeaderScanResult {
  enum class Outcome { Found, NoName, ReadError };
  Outcome outcome = Outcome::NoName;
  std::string name;  // lower case, possibly empty
};

// Messages are printed here; ending the program is the caller's part.
template <class Lines>
[[nodiscard]] HeaderScanResult HeaderScan(Lines& text, bool keepReading, const MessageSink& say) {
  using Outcome = HeaderScanResult::Outcome;
  auto readFailed = [&] {
    int code = text.TakeIoResult();
    if (code != 0) ReportReadError(code, say);
    return code != 0;
  };
  std::string lower;
  std::string name;
  for (;;) {
    // Whole buffered lines that cannot hold a name string nor end the text
    // are passed over unread; the rules below read the rest.
    if constexpr (LinesInBuffer<Lines>) {
      if (size_t passed = kernels::LinesWithoutName(text.Ahead())) text.Skip(passed);
    }
    // The key is found without regard to case; the name keeps its own.
    const std::string_view line = text.ReadLine(kNameLineCapacity);
    lower = coderkit::LowerCaseText(line);
    if (readFailed()) return {Outcome::ReadError, {}};
    if (const size_t start = FindNameStart(lower); start != std::string_view::npos) {
      name = CollectName(line, start);
      break;
    }
    if (text.AtEnd()) {
      if (readFailed()) return {Outcome::ReadError, {}};
      PrintMissingName(keepReading, say);
      return {Outcome::NoName, {}};
    }
  }
  // The rest of the header ends at its first short line, usually the empty one.
  for (;;) {
    size_t length = TrimBlanks(text.ReadLine(kHeaderLineCapacity)).size();
    if (readFailed()) return {Outcome::ReadError, {}};
    if (length < 4) break;
  }
  return {Outcome::Found, BareName(name)};
}

}  // namespace unarmtxt
