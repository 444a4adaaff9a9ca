#include "platform/free_later.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/worker_thread.h"

namespace platform {
namespace {

// Below this an unlink costs less than starting a thread.
constexpr off_t kWorthFreeingLater = off_t{8} << 20;

// A descriptor of the regular file the entry names, or -1: devices and FIFOs
// are never opened, and the file opened must be the one looked at.
int HoldLargeFile(const FoundEntry& entry) {
  if (!NameFitsTheSystem(entry.path)) return -1;
  struct stat before {};
  if (stat(entry.path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) ||
      before.st_size < kWorthFreeingLater) {
    return -1;
  }
  const int fd = open(entry.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int DeleteEntryFreeingLater(const FoundEntry& entry) {
  const int held = HoldLargeFile(entry);
  const int code = DeleteEntry(entry);
  if (held < 0) return code;
  if (code != 0) {
    close(held);
    return code;
  }
  // The program may end before the thread runs: the system closes the
  // descriptor then, and frees the blocks as it would have. Without a
  // thread the blocks are freed here, as a plain delete frees them.
  std::thread closer;
  if (!StartWorkerThread(closer, [held] { close(held); })) {
    close(held);
    return code;
  }
  closer.detach();
  return code;
}

}  // namespace platform
