#include "platform/file_room.h"

namespace platform {

// posix_fallocate would grow the file to the room's end, and a run stopped
// early would leave zeros behind what it wrote: nothing is reserved.
bool ReserveRoomKeepingSize(int, uint64_t, uint64_t) { return false; }

// Nothing was reserved, so nothing is held.
bool GiveBackRoomPast(int, uint64_t) { return true; }

}  // namespace platform
