// The writer of one encoded text file: banner lines, the MIME part header
// made from the header template, the Base64 body and the closing boundary.
//
// The writer is a pure core over a byte source and a byte sink. It prints
// nothing, reads no clock and never ends the program: the date comes in, the
// percent meter's numbers go out through a callback, and what happened comes
// back as an outcome that the program's main turns into its messages.
//
// A source has   size_t Read(void*, size_t); uint64_t Size(); uint64_t Position();
//                int TakeIoResult();  or, in place of Read, std::span<const uint8_t>
//                Take(size_t) and bool AtEnd() (its bytes where they lie, see ReadAhead);
// a sink has     void Write(std::string_view); char* Reserve(size_t); void Commit(size_t);
//                platform::IoResult Flush(); int TakeIoResult();  and, when it can use it,
//                void Preallocate(uint64_t) (the whole file's size, told before the first byte)
//                and size_t PieceSize() (the bytes it takes best at a time, at most a buffer).
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "base64_encode.h"
#include "platform/io_result.h"
#include "platform/sysdate.h"

namespace armortxt {

// The four pieces of the default header template, joined.
extern const char* const kDefaultHeaderTemplate;

// "Friday, January 3, 1997", at most 35 characters.
std::string DateText(const platform::SystemDate& date);

// The template with "#" as a blank, "^" as CR LF and "%" as the file name.
std::string ExpandHeaderTemplate(std::string_view headerTemplate, std::string_view fileName);

// What one call writes, beyond the source and the sink.
struct EncodeRequest {
  int32_t linesPerPart = 0;  // multi-part: full lines after which the part ends
  unsigned partNumber = 0;
  bool multiPart = false;
  std::string inputName;  // its name and extension fill "%"
  unsigned partCount = 0;
  bool percentMeter = false;
  std::string boundary;
  std::string headerTemplate;  // empty: the default
};

// Lines 1 to 7 of the format: banner lines, part line, opening boundary,
// header, empty line.
std::string FileHeaderText(const EncodeRequest& request, const platform::SystemDate& date);

// The bytes of one whole file: header, body of bodyBytes input bytes, closing lines.
uint64_t EncodedFileSize(size_t headerSize, uint64_t bodyBytes, size_t boundarySize);

struct EncodeOutcome {
  enum Status { Done, EmptyInput, ReadFailed, WriteFailed };
  Status status = Done;
  int code = 0;  // the I/O code of a failed read or write
};

// "Disk is full." for a write the disk did not take whole (101), else
// "Disk write error: " and the code.
std::string EncodeFailureText(int ioCode);

// The console side of the percent meter: called with the number to show
// each time it changes, and once with bodyEnded (and the last number shown,
// or -1) when the body has been written.
using MeterCallback = std::function<void(int percent, bool bodyEnded)>;

// The meter's count: the total grows by a step a unit (a group of three
// bytes, or a line), and the rounded total is shown when it changes.
class MeterSteps {
 public:
  MeterSteps(const MeterCallback& show, double stepPercent);
  bool On() const { return on_; }
  // Units taken so far; cheap when the shown number stays.
  void Reach(uint64_t units) {
    if (on_ && static_cast<double>(units) >= nextAt_) Show(units);
  }
  // Reach(base + l * per) for l = 1 ... count, in turn, visiting only the
  // lines where the shown number may change.
  void ReachLines(uint64_t base, uint64_t per, uint64_t count);
  void End();

 private:
  void Show(uint64_t units);

  const MeterCallback* show_ = nullptr;
  bool on_ = false;
  double step_ = 0;
  double nextAt_ = 0;  // units at which the shown value changes next
  int shown_ = -1;
};

// The meter for one call: per group in a single file, per line in a part.
// Every part, the last one too, ends at 100.
MeterSteps MeterFor(const EncodeRequest& request, uint64_t size, uint64_t bodyBytes,
                    const MeterCallback& show);

// The input bytes this call encodes, from the position on.
uint64_t BodyBytesOf(const EncodeRequest& request, uint64_t size, uint64_t position);

// Full lines encoded at a time: a batch's output is the piece the sink
// takes best (PieceSize(), when it tells it), else 64 KiB.
inline constexpr size_t kBatchLines = (64u << 10) / kLineBytes;

namespace detail {

template <class Source>
concept TakesInPlace = requires(Source& s, size_t n) {
  { s.Take(n) } -> std::convertible_to<std::span<const uint8_t>>;
};

// Where a batch of input bytes comes from: in place from a source that
// holds them (ReadAhead), else read into a buffer of the batch's size.
template <class Source>
class Batch {
 public:
  explicit Batch(size_t bytes) {
    if constexpr (!TakesInPlace<Source>) {
      // Filled by the reads, not first by zeros; on a page, as the system copies fastest.
      buffer_.reset(static_cast<uint8_t*>(::operator new[](bytes, kPage)));
    }
  }
  std::span<const uint8_t> Take(Source& input, size_t want) {
    if constexpr (TakesInPlace<Source>) {
      return input.Take(want);
    } else {
      return {buffer_.get(), input.Read(buffer_.get(), want)};
    }
  }
  // After a take shorter than asked: true when the input has ended there.
  bool NothingLeft(Source& input) {
    if constexpr (TakesInPlace<Source>) {
      return input.AtEnd();
    } else {
      return true;
    }
  }

