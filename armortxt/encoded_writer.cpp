#include "encoded_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base64_encode.h"
#include "platform/console.h"
#include "platform/pathsplit.h"

namespace armortxt {
namespace {

constexpr const char* kWeekdayNames[7] = {"Sunday, ",   "Monday, ", "Tuesday, ", "Wednesday, ",
                                          "Thursday, ", "Friday, ", "Saturday, "};
constexpr const char* kMonthNames[12] = {"January ", "February ", "March ",     "April ",
                                         "May ",     "June ",     "July ",      "August ",
                                         "September ", "October ", "November ", "December "};

// Lines encoded per read: a buffer's worth, so a chunk drains in one write.
constexpr size_t kChunkLines = platform::kFileBufferSize / (kCharsPerLine + 2);

// The percent meter: numbers written over each other at the noted cursor.
// Only a change of the shown (rounded) value reaches the terminal. Without a
// terminal the cursor cannot go back, so only the last value is written.
struct PercentMeter {
  bool on = false;
  int column = 1;
  long row = 1;
  double step = 0;     // percent per unit (a group or a line)
  long shown = -1;     // the value on the screen
  double nextAt = 0;   // units at which the shown value changes next
  bool pending = false;

  void Start(double stepPercent) {
    on = true;
    column = platform::ConsoleColumn();
    row = platform::ConsoleRow();
    step = stepPercent;
    nextAt = 0.5 / step;
  }

  void Update(uint64_t units) {
    if (!on || static_cast<double>(units) < nextAt) return;
    // Halves away from zero; held at 100 for the last short group.
    long value = std::min(100L, static_cast<long>(std::floor(static_cast<double>(units) * step + 0.5)));
    nextAt = (static_cast<double>(value) + 0.5) / step;
    if (value == shown) return;
    shown = value;
    if (!platform::ConsoleIsTerminal()) {
      pending = true;
      return;
    }
    Write();
  }

  void Write() {
    platform::ConsoleWrite(std::to_string(shown));
    platform::ConsoleGotoXY(column, row);
    platform::ConsoleFlush();
  }

  void Finish() {
    if (on && pending) platform::ConsoleWrite(std::to_string(shown));
    pending = false;
  }
};

// The first pending failure of either file since the last check, or 0.
int PendingFailure(platform::InFile& input, platform::OutFile& output) {
  int in = input.TakeIoResult();
  int out = output.TakeIoResult();
  return in != 0 ? in : out;
}

std::string FileNameOf(const std::string& inputName) {
  platform::PathPieces pieces = platform::SplitPath(inputName);
  return pieces.name + pieces.extension;
}

}  // namespace

const char* const kDefaultHeaderTemplate =
    "Content-Description:#File#encoded#with#ARMORTXT.EXE.^"
    "Content-Disposition:#attachment;#filename=\"%\"^"
    "Content-Transfer-Encoding:#BASE64^"
    "Content-Type:#application/octet-stream";

std::string DateText(const platform::SystemDate& date) {
  std::string text = kWeekdayNames[date.weekday % 7];
  text += kMonthNames[(date.month + 11) % 12];
  text += std::to_string(date.day) + ", " + std::to_string(date.year);
  return text.substr(0, 35);
}

std::string ExpandHeaderTemplate(std::string_view headerTemplate, std::string_view fileName) {
  std::string out;
  for (char c : headerTemplate) {
    if (c == '#') c = ' ';
    if (c == '^') {
      out += "\r\n";
    } else if (c == '%') {
      out += fileName;
    } else {
      out += c;
    }
  }
  return out;
}

void ReportEncodeFailure(int ioCode) {
  if (ioCode == 101) {
    platform::ConsoleWriteLine("Disk is full.");
  } else {
    platform::ConsoleWriteLine("Disk write error: " + std::to_string(ioCode));
  }
}

void WriteFileHeader(platform::OutFile& output, const EncodeRequest& request,
                     const platform::SystemDate& date) {
  output.WriteLine(">-=Encoded using Verrill's Base-64 Encoder=-<");
  output.WriteLine(">-=File was created on " + DateText(date) + "=-<");
  if (request.multiPart) {
    output.WriteLine(">-=This file is part #" + std::to_string(request.partNumber) + " of #" +
                     std::to_string(request.partCount) + "=-<");
  }
  output.WriteLine("");
  output.WriteLine("--" + request.boundary);
  const std::string& headerTemplate =
      request.headerTemplate.empty() ? std::string(kDefaultHeaderTemplate) : request.headerTemplate;
  output.WriteLine(ExpandHeaderTemplate(headerTemplate, FileNameOf(request.inputName)));
  output.WriteLine("");
}

uint8_t WriteEncodedFile(platform::InFile& input, platform::OutFile& output,
                         const EncodeRequest& request) {
  WriteFileHeader(output, request, platform::GetSystemDate());
  const uint64_t size = input.Size();
  if (size == 0) {
    platform::ConsoleWriteLine("Can't encode a 0-length file.");
    return 1;
  }
  // The line that names the file shows before the long part of the work.
  platform::ConsoleFlush();
  const bool multi = request.multiPart;
  PercentMeter meter;
  if (request.percentMeter) {
    meter.Start(multi ? 100.0 / request.linesPerPart : 300.0 / static_cast<double>(size));
  }

  std::vector<uint8_t> chunk(kChunkLines * kBytesPerLine);
  char lastLine[kCharsPerLine];
  size_t lastLineLength = 0;
  uint64_t groups = 0;  // single-file meter units
  uint64_t lines = 0;   // full lines in this part
  for (;;) {
    if (int failure = PendingFailure(input, output)) {
      ReportEncodeFailure(failure);
      return 1;
    }
    size_t want = chunk.size();
    if (multi) {
      uint64_t linesLeft = static_cast<uint64_t>(request.linesPerPart) - lines;
      uint64_t bytesLeft = size > input.Position() ? size - input.Position() : 0;
      want = static_cast<size_t>(std::min<uint64_t>({want, linesLeft * kBytesPerLine, bytesLeft}));
    }
    size_t got = input.Read(chunk.data(), want);
    if (got < want) {
      // A failed read is reported, never taken for the end of the input.
      if (int failure = PendingFailure(input, output)) {
        ReportEncodeFailure(failure);
        return 1;
      }
    }
    size_t fullLines = got / kBytesPerLine;
    char* out = output.Reserve(fullLines * (kCharsPerLine + 2));
    EncodeFullLines(chunk.data(), fullLines, out);
    output.Commit(fullLines * (kCharsPerLine + 2));
    for (size_t l = 0; l < fullLines; ++l) {
      ++lines;
      groups += kBytesPerLine / 3;
      meter.Update(multi ? lines : groups);
    }
    size_t rest = got % kBytesPerLine;
    if (rest > 0) {
      lastLineLength = EncodeGroups(chunk.data() + fullLines * kBytesPerLine, rest, lastLine);
      groups += (rest + 2) / 3;
      if (!multi) meter.Update(groups);
    }
    bool atEnd = got < want || (multi && input.Position() >= size);
    if (atEnd || (multi && lines >= static_cast<uint64_t>(request.linesPerPart))) break;
  }
  meter.Finish();
  if (lastLineLength > 0) output.WriteLine(std::string_view(lastLine, lastLineLength));
  output.WriteLine("");
  output.WriteLine("--" + request.boundary + "--");
  // The closing lines are checked like the body: a full disk here is no success.
  if (int failure = output.Flush()) {
    output.TakeIoResult();
    ReportEncodeFailure(failure);
    return 1;
  }
  return 0;
}

}  // namespace armortxt
