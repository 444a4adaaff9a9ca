#include "platform/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dos_errors.h"
#include "platform/program_end.h"
#include "platform/worker_thread.h"

namespace platform {
namespace {

constexpr size_t kPage = 4096;
// How long the consumer waits between looks at Ctrl-C while a read is slow.
constexpr auto kBreakLook = std::chrono::milliseconds(20);

uint8_t* PageBuffer(size_t size) {
  return static_cast<uint8_t*>(std::aligned_alloc(kPage, (size + kPage - 1) / kPage * kPage));
}
void FreeBuffer(uint8_t* p) { std::free(p); }

}  // namespace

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
  const bool thread = options.thread && options.buffers >= 2 && size_ - position_ > bufferSize_;
  const size_t count = thread ? options.buffers : 1;
  useThread_ = thread;
  if (AllocateBuffers(count)) free_ = count;
}

// All of them or none: a reader without its buffers reads nothing.
bool ReadAhead::AllocateBuffers(size_t count) {
  try {
    buffers_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      uint8_t* data = PageBuffer(bufferSize_);
      if (data == nullptr) throw std::bad_alloc();
      buffers_.push_back(Buffer{{data, FreeBuffer}});
    }
    return true;
  } catch (const std::bad_alloc&) {
    buffers_.clear();
    outOfMemory_ = true;
    useThread_ = false;
    ended_ = true;
    ioResult_ = kIoNotEnoughMemory;
    return false;
  }
}

ReadAhead::~ReadAhead() {
  StopThread();
  if (ownsFd_) close(fd_);
}

bool ReadAhead::StartThread() {
  // Signals go to the main thread, which polls for stops between buffers.
  return StartWorkerThread(thread_, [this] { ReaderLoop(); });
}

void ReadAhead::StopThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  thread_.join();
}

void ReadAhead::Fill(Buffer& buffer) {
  buffer.filled = 0;
  buffer.error = 0;
  buffer.last = false;
  // Filled whole: a short read before the end would cut a unit in two.
  while (buffer.filled < bufferSize_) {
    uint8_t* at = buffer.data.get() + buffer.filled;
    const size_t want = bufferSize_ - buffer.filled;
    ssize_t got = pread(fd_, at, want, static_cast<off_t>(readAt_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      buffer.error = IoCodeFromErrno(errno, IoDirection::Read);
      buffer.last = true;
      return;
    }
    if (got == 0) {
      buffer.last = true;
      return;
    }
    buffer.filled += static_cast<size_t>(got);
    readAt_ += static_cast<uint64_t>(got);
  }
}

void ReadAhead::ReaderLoop() {
  size_t next = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || free_ > 0; });
    if (stopping_) return;
    --free_;
    Buffer& buffer = buffers_[next];
    next = (next + 1) % buffers_.size();
    lock.unlock();
    Fill(buffer);
    lock.lock();
    ++filled_;
    changed_.notify_all();
    if (buffer.last) return;
  }
}

bool ReadAhead::NextBuffer() {
  // Between buffers: a long run stops quickly, and after a stop no more
  // bytes come, so the engine's loop runs out.
  if (PollStop()) return false;
  taken_ = 0;
  if (useThread_ && !thread_.joinable() && !StartThread()) {
    // No thread to be had: each buffer is read here when it is due, and one
    // is all that takes (none has been handed out yet).
    useThread_ = false;
    buffers_.erase(buffers_.begin() + 1, buffers_.end());
  }
  if (!useThread_) {
    holding_ = true;
    Fill(buffers_[current_]);
    return true;
  }
  std::unique_lock lock(mutex_);
  if (holding_) {
    holding_ = false;
    ++free_;
    current_ = (current_ + 1) % buffers_.size();
    changed_.notify_all();
  }
  while (filled_ == 0) {
    changed_.wait_for(lock, kBreakLook);
    if (filled_ != 0) break;
    lock.unlock();
    if (PollStop()) return false;
    lock.lock();
  }
  --filled_;
  holding_ = true;
  return true;
}

void ReadAhead::NoteError(Buffer& buffer) {
  if (buffer.error != 0 && ioResult_ == 0) ioResult_ = buffer.error;
  buffer.error = 0;
}

bool ReadAhead::Ready() {
  for (;;) {
    if (ended_) return false;
    if (holding_) {
      Buffer& buffer = buffers_[current_];
      if (taken_ < buffer.filled) return true;
      if (buffer.last) {
        NoteError(buffer);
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
  Buffer& buffer = buffers_[current_];
  const size_t count = std::min(n, buffer.filled - taken_);
  std::span<const uint8_t> view(buffer.data.get() + taken_, count);
  taken_ += count;
  position_ += count;
  // The bytes before a failed read come with its result, as a short read.
  if (taken_ == buffer.filled && buffer.last) NoteError(buffer);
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
