// The Base64 decoding engine: checks each data line and turns its groups of
// four characters into bytes, finding the end of one file's data by itself.
//
// DecodeBody works over any line source and byte sink with these members
// (platform::TextIn and platform::OutFile have them; tests bring tables):
//   Lines: std::string_view ReadLine(size_t maxLen); bool AtEnd();
//          int TakeIoResult();
//   Sink:  char* Reserve(size_t n); void Commit(size_t n); platform::IoResult Flush();
//          int TakeIoResult();
// The sink may buffer: a write error is found when it drains, and is told
// then; the last flush is checked before the data counts as written.
//
// A source that also shows its buffered bytes (TextLines does:
//   std::string_view Ahead(); void Skip(size_t n);)
// has its runs of clean lines of one length decoded straight from that
// buffer, many lines to a kernel call. Any other line takes the line-by-line
// way, so what is written and said is the same either way.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "coderkit/base64_alphabet.h"
#include "kernels/kernel.h"
#include "kernels/values.h"
#include "messages.h"
#include "platform/io_result.h"

namespace unarmtxt {

inline constexpr uint8_t kSuccess = 0;
inline constexpr uint8_t kFailure = 1;

inline constexpr size_t kDataLineCapacity = 80;
inline constexpr size_t kLongestDataLine = 76;  // the longest Base64 line MIME allows
inline constexpr size_t kMostBytesPerLine = kLongestDataLine / 4 * 3;
// Room for one line's bytes and what a kernel's last store writes past them.
inline constexpr size_t kLineOutputRoom = 64;
static_assert(kLineOutputRoom >= kMostBytesPerLine + kernels::kStoreSlack);

// "ABC...xyz0123456789+/" have the values 0 to 63, "=" (the pad) 64.
inline constexpr std::string_view kDecoderAlphabet = coderkit::kBase64Characters;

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
size_t DecodeLine(std::string_view line, char* out, const MessageSink& say, bool& padded,
                  const kernels::Kernel& kernel = kernels::Chosen());

template <class Lines>
concept LinesInBuffer = requires(Lines& lines, size_t n) {
  { lines.Ahead() } -> std::convertible_to<std::string_view>;
  lines.Skip(n);
};

namespace detail {

// A line of "=" alone closes the data (uuencode -m ends with "===="): it
// holds no byte.
inline bool OnlyPads(std::string_view line) {
  return line.find_first_not_of('=') == std::string_view::npos;
}

// Reads the next data line, trimmed; gives the read's I/O code.
template <class Lines>
int ReadDataLine(Lines& text, std::string_view& line) {
  line = TrimBlanks(text.ReadLine(kDataLineCapacity));
  return text.TakeIoResult();
}

// Room in the sink's buffer for many lines at a time, handed to the sink in
// one piece: what is decoded always reaches the sink, also before a failure.
// The pieces grow from a few lines to a mebibyte, so a small file costs
// little and a large one is written in large writes.
template <class Sink>
struct OutputWindow {
  static constexpr size_t kFirstPiece = 4096;
  static constexpr size_t kLargestPiece = size_t{1} << 20;
  Sink& out;
  char* at = nullptr;
  size_t used = 0;
  size_t room = 0;
  size_t next = kFirstPiece;

  char* Free() const { return at + used; }
  size_t FreeRoom() const { return room - used; }

  // Room for one more line; false (reported) when the sink has failed.
  bool MakeRoom(const MessageSink& say) {
    if (FreeRoom() >= kLineOutputRoom) return true;
    if (!Hand(say)) return false;
    room = next;
    // A sink that writes on a thread of its own says what to hand it at a time.
    if constexpr (requires { out.PieceSize(); }) room = std::min(room, out.PieceSize());
    at = out.Reserve(room);
    if (next < kLargestPiece) next *= 2;
    // Making room may have written the sink's buffer out: a failure there
    // is told at once.
    return Told(say);
  }
  bool Hand(const MessageSink& say) {
    if (used != 0) out.Commit(used);
    used = room = 0;
    return Told(say);
  }
  bool Told(const MessageSink& say) {
    if (int code = out.TakeIoResult()) {
      ReportWriteError(code, say);
      return false;
    }
    return true;
  }
};

// Lines of `length` clean characters, one after another in the source's
// buffer, each as the rules would take it: as long as the first or longer,
// no pad, not the end. False (reported) when the sink has failed.
template <class Lines, class Sink>
bool DecodeCleanRuns(Lines& text, size_t length, OutputWindow<Sink>& window,
                     const kernels::Kernel& kernel, const MessageSink& say) {
  for (;;) {
    std::string_view ahead = text.Ahead();
    if (ahead.size() <= length) return true;
    if (!window.MakeRoom(say)) return false;
    kernels::RunResult run =
        kernel.cleanRun(ahead.data(), ahead.size(), length, window.Free(), window.FreeRoom());
    text.Skip(run.taken);
    window.used += run.made;
    // Stopped by a line the run does not take, not by the window's end.
    if (window.FreeRoom() >= kLineOutputRoom) return true;
  }
}

// Success only when nothing failed to be read and the sink took every byte.
template <class Lines, class Sink>
[[nodiscard]] uint8_t FinishBody(Lines& text, OutputWindow<Sink>& window, const MessageSink& say) {
  if (!window.Hand(say)) return kFailure;
  if (int code = text.TakeIoResult()) {
    ReportReadError(code, say);
    return kFailure;
  }
  if (const platform::IoResult flushed = window.out.Flush(); !flushed.Done()) {
    ReportWriteError(flushed.code, say);
    return kFailure;
  }
  return kSuccess;
}

}  // namespace detail

template <class Lines, class Sink>
[[nodiscard]] uint8_t DecodeBody(Lines& text, Sink& out, const MessageSink& say,
                                 const kernels::Kernel& kernel = kernels::Chosen()) {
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
      return fail(
          [&] { say.Line("Line length too long in encoded data. Can't exceed 76 characters."); });
    }
    if (line.size() < 4 || line[0] == '-' || detail::OnlyPads(line)) {
      return detail::FinishBody(text, window, say);
    }
    if (line.size() % 4 != 0) return fail([&] { say.Line("Line-length error in encoded data."); });
    if (!window.MakeRoom(say)) return kFailure;
    bool padded = false;
    window.used += DecodeLine(line, window.Free(), say, padded, kernel);
    if (padded) moreLines = false;
    if constexpr (LinesInBuffer<Lines>) {
      if (moreLines && !detail::DecodeCleanRuns(text, line.size(), window, kernel, say)) {
        return kFailure;
      }
    }
    if (text.AtEnd()) return detail::FinishBody(text, window, say);
    if (int code = detail::ReadDataLine(text, line)) return readError(code);
  }
}

}  // namespace unarmtxt
