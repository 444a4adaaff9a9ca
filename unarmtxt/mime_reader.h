// The encoded text read the way mail is written, in every mode.
//
// A text without MIME structure (the kit's own texts, a bare header before
// Base64 lines, other tools' output) is read line by line by the name-string
// rules of the header scan, exactly as HeaderScan reads it. Structure starts
// with a header block (field lines, then an empty line) that declares a
// multipart Content-Type with a boundary, or MIME-Version: its boundary lines
// then separate parts, each with a header of its own up to its first empty
// line, and a mailbox's "From " lines start new messages. A part that names
// a file is an attachment; its data ends at the engine's own end or at the
// next boundary line, whichever comes first. text/plain bodies that name no
// file are still scanned by the name-string rules (a kit text pasted into
// a mail); other bodies (HTML above all) never are.
//
// MailReader works over any line source with ReadLine(maxLen), AtEnd() and
// TakeIoResult(); it keeps a fixed amount of state whatever the input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "coderkit/base64_alphabet.h"
#include "coderkit/lowercase.h"
#include "decode_body.h"
#include "header_names.h"
#include "header_scan.h"
#include "messages.h"
#include "quoted_printable.h"

namespace unarmtxt {

inline constexpr size_t kMostNesting = 32;       // multipart levels followed
inline constexpr size_t kLongestBoundary = 200;  // RFC 2046 allows 70
inline constexpr size_t kBoundaryReach = kLongestBoundary + 64;
inline constexpr size_t kMailLineCapacity = 16384;  // header and text lines
inline constexpr size_t kFieldCapacity = 16384;     // an unfolded field kept
inline constexpr size_t kLookAheadBytes = 64 * 1024;
inline constexpr size_t kLookAheadLines = 1024;

enum class Transfer { Base64, QuotedPrintable, AsItStands };

struct MailFile {
  enum class Outcome { Found, NoName, ReadError };
  Outcome outcome = Outcome::NoName;
  std::string name;  // ready to create
  Transfer transfer = Transfer::Base64;
  bool inMime = false;          // a failure of its data costs this file alone
  std::string unknownTransfer;  // its bytes are saved as they stand
  bool mimePart = false;        // named by a MIME part's header, not a name string
};

// What a line is to the structure around it.
struct LineMark {
  enum class Kind { Plain, Boundary, ClosingBoundary, MessageStart };
  Kind kind = Kind::Plain;
  size_t level = 0;  // of a boundary: 0 is the outermost multipart
};

// "Name:" at the start of the line: printable characters other than ":"
// and blanks, then ":".
bool IsFieldLine(std::string_view line);
bool IsContinuationLine(std::string_view line);

// "--boundary" or "--boundary--", blanks after it allowed.
bool MatchesBoundary(std::string_view line, std::string_view boundary, bool& closing);

// The fields of one header block that decide what its body is, unfolded and
// kept up to kFieldCapacity each; others are passed over.
struct HeaderFields {
  std::string contentType;
  std::string disposition;
  std::string transferEncoding;
  bool mimeVersion = false;
  bool cut = false;             // a line or a field was longer than what is kept
  std::string* open = nullptr;  // the field that continuation lines extend

  void Clear();
  void Start(std::string_view line);
  void Continue(std::string_view line);
  bool DeclaresMime() const;  // MIME-Version, or a multipart type
};

// What a part's header makes of its body.
struct PartPlan {
  enum class Kind { Multipart, Message, File, PlainText, Skip, BadMultipart, BadTransfer };
  Kind kind = Kind::Skip;
  std::string boundary;                  // Multipart
  std::string name;                      // File: the name to create
  std::string transferName;              // BadTransfer
  Transfer transfer = Transfer::Base64;  // File; PlainText: how its lines are sent
  NameNotes notes;
};

PartPlan PlanPart(const HeaderFields& fields);

// The lines that tell the user what was made of a name or skipped.
void ReportNameNotes(const NameNotes& notes, const MessageSink& say);

// The name-string rules on one line: false when the line holds none. The
// name is taken from the line as it stands, so encoded words survive the
// lower-casing; then it goes through OutputName's rules.
bool LegacyNameOnLine(std::string_view line, std::string& name, NameNotes& notes,
                      bool asWritten = false);

// Lines read ahead to see whether a block is a MIME header, handed out
// again when it is not.
struct LookAhead {
  std::string bytes;
  std::vector<size_t> ends;
  std::vector<std::string_view> lineEnds;  // each line's own end
  size_t next = 0;
  std::string held;
  std::string_view heldEnd;

