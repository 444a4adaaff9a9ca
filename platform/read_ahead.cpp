#include "platform/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos_errors.h"
#include "platform/program_end.h"

namespace platform {

ReadAhead::ReadAhead(InFile& file, Options options) {
  const size_t unit = std::max<size_t>(options.unit, 1);
  bufferSize_ = std::max(options.bufferSize / unit, size_t{1}) * unit;
  size_ = file.Size();
  position_ = readAt_ = file.Position();
  // A descriptor of our own, so the file's closing cannot pull it from
  // under a read; sharing it is the fallback when none is left.
  fd_ = fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
  ownsFd_ = fd_ >= 0;
  if (!ownsFd_) fd_ = file.Descriptor();
  // A file of one buffer is read at once, on the caller's thread.
  useThread_ = options.thread && options.buffers >= 2 && size_ - position_ > bufferSize_;
  ring_.emplace(IoRing::Options{useThread_ ? options.buffers : 1, bufferSize_},
                [this](Slot& slot, bool) { Fill(slot); });
  // All of them or none: a reader without its buffers reads nothing.
  if (!ring_->Allocated()) {
    outOfMemory_ = true;
    useThread_ = false;
    ended_ = true;
    ioResult_ = kIoNotEnoughMemory;
  }
}

ReadAhead::~ReadAhead() {
  ring_.reset();  // a read under way ends first
  if (ownsFd_) close(fd_);
}

void ReadAhead::Fill(Slot& slot) {
  slot.used = 0;
  slot.error = 0;
  slot.last = readEnded_;
  // Filled whole: a short read before the end would cut a unit in two.
  while (!slot.last && slot.used < bufferSize_) {
    ssize_t got =
        pread(fd_, slot.data + slot.used, bufferSize_ - slot.used, static_cast<off_t>(readAt_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) slot.error = IoCodeFromErrno(errno, IoDirection::Read);
      slot.last = readEnded_ = true;
      return;
    }
    slot.used += static_cast<size_t>(got);
    readAt_ += static_cast<uint64_t>(got);
  }
}

bool ReadAhead::NextBuffer() {
  // Between buffers: a long run stops quickly, and after a stop no more
  // bytes come, so the engine's loop runs out.
  if (PollStop()) return false;
  taken_ = 0;
  if (!started_) {
    started_ = true;
    // No thread to be had: each buffer is read here when it is due, and one
    // is all that takes.
    if (useThread_ && !ring_->StartWorker()) {
      useThread_ = false;
      ring_->Shrink(1);
    }
    for (size_t i = 0; i < ring_->Slots(); ++i) ring_->HandOver(*ring_->TakeBack());
  } else if (current_ != nullptr) {
    ring_->HandOver(*std::exchange(current_, nullptr));
  }
  current_ = ring_->TakeBack();
  return current_ != nullptr;
}

void ReadAhead::NoteError(Slot& slot) {
  if (slot.error != 0 && ioResult_ == 0) ioResult_ = slot.error;
  slot.error = 0;
}

bool ReadAhead::Ready() {
  for (;;) {
    if (ended_) return false;
    if (current_ != nullptr) {
      if (taken_ < current_->used) return true;
      if (current_->last) {
        NoteError(*current_);
        ended_ = true;
        return false;
      }
    }
    if (!NextBuffer()) {
      ended_ = true;
      return false;
    }
  }
}

std::span<const uint8_t> ReadAhead::Take(size_t n) {
  if (n == 0 || !Ready()) return {};
  Slot& slot = *current_;
  const size_t count = std::min(n, slot.used - taken_);
  std::span<const uint8_t> view(slot.data + taken_, count);
  taken_ += count;
  position_ += count;
  // The bytes before a failed read come with its result, as a short read.
  if (taken_ == slot.used && slot.last) NoteError(slot);
  return view;
}
size_t ReadAhead::Read(void* dst, size_t n) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < n) {
    std::span<const uint8_t> piece = Take(n - done);
    if (piece.empty()) break;
    std::memcpy(out + done, piece.data(), piece.size());
    done += piece.size();
  }
  return done;
}

bool ReadAhead::AtEnd() { return !Ready(); }

int ReadAhead::TakeIoResult() {
  int r = ioResult_;
  ioResult_ = 0;
  return r;
}

}  // namespace platform
