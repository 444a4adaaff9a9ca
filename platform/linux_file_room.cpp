#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_room.h"

namespace platform {

bool ReserveRoomKeepingSize(int fd, uint64_t offset, uint64_t length) {
  return fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                   static_cast<off_t>(length)) == 0;
}

// Truncating at the size the file has frees the blocks reserved past it.
bool GiveBackRoomPast(int fd, uint64_t reservedTo) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (static_cast<uint64_t>(st.st_size) >= reservedTo) return true;
  return ftruncate(fd, st.st_size) == 0;
}

}  // namespace platform