  bool Empty() const { return next >= ends.size(); }
  bool Push(std::string_view line,
            std::string_view end = "\n");  // false when full; taken all the same
  std::string_view Pop();                  // valid until the next Pop
  void Clear();                            // what Pop gave stays valid
};

// A text of the kit's own: it begins with the encoder's banner line, the
// first boundary line after it opens the file's header, and the same
// boundary closed ends the text, wherever the data ends. Its name is taken
// as written (the encoder writes names as they are, never as encoded words).
class KitText {
 public:
  static constexpr std::string_view kBanner = ">-=Encoded using Verrill's Base-64 Encoder=-<";

  // A line read outside MIME structure; true when it closes the text.
  bool See(std::string_view line) {
    line = TrimBlanks(line);
    justClosed_ = false;
    if (line == kBanner) {
      open_ = true;
      boundary_.clear();
      return false;
    }
    if (!open_ || line.size() < 3 || line.substr(0, 2) != "--") return false;
    if (boundary_.empty()) {
      boundary_ = line.substr(2);
      return false;
    }
    const bool closes = line.size() == boundary_.size() + 4 &&
                        line.substr(2, boundary_.size()) == boundary_ &&
                        line.substr(line.size() - 2) == "--";
    if (closes) open_ = false;
    justClosed_ = closes;
    return closes;
  }
  bool Open() const { return open_; }
  bool HasBoundary() const { return open_ && !boundary_.empty(); }
  // The lines after a closing are read one by one: another text may begin.
  bool JustClosed() const { return justClosed_; }

 private:
  bool open_ = false;
  bool justClosed_ = false;
  std::string boundary_;
};

template <class Lines>
struct MailReader {
  enum class Mode { Top, PartHeader, PlainText, Skip };

  Lines& text;
  MessageSink say;
  bool counting = false;  // FilesLeft: files are counted, not made
  std::array<std::string, kMostNesting> boundaries{};
  size_t depth = 0;
  Mode mode = Mode::Top;
  bool started = false;
  bool mailbox = false;    // the text began with a "From " line
  bool afterEmpty = true;  // the line before the one in hand was empty
  bool lastEmpty = true;
  bool blockMayStart = true;        // a header block may begin at the next line
  bool fromLookAhead = false;       // the line in hand came from the look-ahead
  bool inMimeText = false;          // PlainText: inside structure
  bool quotedText = false;          // PlainText: its lines are sent quoted-printable
  std::string unquoted;             // the last line taken out of quoted-printable
  std::string_view lineEnd = "\n";  // of the line in hand, as the text stores it
  bool mimeMessage = false;         // inside a message that declared MIME: Ctrl-Z is data
  bool inYenc = false;              // inside a yEnc block outside MIME: so is it there
  bool reportedOpenEnd = false;
  bool pending = false;  // a body stopped at a separator line
  LineMark pendingMark;
  int ioCode = 0;
  LookAhead ahead;
  HeaderFields fields;

  MailReader(Lines& lines, const MessageSink& sink) : text(lines), say(sink) {}

  // ---- lines -------------------------------------------------------
  std::string_view Read(size_t cap) {
    std::string_view line;
    fromLookAhead = !ahead.Empty();
    if (fromLookAhead) {
      line = ahead.Pop();
      lineEnd = ahead.heldEnd;
      if (line.size() > cap) line = line.substr(0, cap);
    } else {
      line = text.ReadLine(cap);
      lineEnd = EndOfLineRead();
      if (int code = text.TakeIoResult()) ioCode = code;
    }
    if (!mimeMessage) WatchYencBlock(line);
    afterEmpty = lastEmpty;
    lastEmpty = line.empty();
    return line;
  }
  bool AtEnd() { return ahead.Empty() && text.AtEnd(); }

