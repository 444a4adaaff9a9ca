// A wait of a few tens of microseconds for another thread, spun rather than
// slept: a thread woken from a sleep starts again tens of microseconds later
// than one that spins, more on a virtual machine, whose idle processors halt.
// A spin only pays where the process has a processor for each of its busy
// threads; elsewhere it would take the one the other thread needs.
#pragma once

#include <chrono>

namespace platform {

// Whether the process may run on at least n processors (its affinity; a
// quota of processor time is not seen).
bool HasProcessorsFor(int n);

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spins until done() or the limit is up; returns done().
template <class Done>
bool SpinUntil(Done done, std::chrono::microseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (unsigned i = 1;; ++i) {
    if (done()) return true;
    SpinPause();
    // The clock costs more than a look: read it every few dozen.
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) return done();
  }
}

}  // namespace platform
