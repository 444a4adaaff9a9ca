// The plain reading of the decoder's rules, written out step by step with no
// shortcut, for the differential tests and the fuzzers to hold the real
// engines to. It shares no code with the engines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// The place of c in "A".."Z", "a".."z", "0".."9", "+", "/" (0-63) or 64 for
// the pad "="; -1 for every other byte.
int ReferenceValue(unsigned char c);

struct GroupsDecoded {
  size_t badChars = 0;  // bytes outside the alphabet, each decoded as 0 ("A")
  bool padded = false;  // some group ended in one or two pads
};

// Appends to out the bytes of every whole group of four in line. Pads in the
// third and fourth places leave one byte of the group, one pad in either
// place leaves two; a pad in the first two places counts as its value, 64,
// except in a group of four pads, which leaves no byte.
GroupsDecoded DecodeGroups(std::string_view line, std::string& out);

// Lines by the text-file rules, read straight from the bytes: a line ends at
// LF, CR LF or a lone CR; Ctrl-Z or the end ends the text; a line is cut to
// maxLen bytes.
struct PlainLines {
  std::string_view text;
  size_t at = 0;
  bool zIsData = false;  // inside mail a Ctrl-Z is a byte of data
  std::string line;
  std::string_view lineEnd;  // of the last line read

  std::string_view ReadLine(size_t maxLen);
  bool AtEnd() const;
  bool Ended() const { return !zIsData && at < text.size() && text[at] == 26; }
  void CtrlZIsData(bool on) { zIsData = on; }
  std::string_view LineEnd() const { return lineEnd; }
  int TakeIoResult() { return 0; }  // bytes in memory never fail to read
  // At the end: a Ctrl-Z ended the text before bytes other than Ctrl-Zs.
  bool EndedBeforeMore() const;
};

// The same lines with the rest of the text lent out as a read buffer, the
// way the program's reader lends its buffer to the engine's whole-line kernels.
struct BufferLines : PlainLines {
  std::string_view Ahead() const { return Ended() ? std::string_view() : text.substr(at); }
  void Skip(size_t n) { at += n; }
};

// Spaces at both ends taken off.
std::string_view TrimSpaces(std::string_view s);

// One encoded body from the current line on, as the decoder reads it: blanks
// at both ends of a line do not count; the first line's length is the norm
// and a shorter line is the last; an empty line, a line that begins with "-",
// one of "=" alone or one shorter than 4 ends the data; a pad ends it after
// its line. Appends the bytes to out and the decoder's messages to said;
// false after an error that ends the body. Lines is PlainLines, or any
// source with ReadLine(maxLen) and AtEnd() (the mail reader's part lines).
template <class Lines>
bool PlainDecodeBody(Lines& text, std::string& out, std::vector<std::string>& said) {
  std::string line(TrimSpaces(text.ReadLine(80)));
  const size_t firstLength = line.size();
  bool moreLines = true;
  for (;;) {
    if (!moreLines) return true;
    if (line.size() < firstLength) moreLines = false;
    if (line.size() > 76) {
      said.push_back("Line length too long in encoded data. Can't exceed 76 characters.");
      return false;
    }
    if (line.empty() || line[0] == '-' || line.size() < 4) return true;
    if (line.find_first_not_of('=') == std::string::npos) return true;  // "=" alone
    if (line.size() % 4 != 0) {
      said.push_back("Line-length error in encoded data.");
      return false;
    }
    GroupsDecoded groups = DecodeGroups(line, out);
    said.insert(said.end(), groups.badChars, "Bad character.");
    if (groups.padded) moreLines = false;
    if (text.AtEnd()) return true;
    line = std::string(TrimSpaces(text.ReadLine(80)));
  }
}

// The bytes of an encoded body given alone (the data lines of a text).
std::string ReferenceDecode(std::string_view body);

}  // namespace testkit
