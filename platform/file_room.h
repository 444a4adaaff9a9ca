// Room on disk reserved for an output's coming bytes, a window at a time:
// the file then lies in few pieces, and a disk that fills up says so before
// the bytes are written rather than in the middle of a write.
#pragma once

#include <cstdint>

namespace platform {

// Reserves length bytes from offset in the regular file open as fd, keeping
// its size: a run that stops early leaves exactly what it wrote. False when
// nothing was reserved (a file system or system without it, a full disk);
// the writes then take their room as they go.
bool ReserveRoomKeepingSize(int fd, uint64_t offset, uint64_t length);

// Gives back what was reserved past the end of the file open as fd, when its
// size stayed below reservedTo (a run stopped, an output shorter than told).
// The file's bytes are never touched. False when room may still be held.
bool GiveBackRoomPast(int fd, uint64_t reservedTo);

}  // namespace platform
