#include <fcntl.h>
#include <unistd.h>

#include "platform/pipes.h"

namespace platform {
namespace {

bool SetFlags(int fd) {
  const int status = fcntl(fd, F_GETFL);
  const int descriptor = fcntl(fd, F_GETFD);
  return status != -1 && descriptor != -1 && fcntl(fd, F_SETFL, status | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, descriptor | FD_CLOEXEC) == 0;
}

}  // namespace

// The flags come after the pipe: a program started by another thread in
// between could inherit its ends. The kit makes its pipes at the start,
// before any thread or program of its own.
bool OpenNonBlockingPipe(int ends[2]) {
  if (pipe(ends) != 0) {
    ends[0] = ends[1] = -1;
    return false;
  }
  if (SetFlags(ends[0]) && SetFlags(ends[1])) return true;
  close(ends[0]);
  close(ends[1]);
  ends[0] = ends[1] = -1;
  return false;
}

}  // namespace platform
