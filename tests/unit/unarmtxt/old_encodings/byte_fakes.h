// A byte source over memory for the old encodings' decoders, handing its
// bytes out in reads of `chunk` bytes (so blocks and lines lie across
// reads), with a read that fails; and the fixtures the generator made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace unarmtxt_test {

struct MemoryBytes {
  std::string data;
  size_t chunk = 4096;
  size_t failAt = SIZE_MAX;  // reading at or past this offset fails (code 161)
  size_t at = 0;
  int pending = 0;

  std::string_view Peek() {
    if (at >= failAt) {
      pending = 161;
      return {};
    }
    const size_t end = std::min({data.size(), failAt, (at / chunk + 1) * chunk});
    return std::string_view(data).substr(at, end - at);
  }
  void Consume(size_t n) { at += n; }
  int TakeIoResult() {
    const int code = pending;
    pending = 0;
    return code;
  }
};

inline std::string Fixture(std::string_view name) {
  std::ifstream in(std::string(OLD_ENCODINGS_FIXTURES) + "/" + std::string(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace unarmtxt_test
