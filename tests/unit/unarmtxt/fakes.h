// A table of lines and a memory sink standing in for the encoded text and
// the output file, with the failures the engines must report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/io_result.h"

namespace unarmtxt_test {

struct TableLines {
  explicit TableLines(std::vector<std::string> table, size_t failingRead = SIZE_MAX)
      : lines(std::move(table)), failAt(failingRead) {}

  std::vector<std::string> lines;
  size_t failAt = SIZE_MAX;  // the read of this line fails (code 161)
  size_t next = 0;
  int pending = 0;
  std::string held;

  std::string_view ReadLine(size_t maxLen) {
    held.clear();
    if (next == failAt) {
      pending = 161;
      next = lines.size();
    } else if (next < lines.size()) {
      held = lines[next++].substr(0, maxLen);
    }
    return held;
  }
  bool AtEnd() const { return next >= lines.size(); }
  int TakeIoResult() {
    int r = pending;
    pending = 0;
    return r;
  }
};

// The same lines as one LF text with a buffer of chunk bytes that the
// reader may pass lines over from (Ahead, Skip), as TextLines has; lines
// are cut and their rest passed over as TextIn does.
struct BufferedText {
  std::string data;
  size_t chunk = 0;
  size_t at = 0;
  std::string held;

  BufferedText(const std::vector<std::string>& lines, size_t bufferBytes) : chunk(bufferBytes) {
    for (const std::string& line : lines) data += line + "\n";
  }
  std::string_view ReadLine(size_t maxLen) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    held = data.substr(at, std::min(end - at, maxLen));
    at = std::min(end + 1, data.size());
    return held;
  }
  bool AtEnd() const { return at >= data.size(); }
  int TakeIoResult() { return 0; }
  // What is left of the buffer the next line stands in.
  std::string_view Ahead() const {
    const size_t bufferEnd = (at / chunk + 1) * chunk;
    return std::string_view(data).substr(at, std::min(bufferEnd, data.size()) - at);
  }
  void Skip(size_t n) { at += n; }
};

struct MemorySink {
  size_t room = SIZE_MAX;    // bytes the disk takes before it fails
  int failCode = 101;        // what the failure reports
  bool failAtFlush = false;  // the last flush fails
  std::string bytes;
  std::vector<char> reserved;
  int pending = 0;

  char* Reserve(size_t n) {
    reserved.assign(n, '\xCC');
    return reserved.data();
  }
  void Commit(size_t n) {
    if (pending != 0) return;
    if (bytes.size() + n > room) {
      bytes.append(reserved.data(), room - bytes.size());
      pending = failCode;
      return;
    }
    bytes.append(reserved.data(), n);
  }
  platform::IoResult Flush() {
    if (failAtFlush && pending == 0) pending = failCode;
    return {pending};
  }
  int TakeIoResult() {
    int r = pending;
    pending = 0;
    return r;
  }
};

inline std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace unarmtxt_test