  // A source that does not tell line ends is taken as LF text.
  std::string_view EndOfLineRead() {
    if constexpr (requires { text.LineEnd(); }) {
      return text.LineEnd();
    } else {
      return "\n";
    }
  }

  // Inside a message that declared MIME a Ctrl-Z is a byte of data: mail
  // carries binary bytes where DOS texts did not.
  void InMimeMessage(bool on) {
    mimeMessage = on;
    CtrlZIsData(on);
  }
  void CtrlZIsData(bool on) {
    if constexpr (requires { text.CtrlZIsData(on); }) text.CtrlZIsData(on);
  }

  // A yEnc block holds raw bytes, a Ctrl-Z among them: from its =ybegin
  // line to its =yend line a Ctrl-Z is data there too. (Its =ybegin line
  // names a file, so the bulk pass never passes over it.)
  void WatchYencBlock(std::string_view line) {
    if (line.substr(0, 8) == "=ybegin ") {
      inYenc = true;
      CtrlZIsData(true);
    } else if (inYenc && line.substr(0, 5) == "=yend") {
      inYenc = false;
      CtrlZIsData(false);
    }
  }

  LineMark Mark(std::string_view line) {
    LineMark mark;
    if (!started) {
      started = true;
      mailbox = line.substr(0, 5) == "From ";
    }
    if (mailbox && afterEmpty && line.substr(0, 5) == "From ") {
      mark.kind = LineMark::Kind::MessageStart;
      return mark;
    }
    if (depth == 0 || line.size() < 2 || line[0] != '-' || line[1] != '-') return mark;
    for (size_t level = depth; level-- > 0;) {
      bool closing = false;
      if (MatchesBoundary(line, boundaries[level], closing)) {
        mark.kind = closing ? LineMark::Kind::ClosingBoundary : LineMark::Kind::Boundary;
        mark.level = level;
        return mark;
      }
    }
    return mark;
  }

  // The lines of one part's data, ending at a separator line.
  struct BodyLines {
    MailReader& reader;
    bool stopped = false;
    bool first = true;
    std::string_view ReadLine(size_t maxLen) {
      if (stopped || reader.pending) return {};
      // The encoder writes an empty file as its header alone, up to the
      // text's end: that text has no closing boundary to miss.
      if (std::exchange(first, false) && reader.AtEnd()) reader.fileOfKitText.reset();
      std::string_view line = reader.Read(std::max(maxLen, kBoundaryReach));
      LineMark mark = reader.Mark(line);
      if (mark.kind != LineMark::Kind::Plain) {
        reader.pending = true;
        reader.pendingMark = mark;
        stopped = true;
        return {};
      }
      // A kit text's closing boundary may stand right after its last data
      // line, or after a short last line that the engine reads past.
      if (reader.fileOfKitText && reader.kit.See(line)) reader.fileOfKitText.reset();
      if (reader.quotedText) line = reader.Unquoted(line);
      return line.substr(0, maxLen);
    }
    bool AtEnd() { return stopped || reader.pending || reader.AtEnd(); }
    std::string_view LineEnd() const { return reader.lineEnd; }
    // The line end before a boundary belongs to the boundary, and the empty
    // line before a mailbox's From line is the mailbox's; the text's end
    // leaves the last line end to the data.
    bool KeepsLastLineEnd() const { return !stopped && !reader.pending; }
    // Whole clean lines straight from the source's buffer, where it has one:
    // they are never separator lines (a boundary begins with "-", a From
    // line holds a blank, neither is a data character).
    std::string_view Ahead() requires LinesInBuffer<Lines> {
      if (stopped || reader.pending || !reader.ahead.Empty() || reader.quotedText) return {};
      return reader.text.Ahead();
    }
    void Skip(size_t n) requires LinesInBuffer<Lines> {
      reader.text.Skip(n);
      if (n != 0) reader.lastEmpty = false;
    }
    int TakeIoResult() {
      int code = reader.ioCode != 0 ? reader.ioCode : reader.text.TakeIoResult();
      reader.ioCode = 0;
      if (code != 0) reader.readFailed = true;
      return code;
    }
  };

