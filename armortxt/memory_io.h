// A byte source and a byte sink in memory, for running the writer without
// files (tests, fuzzers, benchmarks of the engine alone).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/io_result.h"

namespace armortxt {

struct MemorySource {
  std::string_view bytes;
  uint64_t at = 0;
  int failAt = -1;  // >= 0: the read that reaches this offset fails with code 161

  size_t Read(void* dst, size_t n) {
    size_t take = std::min<size_t>(n, bytes.size() - at);
    if (failAt >= 0 && at + take > static_cast<uint64_t>(failAt)) {
      take = static_cast<size_t>(failAt) - at;
      failed = true;
    }
    std::memcpy(dst, bytes.data() + at, take);
    at += take;
    return take;
  }
  uint64_t Size() const { return bytes.size(); }
  uint64_t Position() const { return at; }
  int TakeIoResult() { return std::exchange(failed, false) ? 161 : 0; }

  bool failed = false;
};

struct MemorySink {
  std::string bytes;
  size_t limit = SIZE_MAX;  // a full disk after this many bytes: code 101
  int ioResult = 0;
  uint64_t preallocated = 0;

  void Write(std::string_view text) {
    if (ioResult != 0) return;
    size_t take = std::min(text.size(), limit - std::min(limit, bytes.size()));
    bytes.append(text.substr(0, take));
    if (take < text.size()) ioResult = 101;
  }
  char* Reserve(size_t n) {
    room.resize(n);
    return room.data();
  }
  void Commit(size_t n) { Write(std::string_view(room.data(), n)); }
  platform::IoResult Flush() { return {ioResult}; }
  int TakeIoResult() { return std::exchange(ioResult, 0); }
  void Preallocate(uint64_t n) { preallocated = n; }

  std::string room;
};

}  // namespace armortxt
