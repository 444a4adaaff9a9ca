// The decoder's byte sink in memory, for the fuzzers.
#pragma once

#include <cstddef>
#include <string>

#include "platform/io_result.h"

struct StringSink {
  std::string bytes;
  std::string room;
  char* Reserve(size_t n) {
    room.resize(n);
    return room.data();
  }
  void Commit(size_t n) { bytes.append(room.data(), n); }
  platform::IoResult Flush() { return {}; }
  int TakeIoResult() { return 0; }
};