  BodyLines Body() { return BodyLines{*this}; }

  // The line in hand is read again next.
  void Unread(std::string_view line) {
    if (!ahead.Empty()) {
      --ahead.next;  // it came from there, and lines after it wait
    } else {
      ahead.Push(line, lineEnd);
    }
    lastEmpty = afterEmpty;
  }

  // ---- structure ---------------------------------------------------
  void Separate(const LineMark& mark) {
    quotedText = false;  // a text part ends at any separator
    if (mark.kind == LineMark::Kind::MessageStart) {
      ReportFileOfOpenPart();
      ReportFileOfKitText();
      InMimeMessage(false);
      inYenc = false;
      depth = 0;
      mode = Mode::Top;
      blockMayStart = true;
      return;
    }
    fileOfOpenPart.reset();  // its part has ended as it should
    depth = mark.level + 1;
    if (mark.kind == LineMark::Kind::Boundary) {
      mode = Mode::PartHeader;
      return;
    }
    depth = mark.level;
    mode = depth == 0 ? Mode::Top : Mode::Skip;
    blockMayStart = depth == 0;
  }

  // What the part's header plans; a file is handed out.
  bool Follow(const PartPlan& plan, MailFile& file) {
    if (!counting) ReportNameNotes(plan.notes, say);
    using Kind = PartPlan::Kind;
    mode = Mode::Skip;
    switch (plan.kind) {
      case Kind::Multipart:
        if (depth == kMostNesting) {
          say.Line("MIME parts nested too deeply: the deeper ones are skipped.");
          failed = true;  // their files are not written
          return false;
        }
        boundaries[depth++] = plan.boundary;
        return false;
      case Kind::BadMultipart:
        say.Line("Multipart part without a usable boundary: its body is skipped.");
        return false;
      case Kind::Message: mode = Mode::PartHeader; return false;
      case Kind::PlainText:
        mode = Mode::PlainText;
        inMimeText = true;
        quotedText = plan.transfer == Transfer::QuotedPrintable;
        return false;
      case Kind::BadTransfer:
        // RFC 2045 6.4: an unknown encoding makes the part application/octet-stream.
        file.unknownTransfer = plan.transferName;
        [[fallthrough]];
      case Kind::File:
        file.outcome = MailFile::Outcome::Found;
        file.name = plan.name;
        file.transfer = plan.kind == Kind::File ? plan.transfer : Transfer::AsItStands;
        file.inMime = true;
        file.mimePart = true;
        return true;
      case Kind::Skip: return false;
    }
    return false;
  }

  bool failed = false;                        // something was skipped that the run was asked for
  std::optional<std::string> fileOfOpenPart;  // the last file's, until its part ends
  bool toldCut = false;                       // that file's loss has been told
  bool partHasBoundary = false;               // that file's part is one of a multipart
  std::optional<std::string> fileOfKitText;   // a kit text's file, until its closing boundary
  KitText kit;
  bool readFailed = false;  // a read of a file's data failed: the run ends there

  // One header field line, or its end; false when the block has ended.
  // Lines that are neither end it as well and go back to be read again.
  bool FeedHeader(std::string_view line) {
    if (line.size() >= kMailLineCapacity && !fields.cut) {
      fields.cut = true;
      say.Line("Header line too long: the rest of it is skipped.");
    }
    if (line.empty()) return false;
    if (IsContinuationLine(line)) {
      fields.Continue(line);
      return true;
    }
    if (IsFieldLine(line)) {
      fields.Start(line);
      return true;
    }
    return false;
  }

