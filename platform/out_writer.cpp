#include "platform/out_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/brief_spin.h"
#include "platform/dos_errors.h"
#include "platform/program_end.h"
#include "platform/worker_thread.h"

namespace platform {
namespace {

constexpr size_t kPage = 4096;
// How long the main thread waits between looks at Ctrl-C while the writer is busy.
constexpr auto kBreakLook = std::chrono::milliseconds(20);
// How long a program end cut short waits for a write under way.
constexpr auto kEndWait = std::chrono::milliseconds(250);
// How long the engine spins for a free buffer before it sleeps: a buffer is
// written in about 300 microseconds, so most waits end within it.
constexpr auto kBufferSpin = std::chrono::microseconds(200);

void CloseFileAtEnd(void* file) { static_cast<OutFile*>(file)->CloseWithoutWaiting(); }

}  // namespace

struct OutWriter::Buffer {
  char* data = nullptr;
  size_t used = 0;
  explicit Buffer(size_t size) : data(static_cast<char*>(std::aligned_alloc(kPage, size))) {}
  ~Buffer() { std::free(data); }
};

OutWriter::OutWriter(Options options)
    : bufferSize_((std::max(options.bufferSize, kPage) + kPage - 1) / kPage * kPage),
      useThread_(options.thread && options.buffers >= 2),
      // The engine, the reader feeding it and the writer: three threads.
      spinForBuffer_(useThread_ && options.spin != Options::Spin::Never &&
                     (options.spin == Options::Spin::Always || HasProcessorsFor(3))) {
  // Every buffer now, so that too little memory is known before any file is
  // touched; pages never filled are never made.
  allocated_ = true;
  for (size_t i = 0; i < std::max<size_t>(options.buffers, 1); ++i) {
    buffers_.push_back(std::make_unique<Buffer>(bufferSize_));
    allocated_ = allocated_ && buffers_.back()->data != nullptr;
    free_.push_back(buffers_.back().get());
  }
  discard_ = std::make_unique<Buffer>(bufferSize_);
  allocated_ = allocated_ && discard_->data != nullptr;
}

OutWriter::~OutWriter() {
  if (!Finish().Done()) {
    // Told to whoever finished the file; here there is no one left to tell.
  }
  Stop();
}

void OutWriter::Begin(OutFile& file) {
  if (!Finish().Done()) {
    // The file before's result was Finish's to give: Begin starts afresh.
  }
  {
    std::lock_guard lock(mutex_);
    writerResult_ = 0;
  }
  file_ = &file;
  fd_ = file.Descriptor();
  ioResult_ = 0;
  failureNoted_ = false;
  handedOver_ = 0;
  handOvers_ = 0;
  preallocated_ = 0;
  reserveFrom_ = reserveWanted_ = 0;
  finished_ = false;
  // The program end reaches the file through this writer until Finish.
  UnregisterOpenFile(file_);
  RegisterOpenFile(this, StopAtEnd);
}

void OutWriter::Preallocate(uint64_t bytes) {
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at >= 0) PreallocateFrom(static_cast<uint64_t>(at), bytes);
}

// Worth it for a regular file and an output of more than a buffer, and never
// more than half of what is free, for a run that stops early must not have
// held the disk full meanwhile.
void OutWriter::PreallocateFrom(uint64_t from, uint64_t bytes) {
  struct stat st {};
  struct statvfs fs {};
  if (bytes < bufferSize_ || fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
      fstatvfs(fd_, &fs) != 0 || bytes > uint64_t{fs.f_bavail} * fs.f_frsize / 2) {
    return;
  }
  reserveFrom_ = from;
  reserveWanted_ = from + bytes;
  preallocated_ = from;
  ReserveAhead();
}

// The room is reserved a window at a time ahead of the writing: what a stop
// leaves reserved and unused, to be given back before the program ends, is
// never more than a window, however large the whole output.
void OutWriter::ReserveAhead() {
  const uint64_t written = reserveFrom_ + handedOver_;
  if (preallocated_ >= reserveWanted_ || written + kReserveWindow / 2 < preallocated_) return;
  const uint64_t length = std::min(kReserveWindow, reserveWanted_ - preallocated_);
  // Keeping the size: a run that stops early leaves exactly what it wrote.
  // File systems without it (EOPNOTSUPP) simply write as they always do.
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(preallocated_),
                static_cast<off_t>(length)) != 0) {
    reserveWanted_ = preallocated_;  // no more tries for this file
    return;
  }
  preallocated_ += length;
}

