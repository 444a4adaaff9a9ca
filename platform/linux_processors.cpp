#include <sched.h>

#include "platform/brief_spin.h"

namespace platform {

// The affinity, not the machine: a run under taskset counts only the
// processors it was given.
bool HasProcessorsFor(int n) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  return CPU_COUNT(&set) >= n;
}

}  // namespace platform