  // The header of a part, from the line after its boundary line.
  bool ReadPartHeader(MailFile& file) {
    fields.Clear();
    for (;;) {
      if (AtEnd()) break;
      std::string_view line = Read(kMailLineCapacity);
      if (ioCode != 0) return false;
      LineMark mark = Mark(line);
      if (mark.kind != LineMark::Kind::Plain) {
        Separate(mark);
        return false;
      }
      if (FeedHeader(line)) continue;
      // A line that is no field begins the body, as mail readers take it.
      if (!line.empty()) Unread(line);
      break;
    }
    return Follow(PlanPart(fields), file);
  }

  // A field line where a header block may start, outside structure: the
  // block is read ahead and is a MIME header when it declares MIME;
  // otherwise its lines are read again by the name-string rules.
  bool TryHeaderBlock(std::string_view first, MailFile& file) {
    ahead.Clear();
    fields.Clear();
    ahead.Push(first.substr(0, kNameLineCapacity), lineEnd);
    FeedHeader(first);
    for (;;) {
      if (text.AtEnd()) break;
      std::string_view line = text.ReadLine(kMailLineCapacity);
      if (int code = text.TakeIoResult()) {
        ioCode = code;
        break;
      }
      bool full = !ahead.Push(line.substr(0, kNameLineCapacity), EndOfLineRead());
      bool more = FeedHeader(line);
      if (!more && line.empty() && fields.DeclaresMime()) {
        ahead.Clear();
        lastEmpty = true;
        InMimeMessage(true);
        return Follow(PlanPart(fields), file);
      }
      if (!more) break;
      if (full) {
        if (!fields.DeclaresMime()) break;
        // A long mail header: read on as a header, nothing to hand back.
        ahead.Clear();
        return ReadRestOfHeader(file);
      }
    }
    return false;  // the look-ahead is read again as plain lines
  }

  bool ReadRestOfHeader(MailFile& file) {
    for (;;) {
      if (AtEnd()) break;
      std::string_view line = Read(kMailLineCapacity);
      if (ioCode != 0) return false;
      if (!FeedHeader(line)) break;
    }
    InMimeMessage(true);
    return Follow(PlanPart(fields), file);
  }

  // The name-string rules on a line; a name found reads on to the end of
  // the header as HeaderScan does, stopping at a separator line.
  bool LegacyFile(std::string_view line, MailFile& file) {
    NameNotes notes;
    std::string name;
    // In a mail's text a name counts only on a header field line, as a
    // pasted text's header has it: prose ("set username=admin") never names.
    bool inMime = mode == Mode::PlainText && inMimeText;
    if (inMime && !IsFieldLine(line)) return false;
    if (!LegacyNameOnLine(line, name, notes, !inMime && kit.Open())) return false;
    const bool nameOnField = IsFieldLine(line);
    if (!counting) ReportNameNotes(notes, say);
    for (;;) {
      std::string_view next = Read(kHeaderLineCapacity);
      if (ioCode != 0) return false;
      LineMark mark = Mark(next);
      if (mark.kind != LineMark::Kind::Plain) {
        pending = true;
        pendingMark = mark;
        break;
      }
      if (TrimBlanks(next).size() < 4) break;
    }
    if (inMime && !pending && !DataLineFollows()) return false;
    // A header's field line may announce an empty file; a name string on any
    // other line ("=ybegin ... name=y.bin") with nothing to decode after it
    // names none.
    if (!inMime && !nameOnField && !pending && NoDataFollows()) {
      say.Line("No data follows the header of \"" + name + "\": no file is made.");
      failed = true;
      return false;
    }
    if (!inMime) {
      ReportFileOfKitText();  // a text of the kit before this one never closed
      if (kit.HasBoundary()) fileOfKitText = name;
    }
    file.outcome = MailFile::Outcome::Found;
    file.name = name;
    file.transfer = Transfer::Base64;
    file.inMime = inMime;
    return true;
  }

  // A mail's prose may quote a header line ("filename=report.pdf") with
  // more prose after it: a pasted text counts only where a Base64 line
  // follows its header, or the prose would be decoded into a file of that
  // name (replacing one, with /O). The line is read again next.
  bool DataLineFollows() {
    if (AtEnd()) return false;
    const std::string_view line = Read(kDataLineCapacity);
    if (ioCode != 0) return false;
    const std::string_view data = TrimBlanks(quotedText ? Unquoted(line) : line);
    const bool looksLikeData =
        !data.empty() && data.size() % 4 == 0 &&
        data.find_first_not_of(coderkit::kBase64Characters) == std::string_view::npos;
    Unread(line);
    return looksLikeData;
  }

