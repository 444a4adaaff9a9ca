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
#include "platform/file_room.h"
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
  int fd = -1;        // where it goes, once handed over
  uint64_t file = 0;  // the number of the file it belongs to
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
  BeginNext(file);
}

void OutWriter::BeginNext(OutFile& file) {
  const bool first = finished_;
  if (!first) {
    HandOver(true);  // the open file's last bytes, if any are still here
    NoteWriterResult();
    before_ = open_;
    before_.noted = ioResult_;
  }
  const uint64_t number = open_.number + 1;
  {
    std::lock_guard lock(mutex_);
    ResultOf(number) = 0;
  }
  open_ = FileState{&file, file.Descriptor(), number};
  ioResult_ = 0;
  failureNoted_ = false;
  handedOver_ = 0;
  handOvers_ = 0;
  finished_ = false;
  // The program end reaches the files through this writer until they are finished.
  UnregisterOpenFile(&file);
  if (first) RegisterOpenFile(this, StopAtEnd);
}

IoResult OutWriter::FinishBefore() {
  if (before_.file == nullptr) return {};
  WaitWrittenUpTo(before_.number);
  int result = before_.noted;
  {
    std::lock_guard lock(mutex_);
    if (result == 0) result = ResultOf(before_.number);
  }
  // After a stop the program end writes out and closes what is left.
  if (StopRequested()) return {result};
  ReleaseUnusedRoom(before_);
  GiveBack(before_);
  before_ = FileState{};
  return {result};
}

void OutWriter::GiveBack(FileState& state) { RegisterOpenFile(state.file, CloseFileAtEnd); }

void OutWriter::Preallocate(uint64_t bytes) {
  const off_t at = lseek(open_.fd, 0, SEEK_CUR);
  if (at >= 0) PreallocateFrom(static_cast<uint64_t>(at), bytes);
}

// Worth it for a regular file and an output of more than a buffer, and never
// more than half of what is free, for a run that stops early must not have
// held the disk full meanwhile.
void OutWriter::PreallocateFrom(uint64_t from, uint64_t bytes) {
  struct stat st {};
  struct statvfs fs {};
  const int fd = open_.fd;
  if (bytes < bufferSize_ || fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fstatvfs(fd, &fs) != 0 || bytes > uint64_t{fs.f_bavail} * fs.f_frsize / 2) {
    return;
  }
  open_.reserveFrom = from;
  open_.reserveWanted = from + bytes;
  open_.preallocated = from;
  ReserveAhead();
}

// The room is reserved a window at a time ahead of the writing: what a stop
// leaves reserved and unused, to be given back before the program ends, is
// never more than a window, however large the whole output.
void OutWriter::ReserveAhead() {
  FileState& f = open_;
  const uint64_t written = f.reserveFrom + handedOver_;
  if (f.preallocated >= f.reserveWanted || written + kReserveWindow / 2 < f.preallocated) return;
  const uint64_t length = std::min(kReserveWindow, f.reserveWanted - f.preallocated);
  // Where nothing can be reserved the writes simply take their room.
  if (!ReserveRoomKeepingSize(f.fd, f.preallocated, length)) {
    f.reserveWanted = f.preallocated;  // no more tries for this file
    return;
  }
  f.preallocated += length;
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
  buffer.fd = open_.fd;
  buffer.file = open_.number;
  handedOver_ += buffer.used;
  ++handOvers_;
  if (open_.preallocated < open_.reserveWanted) ReserveAhead();
  // An output of one buffer is written at once: no thread for a small file,
  // unless its end is to go out behind the next file's start.
  if (useThread_ && (!last || !flushWaits_) && !thread_.joinable() && !threadFailed_) {
    StartThread();
  }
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
  int& result = ResultOf(buffer.file);  // no thread: nobody else looks
  if (result == 0 && !WriteAll(buffer.fd, buffer.data, buffer.used, code, true)) result = code;
  buffer.used = 0;
  std::lock_guard lock(mutex_);
  free_.push_back(&buffer);
}

