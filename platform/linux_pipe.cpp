#include <fcntl.h>
#include <unistd.h>

#include "platform/pipes.h"

namespace platform {

// Both flags with the pipe itself: a thread that starts a program meanwhile
// cannot hand it the ends.
bool OpenNonBlockingPipe(int ends[2]) {
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) return true;
  ends[0] = ends[1] = -1;
  return false;
}

}  // namespace platform