  // Whether the engine would end the data at once, at the line after a
  // header: a header with nothing to decode after it (a yEnc post's
  // "=ybegin ... name=y.bin") names no file. The line is read again next.
  bool NoDataFollows() {
    if (AtEnd()) return true;
    const std::string_view line = Read(kDataLineCapacity);
    if (ioCode != 0) return false;
    const std::string_view data = TrimBlanks(line);
    // "====" says the data is empty (uuencode -m's end): a file, empty.
    const bool ends = data.size() < 4 || data[0] == '-';
    Unread(line);
    return ends;
  }

  // A line of a quoted-printable text as it reads. A soft break ("=" at the
  // end) is dropped, not joined: a kit text's lines fit in one line sent.
  std::string_view Unquoted(std::string_view line) {
    unquoted.resize(line.size());
    bool softBreak = false;
    unquoted.resize(DecodeQuotedPrintableLine(line, unquoted.data(), softBreak));
    return unquoted;
  }

  MailFile Failed() {
    ReportReadError(ioCode, say);
    ioCode = 0;
    MailFile file;
    file.outcome = MailFile::Outcome::ReadError;
    return file;
  }

  // The next file of the text; the text then stands at its first data line.
  [[nodiscard]] MailFile Next(bool keepReading) {
    MailFile file;
    for (;;) {
      if (ioCode != 0) return Failed();
      if (pending) {
        pending = false;
        Separate(pendingMark);
        continue;
      }
      if (mode == Mode::PartHeader) {
        if (ReadPartHeader(file)) return file;
        continue;
      }
      if constexpr (LinesInBuffer<Lines>) PassLinesWithoutName();
      if (AtEnd()) {
        // The test for the end reads on, and that read may fail too.
        if (int code = text.TakeIoResult()) ioCode = code;
        if (ioCode != 0) return Failed();
        ReportEndBeforeMore();
        ReportFileOfKitText();
        break;
      }
      std::string_view line = Read(kMailLineCapacity);
      if (ioCode != 0) return Failed();
      LineMark mark = Mark(line);
      if (mark.kind != LineMark::Kind::Plain) {
        Separate(mark);
        continue;
      }
      bool mayStart = blockMayStart || afterEmpty;  // after a file's data too
      blockMayStart = line.empty();
      if (mode == Mode::Skip) {
        ReportLinesAfterData(line);
        continue;
      }
      if (mode == Mode::Top && mayStart && !fromLookAhead && IsFieldLine(line)) {
        if (TryHeaderBlock(line, file)) return file;
        if (ioCode != 0) return Failed();
        continue;
      }
      if (mode == Mode::Top) {
        inMimeText = false;
        if (kit.See(line)) fileOfKitText.reset();
      }
      if (mode == Mode::PlainText && quotedText) line = Unquoted(line);
      if (LegacyFile(line, file)) return file;
      if (ioCode != 0) return Failed();
    }
    if (depth != 0 && !reportedOpenEnd) {
      reportedOpenEnd = true;
      if (fileOfOpenPart && !toldCut) {
        ReportFileOfOpenPart();
      } else {
        say.Line("The text ended inside a MIME part: its closing boundary is missing.");
      }
    }
    if (!counting) PrintMissingName(keepReading, say);
    file.outcome = MailFile::Outcome::NoName;
    return file;
  }

  // The files the rest of the text holds, read for and not made. What is
  // said on the way to the first of them (the decoded file's end: a missing
  // boundary, say) is said; what concerns the files not made is not.
  size_t FilesLeft() {
    std::vector<std::string> heard;
    const MessageSink told = say;
    say = MessageSink{&heard, nullptr, nullptr};
    counting = true;
    size_t files = 0;
    size_t toldBefore = SIZE_MAX;
    for (;;) {
      MailFile file = Next(false);
      if (file.outcome != MailFile::Outcome::Found) break;
      if (files++ == 0) toldBefore = heard.size();
      FileDone(file, false);  // its part is passed over, as one already told of
    }
    counting = false;
    say = told;
    for (size_t i = 0; i < std::min(toldBefore, heard.size()); ++i) say.Line(heard[i]);
    return files;
  }

