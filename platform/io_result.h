// What an I/O call did: done, or the DOS I/O code of its first failure
// (dos_errors.h), which the program tells the user in its own words.
#pragma once

namespace platform {

struct [[nodiscard]] IoResult {
  int code = 0;
  constexpr bool Done() const { return code == 0; }
  friend constexpr bool operator==(IoResult, IoResult) = default;
  friend constexpr bool operator==(IoResult result, int code) { return result.code == code; }
};

}  // namespace platform
