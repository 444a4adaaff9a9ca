// The decoder's byte sink in memory, for the fuzzers.
#pragma once

#include <cstddef>
#include <string>

struct StringSink {
  std::string bytes;
  std::string room;
  char* Reserve(size_t n) {
    room.resize(n);
    return room.data();
  }
  void Commit(size_t n) { bytes.append(room.data(), n); }
  int Flush() { return 0; }
  int TakeIoResult() { return 0; }
};