bool OutWriter::WriteAll(int fd, const char* data, size_t n, int& code, bool mainThread) {
  while (n > 0) {
    ssize_t done = write(fd, data, n);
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
    writingFile_ = buffer->file;
    int& result = ResultOf(buffer->file);
    const bool skip = result != 0;  // nothing of a file is written after its failed write
    lock.unlock();
    int code = 0;
    const bool ok = skip || WriteAll(buffer->fd, buffer->data, buffer->used, code, false);
    lock.lock();
    writing_ = false;
    if (!ok && result == 0) result = code;
    buffer->used = 0;
    free_.push_back(buffer);
    freedCount_.fetch_add(1, std::memory_order_relaxed);
    changed_.notify_all();
  }
}

void OutWriter::NoteWriterResult() {
  std::lock_guard lock(mutex_);
  const int result = ResultOf(open_.number);
  if (result != 0 && ioResult_ == 0 && !failureNoted_) {
    ioResult_ = result;
    failureNoted_ = true;
  }
}

IoResult OutWriter::Flush() {
  HandOver(true);
  if (flushWaits_) WaitWrittenUpTo(open_.number);
  NoteWriterResult();
  return {ioResult_};
}

// Under mutex_. Buffers go out in the order handed over, file after file.
bool OutWriter::PendingUpTo(uint64_t file) const {
  return (!full_.empty() && full_.front()->file <= file) || (writing_ && writingFile_ <= file);
}

void OutWriter::WaitWrittenUpTo(uint64_t file) {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  while (PendingUpTo(file)) {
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
  const IoResult before = FinishBefore();
  if (StopRequested()) return before.Done() ? IoResult{ioResult_} : before;
  HandOver(true);
  WaitWrittenUpTo(open_.number);
  NoteWriterResult();
  ReleaseUnusedRoom(open_);
  finished_ = true;
  UnregisterOpenFile(this);
  GiveBack(open_);
  open_.file = nullptr;
  open_.fd = -1;
  return before.Done() ? IoResult{ioResult_} : before;
}

void OutWriter::ReleaseUnusedRoom(FileState& f) {
  if (f.preallocated != 0 && !GiveBackRoomPast(f.fd, f.preallocated)) {
    // The room stays reserved; the file's bytes are what they were.
  }
  f.preallocated = 0;
  f.reserveFrom = f.reserveWanted = 0;
}

void OutWriter::StopAtEnd(void* self) {
  OutWriter& w = *static_cast<OutWriter*>(self);
  FileState* files[2] = {w.before_.file != nullptr ? &w.before_ : nullptr, &w.open_};
  int flags[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    if (files[i] == nullptr) continue;
    flags[i] = fcntl(files[i]->fd, F_GETFL);
    if (flags[i] >= 0) fcntl(files[i]->fd, F_SETFL, flags[i] | O_NONBLOCK);
  }
  std::unique_lock lock(w.mutex_);
  w.stopping_ = true;
  w.changed_.notify_all();
  // A write under way to a file ends soon; one held up by a pipe may not.
  if (w.changed_.wait_for(lock, kEndWait, [&w] { return !w.writing_; })) {
    std::deque<Buffer*> pending;
    pending.swap(w.full_);
    if (w.current_ != nullptr && w.current_ != w.discard_.get()) {
      w.current_->fd = w.open_.fd;
      w.current_->file = w.open_.number;
      pending.push_back(w.current_);
    }
    w.current_ = nullptr;
    lock.unlock();
    for (Buffer* buffer : pending) {
      int& result = w.ResultOf(buffer->file);
      int code = 0;
      if (result == 0 && !w.WriteAll(buffer->fd, buffer->data, buffer->used, code, true))
        result = code;
    }
    for (FileState* f : files) {
      if (f != nullptr) w.ReleaseUnusedRoom(*f);
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (files[i] == nullptr) continue;
    // Standard output is shared with whoever started us: leave it as it was.
    if (flags[i] >= 0) fcntl(files[i]->fd, F_SETFL, flags[i]);
    files[i]->file->CloseWithoutWaiting();
  }
}

}  // namespace platform