 private:
  static constexpr std::align_val_t kPage{4096};
  struct PageFree {
    void operator()(uint8_t* p) const { ::operator delete[](p, kPage); }
  };
  std::unique_ptr<uint8_t[], PageFree> buffer_;
};

template <class Sink>
size_t BatchLines(Sink& output) {
  if constexpr (requires { output.PieceSize(); }) {
    return std::max<size_t>(1, output.PieceSize() / kLineBytes);
  } else {
    return kBatchLines;
  }
}

template <class Source, class Sink>
int PendingFailure(Source& input, Sink& output, EncodeOutcome::Status& status) {
  if (int in = input.TakeIoResult()) {
    output.TakeIoResult();
    status = EncodeOutcome::ReadFailed;
    return in;
  }
  status = EncodeOutcome::WriteFailed;
  return output.TakeIoResult();
}

}  // namespace detail

// Writes one encoded file from the input's current position and leaves the
// position after the last byte encoded. The last flush is checked too;
// closing either side is the caller's.
template <class Source, class Sink>
[[nodiscard]] EncodeOutcome WriteEncodedFile(Source& input, Sink& output,
                                             const EncodeRequest& request,
                                             const platform::SystemDate& date,
                                             const MeterCallback& meter = {}) {
  const std::string header = FileHeaderText(request, date);
  const uint64_t size = input.Size();
  const uint64_t bodyBytes = BodyBytesOf(request, size, input.Position());
  if constexpr (requires { output.Preallocate(uint64_t{}); }) {
    if (size != 0)
      output.Preallocate(EncodedFileSize(header.size(), bodyBytes, request.boundary.size()));
  }
  output.Write(header);
  if (size == 0) return {EncodeOutcome::EmptyInput};

  const bool multi = request.multiPart;
  MeterSteps steps = MeterFor(request, size, bodyBytes, meter);
  EncodeOutcome::Status failedAs = EncodeOutcome::Done;
  // A small input needs no batch-sized buffer.
  const size_t batchBytes =
      std::min<uint64_t>(detail::BatchLines(output), bodyBytes / kBytesPerLine + 1) * kBytesPerLine;
  detail::Batch<Source> batch(batchBytes);
  char lastLine[kCharsPerLine];
  size_t lastLineLength = 0;
  uint64_t groups = 0;  // single-file meter units
  uint64_t lines = 0;   // full lines in this part
  for (;;) {
    if (int failure = detail::PendingFailure(input, output, failedAs)) return {failedAs, failure};
    size_t want = batchBytes;
    if (multi) {
      uint64_t linesLeft = static_cast<uint64_t>(request.linesPerPart) - lines;
      uint64_t bytesLeft = size > input.Position() ? size - input.Position() : 0;
      want = static_cast<size_t>(std::min<uint64_t>({want, linesLeft * kBytesPerLine, bytesLeft}));
    }
    const std::span<const uint8_t> taken = batch.Take(input, want);
    const uint8_t* data = taken.data();
    const size_t got = taken.size();
    if (got < want) {
      // A failed read is reported, never taken for the end of the input.
      if (int failure = detail::PendingFailure(input, output, failedAs)) return {failedAs, failure};
    }
    size_t fullLines = got / kBytesPerLine;
    if (fullLines > 0) {
      char* out = output.Reserve(fullLines * kLineBytes);
      EncodeFullLines(data, fullLines, out);
      output.Commit(fullLines * kLineBytes);
    }
    if (multi) {
      steps.ReachLines(lines, 1, fullLines);
    } else {
      steps.ReachLines(groups, kBytesPerLine / 3, fullLines);
    }
    lines += fullLines;
    groups += fullLines * (kBytesPerLine / 3);
    size_t rest = got % kBytesPerLine;
    if (rest > 0) {
      lastLineLength = EncodeGroups(data + fullLines * kBytesPerLine, rest, lastLine);
      groups += (rest + 2) / 3;
      steps.Reach(multi ? lines + 1 : groups);
    }
    // A source that gives its bytes in place may end a take early at the
    // end of its buffer, after whole lines; asked, it tells the real end,
    // and a failed read found there is reported like any other.
    const bool ended = got < want && batch.NothingLeft(input);
    if (ended) {
      if (int failure = detail::PendingFailure(input, output, failedAs)) return {failedAs, failure};
    }
    bool atEnd = ended || (multi && input.Position() >= size);
    if (atEnd || (multi && lines >= static_cast<uint64_t>(request.linesPerPart))) break;
  }
  steps.End();
  if (lastLineLength > 0) {
    output.Write(std::string_view(lastLine, lastLineLength));
    output.Write("\r\n");
  }
  output.Write("\r\n--" + request.boundary + "--\r\n");
  // The closing lines are checked like the body: a full disk here is no success.
  if (const platform::IoResult flushed = output.Flush(); !flushed.Done()) {
    output.TakeIoResult();
    return {EncodeOutcome::WriteFailed, flushed.code};
  }
  return {EncodeOutcome::Done};
}

}  // namespace armortxt