  // /L decodes one file of each text: the others are told of.
  void TellFilesLeft(const std::string& textName) {
    const size_t left = FilesLeft();
    if (left == 0) return;
    say.Line("The text \"" + textName + "\" holds " + std::to_string(left) + " more file" +
             (left == 1 ? "" : "s") + ": /L decodes the first file of each text.");
    failed = true;
  }

  // What of `passed` comes before the line that holds `marker`.
  static size_t BeforeLineHolding(std::string_view buffered, size_t passed,
                                  std::string_view marker) {
    const size_t at = buffered.substr(0, passed).find(marker);
    if (at == std::string_view::npos) return passed;
    const size_t lineEnd = at == 0 ? std::string_view::npos : buffered.find_last_of("\r\n", at - 1);
    return lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
  }

  // Outside structure a long text mostly holds lines that name nothing:
  // whole buffered lines with no name string and no Ctrl-Z, up to the first
  // empty line (after which a header block or a message may begin), are
  // passed over unread, leaving the state their reading would have left.
  void PassLinesWithoutName() requires LinesInBuffer<Lines> {
    // A kit text's closing boundary is read as a line: its end is checked.
    if (mode != Mode::Top || depth != 0 || !started || !ahead.Empty() || blockMayStart ||
        lastEmpty || fileOfKitText || kit.Open() || kit.JustClosed() || inYenc) {
      return;
    }
    std::string_view buffered = text.Ahead();
    size_t passed =
        kernels::BeforeEmptyLine(buffered.substr(0, kernels::LinesWithoutName(buffered)));
    // A kit text's banner line is read: the text it begins is checked. So is
    // a yEnc block's first line, which makes a Ctrl-Z in the block data.
    passed = BeforeLineHolding(buffered, passed, KitText::kBanner.substr(0, 3));
    passed = BeforeLineHolding(buffered, passed, "=ybegin ");
    if (passed == 0) return;
    text.Skip(passed);
    afterEmpty = false;
    inMimeText = false;
  }

  // After a file's data: what is left of a MIME part is not read for names.
  // A file that failed has been told of already.
  void FileDone(const MailFile& file, bool whole = true) {
    if (file.inMime) {
      fileOfOpenPart = file.name;
      toldCut = !whole;
      partHasBoundary = depth != 0;  // a single-part message's has none to miss
    }
    if (!file.inMime && fileOfKitText) fileOfKitText = file.name;  // the file made
    if (file.inMime && mode != Mode::PlainText) mode = Mode::Skip;
  }

  // Lines of a file's part after its data ended (at an empty line, say, or a
  // short line in the middle) hold what the file is missing, most likely.
  void ReportLinesAfterData(std::string_view line) {
    if (!fileOfOpenPart || toldCut || TrimBlanks(line).empty()) return;
    say.Line("File \"" + *fileOfOpenPart +
             "\" may be cut short: lines of its MIME part after its data were skipped.");
    toldCut = true;
    failed = true;
  }

  // A Ctrl-Z ends a text as on DOS; in a mailbox the messages after it
  // would be lost unsaid.
  void ReportEndBeforeMore() {
    if constexpr (requires { text.EndedBeforeMore(); }) {
      if (!ahead.Empty() || !text.EndedBeforeMore()) return;
      say.Line("A Ctrl-Z ended the text: what follows it was not read.");
      failed = true;
    }
  }

  // The encoder ends each text with a closing boundary after the file's
  // data: a text of the kit's that ends before it (an encoding stopped
  // midway, a download cut short) lost the file's end, most likely, though
  // its data may look whole.
  void ReportFileOfKitText() {
    if (!fileOfKitText) return;
    say.Line("File \"" + *fileOfKitText +
             "\" may be cut short: its text ends before its closing boundary.");
    fileOfKitText.reset();
    failed = true;
  }

