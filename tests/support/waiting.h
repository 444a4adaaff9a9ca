// What every runner of a child process needs while it waits on the child's
// output: a deadline, the poll slices, and descriptors set the way it reads.
#pragma once

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace testkit {

// Poll slice while waiting for a child: short enough that an exit is noticed
// promptly, long enough not to spin.
inline constexpr int kSliceMs = 20;
// After the child is reaped, output may still trickle in from a grandchild
// that holds the pipes or the terminal; stop once it has been quiet this long.
inline constexpr int kQuietMs = 50;
inline constexpr int kDrainCapMs = 1000;

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Deadline(int ms) : end_(Clock::now() + std::chrono::milliseconds(std::max(ms, 0))) {}
  int remainingMs() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }
  bool expired() const { return Clock::now() >= end_; }

 private:
  Clock::time_point end_;
};

[[noreturn]] inline void FailErrno(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

inline void SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) FailErrno("fcntl");
}

}  // namespace testkit
