// The check of a set joined with /M. The encoder marks every part of a set
// with ">-=This file is part #N of #M=-<" before its header; when the first
// part carries that line, each part must be the next of the same set (the
// same count, the same file in its header), and the set must be whole. A
// set without part lines (another program's) is joined as it comes, but a
// part line met in it must still give the part's place in the join: a mask
// that also takes the whole file's text would else join the file twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace unarmtxt {

struct PartLine {
  unsigned number = 0;  // 1 to count
  unsigned count = 0;   // 1 to 99
};

// The part line, blanks around it allowed; none for any other line, or for
// numbers no set can have.
std::optional<PartLine> ReadPartLine(std::string_view line);

// What a part's lines before its header held: the first part line among them.
// Lines is any line source with ReadLine(maxLen), AtEnd() and TakeIoResult();
// the header scan reads through this one and never knows.
template <class Lines>
struct PartLineWatch {
  Lines& lines;
  std::optional<PartLine> seen;
  bool watching = true;  // off: the lines only pass (the data of a part)

  auto ReadLine(size_t maxLen) {
    auto line = lines.ReadLine(maxLen);
    if (watching && !seen) seen = ReadPartLine(line);
    return line;
  }
  bool AtEnd() { return lines.AtEnd(); }
  int TakeIoResult() { return lines.TakeIoResult(); }
  std::string_view LineEnd() const requires requires(const Lines& l) { l.LineEnd(); }
  { return lines.LineEnd(); }
  void CtrlZIsData(bool on) requires requires(Lines& l) { l.CtrlZIsData(on); }
  { lines.CtrlZIsData(on); }
  bool EndedBeforeMore() requires requires(Lines& l) { l.EndedBeforeMore(); }
  { return lines.EndedBeforeMore(); }

  // Whole lines from the source's buffer, for the engines to pass over or
  // decode in bulk; while watching, only those before a possible part line,
  // so that no part line goes by unseen.
  std::string_view Ahead() requires requires(Lines& l) { l.Ahead(); }
  {
    std::string_view buffered = lines.Ahead();
    if (!watching || seen) return buffered;
    const size_t mark = buffered.find(">-=");
    if (mark == std::string_view::npos) return buffered;
    const size_t end = mark == 0 ? std::string_view::npos : buffered.find_last_of("\r\n", mark - 1);
    return end == std::string_view::npos ? std::string_view() : buffered.substr(0, end + 1);
  }
  void Skip(size_t n) requires requires(Lines& l, size_t k) { l.Skip(k); }
  { lines.Skip(n); }
};

enum class PartCheck {
  Joins,       // the next part of the set, or a set without part lines
  Missing,     // a later number came, or none came: the expected part is missing
  Repeated,    // a number already joined
  OtherCount,  // a part of a set of another size
  OtherFile,   // a part of another file's set
  Unmarked,    // no part line in a set that has them
  OutOfPlace,  // a part line, in a set that began without one, not at its place
  CutShort,    // a part of a marked set holds fewer bytes than its set's parts
};

struct PartSet {
  bool started = false;
  bool marked = false;      // the first part carried a part line
  unsigned count = 0;       // parts in the set
  unsigned joined = 0;      // parts joined so far, 1 to joined
  std::string fileName;     // the name in the first part's header
  uint64_t firstBytes = 0;  // what the first part held
};

struct PartVerdict {
  PartCheck check = PartCheck::Joins;
  unsigned expected = 0;    // the number the set needed next
  unsigned count = 0;       // the set's count
  PartLine found;           // what the part said of itself
  std::string fileName;     // the name in the part's header
  std::string setFileName;  // the name in the first part's header
  uint64_t bytes = 0;       // CutShort: what the short part held
  unsigned other = 0;       // CutShort: the part it was measured against
  uint64_t otherBytes = 0;  // and what that one held
};

// The part about to be joined, with its part line and its header's name; a
// part that Joins is counted as joined.
[[nodiscard]] PartVerdict CheckPart(PartSet& set, const std::optional<PartLine>& line,
                                    std::string_view fileName);

// After the last part: Missing when a marked set is not whole.
// The part just joined, by the bytes it held: the encoder gives every part
// of a marked set but the last the same number of lines, so a part that
// holds fewer lost some on the way (its data may still look whole). Found
// at the second part when the first is the short one.
[[nodiscard]] PartVerdict CheckPartSize(PartSet& set, uint64_t bytes);

[[nodiscard]] PartVerdict CheckSetEnd(const PartSet& set);

// The line that says which part is missing or wrong; partName is the file
// that was about to be joined (unused for a set that ran out).
std::string PartVerdictLine(const PartVerdict& verdict, std::string_view partName);

}  // namespace unarmtxt