  // A file whose part the text's end or the next message closes, not its
  // boundary, was most likely cut off on the way, though its data may look
  // whole: the run does not count it done.
  void ReportFileOfOpenPart() {
    if (!fileOfOpenPart) return;
    if (!toldCut && partHasBoundary) {
      say.Line("File \"" + *fileOfOpenPart +
               "\" may be cut short: its MIME part has no closing boundary.");
    }
    failed = failed || partHasBoundary;
    fileOfOpenPart.reset();
  }
};

// ---- the data of parts that are not Base64 -----------------------------

namespace detail {

template <class Sink>
bool PutBytes(Sink& out, std::string_view bytes, const MessageSink& say) {
  if (bytes.empty()) return true;
  char* at = out.Reserve(bytes.size());
  std::copy(bytes.begin(), bytes.end(), at);
  out.Commit(bytes.size());
  if (int code = out.TakeIoResult()) {
    ReportWriteError(code, say);
    return false;
  }
  return true;
}

template <class Lines, class Sink>
[[nodiscard]] uint8_t FinishText(Lines& text, Sink& out, const MessageSink& say) {
  if (int code = text.TakeIoResult()) {
    ReportReadError(code, say);
    return kFailure;
  }
  if (const platform::IoResult flushed = out.Flush(); !flushed.Done()) {
    ReportWriteError(flushed.code, say);
    return kFailure;
  }
  return kSuccess;
}

// A source that does not tell line ends is taken as LF text.
template <class Lines>
std::string_view EndOfLine(Lines& text) {
  if constexpr (requires { text.LineEnd(); }) {
    return text.LineEnd();
  } else {
    return "\n";
  }
}

inline bool LineWasCut(std::string_view line, const MessageSink& say) {
  if (line.size() < kMailLineCapacity) return false;
  say.Line("Text line too long in an attachment: the rest of it is skipped.");
  return true;
}

}  // namespace detail

// The lines of a part's data as they stand (7bit, 8bit, binary) or as they
// read (quoted-printable), each followed by the line end the text stores it
// with: LF in an LF mailbox, CR LF in a CR LF message. A soft break ("=" at
// a line's end) joins the line to the next.
template <class Lines, class Sink>
[[nodiscard]] uint8_t CopyPartLines(Lines& text, Sink& out, const MessageSink& say, bool quoted) {
  std::string decoded(quoted ? kMailLineCapacity + 1 : 0, '\0');
  std::string_view lineEndOwed;
  bool cut = false;
  while (!text.AtEnd()) {
    std::string_view line = text.ReadLine(kMailLineCapacity);
    // The test for the end may refill the buffer the line stands in: it comes
    // only for an empty line.
    if (line.empty() && text.AtEnd()) break;
    cut = detail::LineWasCut(line, say) || cut;
    if (!detail::PutBytes(out, lineEndOwed, say)) return kFailure;
    lineEndOwed = detail::EndOfLine(text);
    if (quoted) {
      bool soft = false;
      line =
          std::string_view(decoded.data(), DecodeQuotedPrintableLine(line, decoded.data(), soft));
      if (soft) lineEndOwed = {};
    }
    if (!detail::PutBytes(out, line, say)) return kFailure;
  }
  if constexpr (requires { text.KeepsLastLineEnd(); }) {
    if (text.KeepsLastLineEnd() && !detail::PutBytes(out, lineEndOwed, say)) return kFailure;
  }
  uint8_t result = detail::FinishText(text, out, say);
  return cut ? kFailure : result;
}

template <class Lines, class Sink>
[[nodiscard]] uint8_t DecodeQuotedPrintable(Lines& text, Sink& out, const MessageSink& say) {
  return CopyPartLines(text, out, say, true);
}

template <class Lines, class Sink>
[[nodiscard]] uint8_t CopyTextLines(Lines& text, Sink& out, const MessageSink& say) {
  return CopyPartLines(text, out, say, false);
}

}  // namespace unarmtxt
