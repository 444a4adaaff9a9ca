// A regular file read ahead by a thread of its own into a few large
// buffers while the engine works on the one before: the engine takes the
// bytes where they lie, so the system's copy into memory and the engine's
// work on the bytes overlap and nothing is copied twice.
//
// Every buffer but the last holds a whole number of units (the engine's
// input line), so a take of whole units is cut only at the end of the data.
// A read error is the pending result once the bytes before it are taken,
// in the same codes as InFile's. A stop requested (Ctrl-C, a signal) is
// looked at between buffers: after it no more bytes come.
//
// Small files never start the thread: their one buffer is read at once.
// Where no thread can be started, each buffer is read when it is due, on
// the caller's thread: the same bytes, only without the overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/files.h"
#include "platform/io_ring.h"

namespace platform {

class ReadAhead {
 public:
  struct Options {
    size_t unit = 1;                        // every buffer but the last holds whole units
    size_t bufferSize = size_t{512} << 10;  // rounded down to whole units, at least one
    size_t buffers = 4;                     // at least 2 for the thread to read ahead
    bool thread = true;                     // false: each buffer is read when it is due
  };

  // Reads the open regular file from its position on; the file must hold
  // nothing buffered of its own (nothing read yet). Its descriptor is shared, not
  // taken: the file may be closed while this reads.
  ReadAhead(InFile& file, Options options);
  explicit ReadAhead(InFile& file) : ReadAhead(file, Options{}) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();

  // Its buffers could not be allocated: nothing is read, and a use anyway
  // ends at once with a pending I/O result. Asked right after the
  // construction, before any output is made, so that the run can end with
  // nothing changed.
  bool OutOfMemory() const { return outOfMemory_; }

  // Up to n bytes, in place, valid until the next call; fewer only at the
  // end of the data, on an error, after a stop or at the end of a buffer
  // (after whole units). Empty at the end.
  std::span<const uint8_t> Take(size_t n);

  // Reads up to n bytes into dst; fewer only at the end of the data, on an
  // error or after a stop.
  size_t Read(void* dst, size_t n);

  bool AtEnd();  // no byte is left to take; a view taken before is then gone
  uint64_t Size() const { return size_; }
  uint64_t Position() const { return position_; }  // bytes taken
  int TakeIoResult();

 private:
  using Slot = IoRing::Slot;
  bool Ready();       // the consumer holds a slot with bytes left; false at the end
  bool NextBuffer();  // the consumer moves on; false after a stop
  void NoteError(Slot& slot);
  void Fill(Slot& slot);  // the ring's job

  int fd_ = -1;  // a duplicate of the file's descriptor, closed with this object
  bool ownsFd_ = false;
  bool useThread_ = false;
  uint64_t size_ = 0;
  uint64_t position_ = 0;  // bytes taken
  size_t bufferSize_ = 0;
  int ioResult_ = 0;
  bool ended_ = false;  // the consumer has reached the end, or a stop
  bool outOfMemory_ = false;
  bool started_ = false;     // the slots have been handed to the reading
  Slot* current_ = nullptr;  // the slot the consumer takes from
  size_t taken_ = 0;         // of it, the bytes taken
  // The job's alone, on the reader thread once it runs.
  uint64_t readAt_ = 0;     // the offset of the next read
  bool readEnded_ = false;  // the end or a failed read was met: nothing more is read
  std::optional<IoRing> ring_;
};

}  // namespace platform