void OutWriter::Write(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    if (current_ == nullptr) current_ = &TakeFreeBuffer();
    if (StopRequested()) return;  // after a stop nothing more goes out
    size_t take = std::min(n, bufferSize_ - current_->used);
    std::memcpy(current_->data + current_->used, p, take);
    current_->used += take;
    bytesTaken_ += take;
    p += take;
    n -= take;
    if (current_->used == bufferSize_) HandOver();
  }
}

void OutWriter::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n", 2);
}

char* OutWriter::Reserve(size_t n) {
  if (current_ != nullptr && bufferSize_ - current_->used < n) HandOver();
  if (current_ == nullptr) current_ = &TakeFreeBuffer();
  if (StopRequested()) return Discard().data;
  return current_->data + current_->used;
}

void OutWriter::Commit(size_t n) {
  if (StopRequested() || current_ == nullptr) return;
  current_->used += n;
  bytesTaken_ += n;
  // A file's first pieces go out as they come, each twice the last, so the
  // thread that has just written the last file's end is soon busy again;
  // then whole buffers.
  const size_t due = std::min(bufferSize_, PieceSize() << std::min(handOvers_, kPiecesDone));
  if (current_->used == bufferSize_ || (thread_.joinable() && current_->used >= due)) HandOver();
}

OutWriter::Buffer& OutWriter::TakeFreeBuffer() {
  std::unique_lock lock(mutex_);
  bool spun = !spinForBuffer_ || !thread_.joinable();
  while (free_.empty()) {
    if (!spun) {
      // Once a take: a writer that does not free one soon is held up (a slow
      // disk, a pipe), and the sleep below is what looks for Ctrl-C then.
      spun = true;
      // A spin in vain says the writer is slow (a slow disk, a busy machine,
      // where the spin takes processor time the writer needs): the next
      // takes sleep at once, more of them each time.
      if (spinsSkipped_ > 0) {
        --spinsSkipped_;
        continue;
      }
      const uint64_t seen = freedCount_.load(std::memory_order_relaxed);
      lock.unlock();
      const bool freed = SpinUntil(
          [&] { return freedCount_.load(std::memory_order_relaxed) != seen; }, kBufferSpin);
      lock.lock();
      if (freed) {
        spinBackOff_ = 1;
      } else {
        spinsSkipped_ = spinBackOff_;
        spinBackOff_ = std::min(spinBackOff_ * 2, 64u);
      }
      continue;
    }
    changed_.wait_for(lock, kBreakLook);
    lock.unlock();
    // A writer held up (a pipe nobody reads) must not hold up Ctrl-C: after
    // a stop the engine's bytes go nowhere and its loop runs out.
    if (PollStop()) return Discard();
    lock.lock();
  }
  Buffer* buffer = free_.back();
  free_.pop_back();
  return *buffer;
}

OutWriter::Buffer& OutWriter::Discard() {
  discard_->used = 0;
  return *discard_;
}

void OutWriter::HandOver(bool last) {
  if (current_ == nullptr || current_->used == 0 || StopRequested()) return;
  Buffer& buffer = *current_;
  current_ = nullptr;
  handedOver_ += buffer.used;
  ++handOvers_;
  if (preallocated_ < reserveWanted_) ReserveAhead();
  // An output of one buffer is written at once: no thread for a small file.
  if (useThread_ && !last && !thread_.joinable() && !threadFailed_) StartThread();
  if (!thread_.joinable()) {
    WriteNow(buffer);
  } else {
    Queue(buffer);
  }
  NoteWriterResult();
}

void OutWriter::Queue(Buffer& buffer) {
  std::lock_guard lock(mutex_);
  full_.push_back(&buffer);
  changed_.notify_all();
}

void OutWriter::WriteNow(Buffer& buffer) {
  int code = 0;
  // No thread: nobody else looks at the result.
  if (writerResult_ == 0 && !WriteAll(buffer.data, buffer.used, code)) writerResult_ = code;
  buffer.used = 0;
  std::lock_guard lock(mutex_);
  free_.push_back(&buffer);
}

