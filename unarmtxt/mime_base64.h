// Base64 of other programs' MIME parts, read as RFC 2045 6.8 asks: the data
// is the alphabet's characters of the whole part, whatever its lines;
// characters outside the alphabet are passed over. The kit's own texts keep
// DecodeBody's strict per-line checks.
//
// Lines of whole clean groups take DecodeBody's kernels, many lines at a
// time; only a line that is not (another length, a stray character, groups
// split across lines) is taken a character at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decode_body.h"
#include "kernels/kernel.h"
#include "kernels/values.h"
#include "messages.h"

namespace unarmtxt {

// What the reading found beside the bytes.
struct MimeBase64Notes {
  bool irregular = false;  // lines the strict rules would have refused
  bool lostBits = false;   // the data ended in a lone character: no byte
};

namespace detail {

// The characters of a group not yet whole, across lines.
struct GroupCarry {
  uint8_t values[4] = {};
  size_t count = 0;
  bool ended = false;  // a pad ended the data

  // The group's bytes so far into out; a group of one character has none.
  size_t Close(char* out) {
    const uint32_t bits = (uint32_t{values[0]} << 18) | (uint32_t{values[1]} << 12) |
                          (uint32_t{values[2]} << 6) | values[3];
    const char bytes[3] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                           static_cast<char>(bits)};
    const size_t made = count >= 2 ? count - 1 : 0;
    for (size_t i = 0; i < made; ++i) out[i] = bytes[i];
    count = 0;
    values[1] = values[2] = values[3] = 0;
    return made;
  }

  // One line a character at a time; out has room for kLineOutputRoom bytes
  // per 76 characters of it.
  size_t Take(std::string_view line, char* out, MimeBase64Notes& notes) {
    size_t n = 0;
    for (const char c : line) {
      const uint8_t v = kernels::kValues[static_cast<unsigned char>(c)];
      if (v == 64) {
        // The pad ends the data; the group's bytes so far are its last.
        if (count == 1) notes.lostBits = true;
        n += Close(out + n);
        ended = true;
        return n;
      }
      if (v == kernels::kNotInAlphabet) {
        notes.irregular = notes.irregular || (c != ' ' && c != '\t');
        continue;
      }
      values[count++] = v;
      if (count == 4) n += Close(out + n);
    }
    return n;
  }
};

}  // namespace detail

// Longer lines are cut, and the cut is told.
inline constexpr size_t kMimeBase64LineCapacity = 16384;

template <class Lines, class Sink>
[[nodiscard]] uint8_t DecodeMimeBase64(Lines& text, Sink& out, const MessageSink& say,
                                       MimeBase64Notes& notes,
                                       const kernels::Kernel& kernel = kernels::Chosen()) {
  detail::OutputWindow<Sink> window{out};
  detail::GroupCarry carry;
  size_t firstLength = 0;
  bool shorterSeen = false;  // a shorter line is the last one, in regular data
  bool blankBefore = false;
  bool cut = false;
  while (!carry.ended && !text.AtEnd()) {
    const std::string_view line = TrimBlanks(text.ReadLine(kMimeBase64LineCapacity));
    if (int code = text.TakeIoResult()) {
      if (window.Hand(say)) ReportReadError(code, say);
      return kFailure;
    }
    if (line.size() >= kMimeBase64LineCapacity && !cut) {
      say.Line("Text line too long in an attachment: the rest of it is skipped.");
      cut = true;
    }
    if (line.empty()) {
      blankBefore = true;
      continue;
    }
    if (firstLength == 0) {
      firstLength = line.size();
    } else if (blankBefore || shorterSeen || line.size() > firstLength) {
      notes.irregular = true;
    }
    shorterSeen = shorterSeen || line.size() < firstLength;
    blankBefore = false;
    for (std::string_view rest = line; !rest.empty() && !carry.ended;) {
      const std::string_view piece = rest.substr(0, kLongestDataLine);
      rest.remove_prefix(piece.size());
      if (!window.MakeRoom(say)) return kFailure;
      const auto* begin = reinterpret_cast<const unsigned char*>(piece.data());
      if (carry.count == 0 && piece.size() % 4 == 0 &&
          kernel.cleanGroups(begin, piece.size() / 4, window.Free())) {
        window.used += piece.size() / 4 * 3;
      } else {
        window.used += carry.Take(piece, window.Free(), notes);
      }
    }
    if (carry.count != 0 && !carry.ended) notes.irregular = true;  // a group split by a line end
    if constexpr (LinesInBuffer<Lines>) {
      const bool regular = !carry.ended && carry.count == 0 && line.size() == firstLength &&
                           line.size() <= kLongestDataLine && line.size() % 4 == 0;
      if (regular && !detail::DecodeCleanRuns(text, line.size(), window, kernel, say)) {
        return kFailure;
      }
    }
  }
  if (!window.MakeRoom(say)) return kFailure;
  if (carry.count == 1) notes.lostBits = true;
  window.used += carry.Close(window.Free());
  const uint8_t result = detail::FinishBody(text, window, say);
  return cut ? kFailure : result;
}

}  // namespace unarmtxt
