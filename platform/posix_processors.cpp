#include <unistd.h>

#include "platform/brief_spin.h"

namespace platform {

// No affinity to read: the processors online. A run held to fewer then
// spins where it would better sleep, which costs time, never a result.
bool HasProcessorsFor(int n) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online >= n;
}

}  // namespace platform