bool OutWriter::WriteAll(const char* data, size_t n, int& code) {
  const bool mainThread = !thread_.joinable() || std::this_thread::get_id() != thread_.get_id();
  while (n > 0) {
    ssize_t done = write(fd_, data, n);
    if (done > 0) {
      data += done;
      n -= static_cast<size_t>(done);
    } else if (done == 0) {
      code = kIoDiskFull;
      return false;
    } else if (errno == EAGAIN) {
      code = kIoWriteFault;  // only at a program end cut short: what cannot go out stays out
      return false;
    } else if (errno != EINTR) {
      code = IoCodeFromErrno(errno, IoDirection::Write);
      return false;
    }
    // On the main thread a signal during a blocked write is seen at once.
    if (mainThread && !stopping_ && PollStop()) {
      code = kIoWriteFault;
      return false;
    }
  }
  return true;
}

void OutWriter::StartThread() {
  // Signals go to the main thread, which wakes from its reads and key waits.
  threadFailed_ = !StartWorkerThread(thread_, [this] { WriterLoop(); });
}

void OutWriter::WriterLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !full_.empty(); });
    if (stopping_) return;
    Buffer* buffer = full_.front();
    full_.pop_front();
    writing_ = true;
    const bool skip = writerResult_ != 0;  // nothing of a file is written after its failed write
    lock.unlock();
    int code = 0;
    const bool ok = skip || WriteAll(buffer->data, buffer->used, code);
    lock.lock();
    writing_ = false;
    if (!ok && writerResult_ == 0) writerResult_ = code;
    buffer->used = 0;
    free_.push_back(buffer);
    freedCount_.fetch_add(1, std::memory_order_relaxed);
    changed_.notify_all();
  }
}

void OutWriter::NoteWriterResult() {
  std::lock_guard lock(mutex_);
  if (writerResult_ != 0 && ioResult_ == 0 && !failureNoted_) {
    ioResult_ = writerResult_;
    failureNoted_ = true;
  }
}

IoResult OutWriter::Flush() {
  HandOver(true);
  WaitWritten();
  NoteWriterResult();
  return {ioResult_};
}

void OutWriter::WaitWritten() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  while (!full_.empty() || writing_) {
    changed_.wait_for(lock, kBreakLook);
    lock.unlock();
    if (PollStop()) return;
    lock.lock();
  }
}

int OutWriter::TakeIoResult() {
  NoteWriterResult();
  return std::exchange(ioResult_, 0);
}

void OutWriter::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  thread_.join();
}

IoResult OutWriter::Finish() {
  if (finished_) return {ioResult_};
  // After a stop the program end writes out what it can, without waiting on
  // the writer thread; the program's main ends the run before this writer
  // goes out of scope.
  if (StopRequested()) return {ioResult_};
  HandOver(true);
  WaitWritten();
  NoteWriterResult();
  ReleaseUnusedRoom();
  finished_ = true;
  UnregisterOpenFile(this);
  RegisterOpenFile(file_, CloseFileAtEnd);
  file_ = nullptr;
  return {ioResult_};
}

void OutWriter::ReleaseUnusedRoom() {
  struct stat st {};
  // Truncating at the size the file has gives back the blocks reserved past it.
  if (preallocated_ != 0 && fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) < preallocated_) {
    if (ftruncate(fd_, st.st_size) != 0) {
      // The room stays reserved; the file's bytes are what they were.
    }
  }
  preallocated_ = 0;
  reserveFrom_ = reserveWanted_ = 0;
}

void OutWriter::StopAtEnd(void* self) {
  OutWriter& w = *static_cast<OutWriter*>(self);
  const int flags = fcntl(w.fd_, F_GETFL);
  if (flags >= 0) fcntl(w.fd_, F_SETFL, flags | O_NONBLOCK);
  std::unique_lock lock(w.mutex_);
  w.stopping_ = true;
  w.changed_.notify_all();
  // A write under way to a file ends soon; one held up by a pipe may not.
  if (w.changed_.wait_for(lock, kEndWait, [&w] { return !w.writing_; })) {
    std::deque<Buffer*> pending;
    pending.swap(w.full_);
    if (w.current_ != nullptr && w.current_ != w.discard_.get()) pending.push_back(w.current_);
    w.current_ = nullptr;
    lock.unlock();
    for (Buffer* buffer : pending) {
      int code = 0;
      if (w.writerResult_ != 0 || !w.WriteAll(buffer->data, buffer->used, code)) {
        if (w.writerResult_ == 0) w.writerResult_ = code;
        break;
      }
    }
    w.ReleaseUnusedRoom();
  }
  // Standard output is shared with whoever started us: leave it as it was.
  if (flags >= 0) fcntl(w.fd_, F_SETFL, flags);
  w.file_->CloseWithoutWaiting();
}

}  // namespace platform
