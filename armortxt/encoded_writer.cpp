#include "encoded_writer.h"

#include <algorithm>
#include <cmath>

#include "platform/pathsplit.h"

namespace armortxt {
namespace {

constexpr const char* kWeekdayNames[7] = {"Sunday, ",   "Monday, ", "Tuesday, ", "Wednesday, ",
                                          "Thursday, ", "Friday, ", "Saturday, "};
constexpr const char* kMonthNames[12] = {"January ",   "February ", "March ",    "April ",
                                         "May ",       "June ",     "July ",     "August ",
                                         "September ", "October ",  "November ", "December "};

// A Unix name may hold what no DOS name could: a CR or an LF would end the
// header's line there, a Ctrl-Z the whole text for a decoder, so that the
// file could not be decoded; a '"' or ';' ends the name for a decoder, and
// it takes a "\" or ":" for the end of a directory ("10:30.log" would come
// back as "30.log"). Each of these becomes "_".
std::string FileNameOf(const std::string& inputName) {
  platform::PathPieces pieces = platform::SplitPath(inputName);
  std::string name = pieces.name + pieces.extension;
  for (char& c : name) {
    const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (control || c == '"' || c == ';' || c == '\\' || c == ':') c = '_';
  }
  return name;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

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
  out.reserve(headerTemplate.size() + 2 * fileName.size());
  // Runs of plain characters go over whole; only "#", "^" and "%" change.
  for (size_t at = 0; at < headerTemplate.size();) {
    size_t stop = std::min(headerTemplate.find_first_of("#^%", at), headerTemplate.size());
    out.append(headerTemplate.substr(at, stop - at));
    if (stop == headerTemplate.size()) break;
    const char c = headerTemplate[stop];
    out += c == '#' ? std::string_view(" ") : c == '^' ? std::string_view("\r\n") : fileName;
    at = stop + 1;
  }
  return out;
}

std::string EncodeFailureText(int ioCode) {
  return ioCode == 101 ? "Disk is full." : "Disk write error: " + std::to_string(ioCode);
}

std::string FileHeaderText(const EncodeRequest& request, const platform::SystemDate& date) {
  std::string text = ">-=Encoded using Verrill's Base-64 Encoder=-<\r\n";
  text += ">-=File was created on " + DateText(date) + "=-<\r\n";
  if (request.multiPart) {
    text += ">-=This file is part #" + std::to_string(request.partNumber) + " of #" +
            std::to_string(request.partCount) + "=-<\r\n";
  }
  text += "\r\n--" + request.boundary + "\r\n";
  const std::string headerTemplate =
      request.headerTemplate.empty() ? std::string(kDefaultHeaderTemplate) : request.headerTemplate;
  text += ExpandHeaderTemplate(headerTemplate, FileNameOf(request.inputName));
  text += "\r\n\r\n";
  return text;
}

uint64_t BodyBytesOf(const EncodeRequest& request, uint64_t size, uint64_t position) {
  uint64_t left = size > position ? size - position : 0;
  if (!request.multiPart) return left;
  return std::min<uint64_t>(
      left, static_cast<uint64_t>(std::max(request.linesPerPart, 0)) * kBytesPerLine);
}

uint64_t EncodedFileSize(size_t headerSize, uint64_t bodyBytes, size_t boundarySize) {
  const uint64_t body = 4 * CeilDiv(bodyBytes, 3) + 2 * CeilDiv(bodyBytes, kBytesPerLine);
  return headerSize + body + 2 + (2 + boundarySize + 2 + 2);
}

MeterSteps::MeterSteps(const MeterCallback& show, double stepPercent)
    : show_(&show), on_(static_cast<bool>(show) && stepPercent > 0), step_(stepPercent) {
  nextAt_ = on_ ? 0.5 / step_ : 0;
}

void MeterSteps::Show(uint64_t units) {
  // Halves away from zero; held at 100 for the last short group.
  int value =
      static_cast<int>(std::min(100.0, std::floor(static_cast<double>(units) * step_ + 0.5)));
  nextAt_ = (static_cast<double>(value) + 0.5) / step_;
  if (value == shown_) return;
  shown_ = value;
  (*show_)(value, false);
}

void MeterSteps::ReachLines(uint64_t base, uint64_t per, uint64_t count) {
  auto units = [&](uint64_t l) { return static_cast<double>(base + l * per); };
  for (uint64_t from = 1; on_ && from <= count;) {
    // The first line from `from` on that reaches nextAt_: estimated, then
    // set right by the same comparison Reach makes.
    uint64_t l = from;
    const double need = (nextAt_ - static_cast<double>(base)) / static_cast<double>(per);
    if (need > static_cast<double>(l)) {
      l = static_cast<uint64_t>(std::min(std::ceil(need), static_cast<double>(count + 1)));
    }
    while (l > from && units(l - 1) >= nextAt_) --l;
    while (l <= count && units(l) < nextAt_) ++l;
    if (l > count) return;
    Show(base + l * per);
    from = l + 1;
  }
}

void MeterSteps::End() {
  if (on_) (*show_)(shown_, true);
}

MeterSteps MeterFor(const EncodeRequest& request, uint64_t size, uint64_t bodyBytes,
                    const MeterCallback& show) {
  static const MeterCallback kNone;
  if (!request.percentMeter) return MeterSteps(kNone, 0);
  if (!request.multiPart) return MeterSteps(show, 300.0 / static_cast<double>(size));
  // A part of fewer lines (the last) steps in larger steps, its short line
  // too, so it ends at 100 like the others.
  const uint64_t partLines = CeilDiv(bodyBytes, kBytesPerLine);
  if (partLines == 0 || partLines >= static_cast<uint64_t>(request.linesPerPart)) {
    return MeterSteps(show, 100.0 / request.linesPerPart);
  }
  return MeterSteps(show, 100.0 / static_cast<double>(partLines));
}

}  // namespace armortxt
