// The Base64 decoding engine: checks each data line and turns its groups of
// four characters into bytes, finding the end of one file's data by itself.
//
// DecodeBody works over any line source and byte sink with these members
// (platform::TextIn and platform::OutFile have them; tests bring tables):
//   Lines: std::string_view ReadLine(size_t maxLen); bool AtEnd();
//          int TakeIoResult();
//   Sink:  char* Reserve(size_t n); void Commit(size_t n); int Flush();
//          int TakeIoResult();
// The sink may buffer: a write error is found when it drains, and is told
// then; the last flush is checked before the data counts as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "messages.h"

namespace unarmtxt {

inline constexpr uint8_t kSuccess = 0;
inline constexpr uint8_t kFailure = 1;

inline constexpr size_t kDataLineCapacity = 80;
inline constexpr size_t kLongestDataLine = 76;  // the longest Base64 line MIME allows
inline constexpr size_t kMostBytesPerLine = kLongestDataLine / 4 * 3;
inline constexpr size_t kLineOutputRoom = 64;  // the decoding stores up to 16 bytes at a time

// "ABC...xyz0123456789+/" have the values 0 to 63, "=" (the pad) 64.
inline constexpr std::string_view kDecoderAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// The character's place in the alphabet; any other character prints
// "Bad character." and counts as 0.
uint8_t CharValue(unsigned char c, const MessageSink& say);

// The text without the blanks (code 32) at its two ends; tabs stay.
inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Decodes the groups of a checked line (a multiple of 4, at most 76
// characters) into out, which has room for kLineOutputRoom bytes. Returns
// the number of bytes; padded turns on when a group carried "=" pads.
size_t DecodeLine(std::string_view line, char* out, const MessageSink& say, bool& padded);

namespace detail {

// Reads the next data line, trimmed; gives the read's I/O code.
template <class Lines>
int ReadDataLine(Lines& text, std::string_view& line) {
  line = TrimBlanks(text.ReadLine(kDataLineCapacity));
  return text.TakeIoResult();
}

// Room in the sink's buffer for many lines at a time, handed to the sink in
// one piece: what is decoded always reaches the sink, also before a failure.
template <class Sink>
struct OutputWindow {
  static constexpr size_t kLines = 64;
  Sink& out;
  char* at = nullptr;
  size_t used = 0;
  size_t room = 0;

  // Room for one more line; false (reported) when the sink has failed.
  bool MakeRoom(const MessageSink& say) {
    if (room - used >= kLineOutputRoom) return true;
    if (!Hand(say)) return false;
    at = out.Reserve(kLines * kLineOutputRoom);
    room = kLines * kLineOutputRoom;
    return true;
  }
  bool Hand(const MessageSink& say) {
    if (used != 0) out.Commit(used);
    used = room = 0;
    if (int code = out.TakeIoResult()) {
      ReportWriteError(code, say);
      return false;
    }
    return true;
  }
};

// Success only when nothing failed to be read and the sink took every byte.
template <class Lines, class Sink>
uint8_t FinishBody(Lines& text, OutputWindow<Sink>& window, const MessageSink& say) {
  if (!window.Hand(say)) return kFailure;
  if (int code = text.TakeIoResult()) {
    ReportReadError(code, say);
    return kFailure;
  }
  if (int code = window.out.Flush()) {
    ReportWriteError(code, say);
    return kFailure;
  }
  return kSuccess;
}

}  // namespace detail

template <class Lines, class Sink>
uint8_t DecodeBody(Lines& text, Sink& out, const MessageSink& say) {
  detail::OutputWindow<Sink> window{out};
  // What was decoded before goes to the sink first, so that a write error
  // there is told first, as it happened first.
  auto fail = [&](auto tell) {
    if (window.Hand(say)) tell();
    return kFailure;
  };
  auto readError = [&](int code) { return fail([&] { ReportReadError(code, say); }); };
  std::string_view line;
  if (int code = detail::ReadDataLine(text, line)) return readError(code);
  const size_t firstLength = line.size();
  bool moreLines = true;
  for (;;) {
    // The line in hand was read past the end of the data and is dropped.
    if (!moreLines) return detail::FinishBody(text, window, say);
    if (line.size() < firstLength) moreLines = false;
    if (line.size() > kLongestDataLine) {
      return fail([&] { say.Line("Line length too long in encoded data. Can't exceed 76 characters."); });
    }
    if (line.size() < 4 || line[0] == '-') return detail::FinishBody(text, window, say);
    if (line.size() % 4 != 0) return fail([&] { say.Line("Line-length error in encoded data."); });
    if (!window.MakeRoom(say)) return kFailure;
    bool padded = false;
    window.used += DecodeLine(line, window.at + window.used, say, padded);
    if (padded) moreLines = false;
    if (text.AtEnd()) return detail::FinishBody(text, window, say);
    if (int code = detail::ReadDataLine(text, line)) return readError(code);
  }
}

}  // namespace unarmtxt
