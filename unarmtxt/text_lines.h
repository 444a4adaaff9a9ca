// The encoded text read by lines for the engines, as platform::TextIn reads
// them, but handing out a plain line straight from the read buffer: a line
// whose end (LF, CR LF or CR) stands within the buffered bytes, with no
// Ctrl-Z before it, comes out exactly as TextIn would give it, without being
// copied. Every other line (a Ctrl-Z, a long line, one across buffers) is
// read by the same rules from the file's buffer. The engine may also take
// lines from the buffer itself (Ahead, Skip).
//
// Each line's end is kept (LineEnd), so a text copied line by line keeps the
// line ends it was stored with; and inside mail, where a Ctrl-Z is a byte of
// data (CtrlZIsData), only the physical end ends the text.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/files.h"

namespace unarmtxt {

struct TextLines {
  explicit TextLines(platform::TextIn* in) : text(in) {}

  platform::TextIn* text = nullptr;
  // What the read buffer holds past the lines handed out, and how much of
  // it those lines used up; the file hears of it before TextIn reads on.
  std::string_view ahead;
  size_t taken = 0;
  bool zIsData = false;
  std::string_view lineEnd;  // of the last line read: "\n", "\r\n", "\r" or none
  std::string other;         // a line not handed out from the buffer

  int Open(std::string_view name);  // as TextIn::Open
  int OpenFound(const platform::FoundEntry& entry);
  void Close();

  // Valid until the next call of any member.
  std::string_view ReadLine(size_t maxLen) {
    std::string_view line;
    return TakePlainLine(maxLen, line) ? line : ReadOtherLine(maxLen);
  }
  bool AtEnd() {
    if (zIsData) return ahead.empty() && PhysicalEnd();
    return (ahead.empty() || ahead[0] == 26) && TextAtEnd();
  }
  std::string_view LineEnd() const { return lineEnd; }
  void CtrlZIsData(bool on) { zIsData = on; }
  // The bytes after the lines handed out, read on when none are left; the
  // engine takes whole lines from them and says how many bytes with Skip.
  std::string_view Ahead() {
    if (ahead.empty()) {
      Release();
      ahead = text->Raw().Peek();
    }
    return ahead;
  }
  void Skip(size_t n) {
    ahead.remove_prefix(n);
    taken += n;
  }
  int TakeIoResult() { return text->TakeIoResult(); }

  // At the text's end: whether a Ctrl-Z ended it before bytes other than
  // Ctrl-Zs (old editors padded a text's last record with them), such as
  // the rest of a mailbox. Reads on past the Ctrl-Z to tell.
  bool EndedBeforeMore();

  bool TakePlainLine(size_t maxLen, std::string_view& line);
  std::string_view ReadOtherLine(size_t maxLen);
  bool TextAtEnd();
  bool PhysicalEnd();
  void Release();  // hands the consumed bytes back before TextIn reads on
};

}  // namespace unarmtxt
