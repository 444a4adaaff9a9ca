// What the decoders of the older encodings (uuencode, xxencode, yEnc,
// BinHex, TNEF) share: their outcome, the writer that hands decoded bytes to
// a sink, and a bounded line read from a byte source.
//
// They read a byte source positioned just after the line that opened the
// block (platform::InFile has these members; tests bring memory):
//   Bytes: std::string_view Peek();  // buffered bytes, empty at the end or on an error
//          void Consume(size_t n); int TakeIoResult();
// and write a sink as DecodeBody does:
//   Sink:  char* Reserve(size_t n); void Commit(size_t n); platform::IoResult Flush();
//          int TakeIoResult();
// Bytes, not lines: inside these blocks a Ctrl-Z is data, and yEnc lines
// have any length, so the text reader's rules do not apply there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/io_result.h"

namespace unarmtxt::old {

enum class BlockEnd : uint8_t {
  kComplete,     // the block's end was read and every check it carries passed
  kCheckFailed,  // a length or a CRC the block gives does not match what decoded
  kEndedEarly,   // the text ended, or other text began, before the block's end
  kReadError,    // the source failed (ioCode)
  kWriteError,   // the sink failed (ioCode)
};

struct BlockOutcome {
  BlockEnd end = BlockEnd::kComplete;
  int ioCode = 0;
  uint64_t bytes = 0;  // handed to the sink, whatever the end (a failing sink may keep fewer)
};

// The first failure found stands: a CRC that fails after the text ended
// early says less than the early end.
inline void Worsen(BlockOutcome& outcome, BlockEnd end, int code = 0) {
  if (outcome.end != BlockEnd::kComplete) return;
  outcome.end = end;
  outcome.ioCode = code;
}

// Hands decoded bytes to the sink in pieces of kPiece bytes, so what decoded
// before a failure has always reached the sink.
template <class Sink>
class BlockWriter {
 public:
  static constexpr size_t kPiece = 64 * 1024;
  explicit BlockWriter(Sink& out) : out_(out) {}

  // False once the sink has failed (the code is in Failure()).
  bool Put(const char* bytes, size_t n) {
    while (n != 0) {
      if (used_ == room_ && !Renew()) return false;
      const size_t take = std::min(n, room_ - used_);
      std::memcpy(at_ + used_, bytes, take);
      used_ += take;
      bytes += take;
      n -= take;
    }
    return failure_ == 0;
  }
  bool Put(char byte) { return Put(&byte, 1); }

  // Commits what is held and flushes; 0 or the sink's code.
  int Finish() {
    if (!Hand()) return failure_;
    if (const platform::IoResult flushed = out_.Flush(); !flushed.Done()) failure_ = flushed.code;
    return failure_;
  }
  int Failure() const { return failure_; }
  uint64_t Written() const { return written_; }

 private:
  bool Hand() {
    if (failure_ != 0) return false;
    if (used_ != 0) out_.Commit(used_);
    written_ += used_;
    used_ = room_ = 0;
    failure_ = out_.TakeIoResult();
    return failure_ == 0;
  }
  bool Renew() {
    if (!Hand()) return false;
    at_ = out_.Reserve(kPiece);
    room_ = kPiece;
    failure_ = out_.TakeIoResult();
    return failure_ == 0;
  }

  Sink& out_;
  char* at_ = nullptr;
  size_t used_ = 0;
  size_t room_ = 0;
  int failure_ = 0;
  uint64_t written_ = 0;
};

// Where the first CR or LF stands, or npos (find_first_of goes a character
// at a time through the set).
inline size_t LineEndIn(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || bytes[i] == '\r') return i;
  }
  return std::string_view::npos;
}

// One line from a byte source, cut to maxLen bytes (the rest passed over) and
// without its end (CR LF, LF or CR). ended turns on when the source had no
// byte left to give a line from; unfinished, when the source ended inside it.
template <class Bytes>
std::string_view ReadBoundedLine(Bytes& in, std::string& held, size_t maxLen, bool& ended,
                                 bool* unfinished = nullptr) {
  held.clear();
  ended = false;
  if (unfinished) *unfinished = false;
  bool any = false;
  for (;;) {
    std::string_view have = in.Peek();
    if (have.empty()) {
      ended = !any;
      if (unfinished) *unfinished = any;
      return held;
    }
    any = true;
    size_t stop = LineEndIn(have);
    const size_t length = std::min(stop, have.size());
    if (held.size() < maxLen) held.append(have.data(), std::min(length, maxLen - held.size()));
    if (stop == std::string_view::npos) {
      in.Consume(have.size());
      continue;
    }
    const bool cr = have[stop] == '\r';
    in.Consume(stop + 1);
    if (cr) {
      std::string_view next = in.Peek();
      if (!next.empty() && next[0] == '\n') in.Consume(1);
    }
    return held;
  }
}

}  // namespace unarmtxt::old
