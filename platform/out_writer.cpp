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
      bufferCount_(std::max<size_t>(options.buffers, 1)),
      useThread_(options.thread && options.buffers >= 2) {}

OutWriter::~OutWriter() {
  DropAhead();
  Finish();
  Stop();
}

void OutWriter::Begin(OutFile& file) {
  DropAhead();
  FinishFile();
  {
    std::lock_guard lock(mutex_);  // the writer thread is idle: everything went out at Finish
    file_ = &file;
    fd_ = file.Descriptor();
    writerResult_ = 0;
  }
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

void OutWriter::BeginAhead(Opener open, const OutFile* next) {
  HandOver(true);  // the file before's last bytes, if any are still here
  lastResult_ = ioResult_;
  ioResult_ = 0;
  opener_ = std::move(open);
  early_ = EarlyRoom{};
  early_.fd = next != nullptr ? next->PreparedDescriptor() : -1;
  aheadWaiting_.store(true, std::memory_order_relaxed);
}

bool OutWriter::WriterIdle() {
  std::lock_guard lock(mutex_);
  return full_.empty() && !writing_;
}

void OutWriter::DropAhead() {
  if (!opener_) return;
  opener_ = nullptr;
  early_ = EarlyRoom{};
  aheadWaiting_.store(false, std::memory_order_relaxed);
  DropHeld();
  if (current_ != nullptr && current_ != discard_.get()) {
    current_->used = 0;
    std::lock_guard lock(mutex_);
    free_.push_back(current_);
  }
  current_ = nullptr;
  aheadReserve_ = 0;
}

void OutWriter::DropHeld() {
  std::lock_guard lock(mutex_);
  for (Buffer* buffer : held_) {
    buffer->used = 0;
    free_.push_back(buffer);
  }
  held_.clear();
}

void OutWriter::Attach() {
  Opener open = std::move(opener_);
  opener_ = nullptr;
  Buffer* partial = current_;  // the next file's, being filled
  current_ = nullptr;
  const int finished = FinishFile();
  const int last = lastResult_ != 0 ? lastResult_ : finished;
  lastResult_ = 0;
  if (StopRequested()) {
    // Nothing more is opened; what the engine still hands in goes nowhere.
    aheadWaiting_.store(false, std::memory_order_relaxed);
    DropHeld();
    current_ = partial;
    return;
  }
  OutFile& next = open(last);
  Begin(next);
  // Reserved before any byte goes out: room reserved while the writer thread
  // writes into it costs the writes more than it saves.
  const uint64_t reserve = std::exchange(aheadReserve_, 0);
  if (!TakeEarlyRoom() && reserve != 0) Preallocate(reserve);
  std::vector<Buffer*> held;
  held.swap(held_);
  for (Buffer* buffer : held) {
    current_ = buffer;
    HandOver();
  }
  current_ = partial;
  aheadWaiting_.store(false, std::memory_order_relaxed);
}

void OutWriter::Preallocate(uint64_t bytes) {
  if (opener_) {
    aheadReserve_ = bytes;
    // Only once the file before has all its room: the next one must not take
    // room from it on a disk that is nearly full.
    if (early_.fd >= 0 && preallocated_ >= reserveWanted_) ReserveEarly(bytes);
    return;
  }
  struct stat st {};
  if (!MayReserve(fd_, bytes, st)) return;
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return;
  reserveFrom_ = static_cast<uint64_t>(at);
  reserveWanted_ = reserveFrom_ + bytes;
  preallocated_ = reserveFrom_;
  ReserveAhead();
}

// Whether room for bytes is worth reserving in the file open as fd (whose
// status it gives): a regular file, an output of more than a buffer, and
// never more than half of what is free, for a run that stops early must not
// have held the disk full meanwhile.
bool OutWriter::MayReserve(int fd, uint64_t bytes, struct stat& st) const {
  struct statvfs fs {};
  return bytes >= bufferSize_ && fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fstatvfs(fd, &fs) == 0 &&
         bytes <= uint64_t{fs.f_bavail} * fs.f_frsize / 2;
}

// The first window of a file begun ahead, in its prepared inode, which has no
// byte yet: done while the writer thread still writes the file before.
void OutWriter::ReserveEarly(uint64_t bytes) {
  struct stat st {};
  if (!MayReserve(early_.fd, bytes, st) || st.st_size != 0) return;
  const uint64_t length = std::min(kReserveWindow, bytes);
  if (fallocate(early_.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) != 0) return;
  early_.dev = st.st_dev;
  early_.ino = st.st_ino;
  early_.wanted = bytes;
  early_.reserved = length;
}

// The file just opened is the prepared inode whose room is reserved: its
// reservation goes on from there. False when it is another file.
bool OutWriter::TakeEarlyRoom() {
  const EarlyRoom room = std::exchange(early_, EarlyRoom{});
  struct stat st {};
  if (room.reserved == 0 || fstat(fd_, &st) != 0 || st.st_dev != room.dev || st.st_ino != room.ino) return false;
  reserveFrom_ = 0;
  reserveWanted_ = room.wanted;
  preallocated_ = room.reserved;
  return true;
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
  // A file begun ahead opens as soon as the file before is written, so the
  // writer thread is soon busy with it. (Only there does timing decide the
  // writes; elsewhere the same data makes the same writes.)
  if (opener_ && WriterIdle()) Attach();
  // A file's first pieces go out as they come, each twice the last, so the
  // thread that has just written the last file's end is soon busy again;
  // then whole buffers. A file begun ahead keeps whole buffers: they are
  // held until it opens.
  const size_t due = std::min(bufferSize_, PieceSize() << std::min<size_t>(handOvers_, 20));
  if (current_->used == bufferSize_ || (!opener_ && thread_.joinable() && current_->used >= due)) HandOver();
}

OutWriter::Buffer& OutWriter::TakeFreeBuffer() {
  std::unique_lock lock(mutex_);
  if (free_.empty() && buffers_.size() < bufferCount_) {
    buffers_.push_back(std::make_unique<Buffer>(bufferSize_));
    return *buffers_.back();
  }
  while (free_.empty()) {
    // A file begun ahead opens once the file before is written and every
    // buffer holds its bytes: none would come free otherwise.
    if (opener_ && full_.empty() && !writing_) {
      lock.unlock();
      Attach();
      if (StopRequested()) return Discard();
      lock.lock();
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
  if (discard_ == nullptr) discard_ = std::make_unique<Buffer>(bufferSize_);
  discard_->used = 0;
  return *discard_;
}

void OutWriter::HandOver(bool last) {
  if (current_ == nullptr || current_->used == 0 || StopRequested()) return;
  Buffer& buffer = *current_;
  current_ = nullptr;
  if (opener_) {
    held_.push_back(&buffer);
    return;
  }
  handedOver_ += buffer.used;
  ++handOvers_;
  if (preallocated_ < reserveWanted_) ReserveAhead();
  // An output of one buffer is written at once: no thread for a small file.
  if (useThread_ && !last && !thread_.joinable()) StartThread();
  if (!thread_.joinable()) {
    WriteNow(buffer);
  } else {
    std::lock_guard lock(mutex_);
    full_.push_back(&buffer);
    handOverCount_.fetch_add(1, std::memory_order_relaxed);
    changed_.notify_all();
  }
  NoteWriterResult();
}

void OutWriter::WriteNow(Buffer& buffer) {
  int code = 0;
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
  thread_ = StartWorkerThread([this] { WriterLoop(); });
}

void OutWriter::WriterLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (full_.empty() && aheadWaiting_.load(std::memory_order_relaxed)) AwaitNextFile(lock);
    changed_.wait(lock, [this] { return stopping_ || !full_.empty(); });
    if (stopping_) return;
    Buffer* buffer = full_.front();
    full_.pop_front();
    writing_ = true;
    const bool skip = writerResult_ != 0;  // nothing is written after a failed write
    lock.unlock();
    int code = 0;
    bool ok = skip || WriteAll(buffer->data, buffer->used, code);
    lock.lock();
    writing_ = false;
    if (!ok && writerResult_ == 0) writerResult_ = code;
    buffer->used = 0;
    free_.push_back(buffer);
    changed_.notify_all();
  }
}

// A file begun ahead is opened as soon as this thread has written the file
// before, and its bytes follow within tens of microseconds: sooner than a
// thread gone to sleep wakes again, which would cost that much at every part
// of a set. So the thread looks for them a short while before it sleeps.
void OutWriter::AwaitNextFile(std::unique_lock<std::mutex>& lock) {
  constexpr auto kLookFor = std::chrono::microseconds(300);
  const uint64_t seen = handOverCount_.load(std::memory_order_relaxed);
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + kLookFor;
  while (handOverCount_.load(std::memory_order_relaxed) == seen && aheadWaiting_.load(std::memory_order_relaxed) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  lock.lock();
}

void OutWriter::NoteWriterResult() {
  if (opener_) return;  // a failure now is the file before's, for its opener
  std::lock_guard lock(mutex_);
  if (writerResult_ != 0 && ioResult_ == 0 && !failureNoted_) {
    ioResult_ = writerResult_;
    failureNoted_ = true;
  }
}

int OutWriter::Flush() {
  if (opener_) Attach();
  HandOver(true);
  if (flushWaits_) WaitWritten();
  NoteWriterResult();
  return ioResult_;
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
  int r = ioResult_;
  ioResult_ = 0;
  return r;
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

int OutWriter::Finish() {
  if (opener_) Attach();
  return FinishFile();
}

int OutWriter::FinishFile() {
  if (finished_) return ioResult_;
  // After a stop the program end writes out what it can, without waiting on
  // the writer thread; the program's main ends the run before this writer
  // goes out of scope.
  if (StopRequested()) return ioResult_;
  HandOver(true);
  WaitWritten();
  NoteWriterResult();
  ReleaseUnusedRoom();
  finished_ = true;
  UnregisterOpenFile(this);
  RegisterOpenFile(file_, CloseFileAtEnd);
  file_ = nullptr;
  return ioResult_;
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
    // Bytes of a next file begun ahead and never opened go nowhere.
    if (w.current_ != nullptr && w.current_ != w.discard_.get() && !w.opener_) pending.push_back(w.current_);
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
