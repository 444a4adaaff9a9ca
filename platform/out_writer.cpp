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
  int fd = -1;        // where it goes, once handed over
  uint64_t file = 0;  // the number of the file it belongs to
  bool namedLater = false;  // into the inode of a file begun ahead
  explicit Buffer(size_t size) : data(static_cast<char*>(std::aligned_alloc(kPage, size))) {}
  ~Buffer() { std::free(data); }
};

OutWriter::OutWriter(Options options)
    : bufferSize_((std::max(options.bufferSize, kPage) + kPage - 1) / kPage * kPage),
      bufferCount_(std::max<size_t>(options.buffers, 1)),
      useThread_(options.thread && options.buffers >= 2),
      // The engine, the reader feeding it and the writer: three threads.
      spinForBuffer_(useThread_ && options.spin != Options::Spin::Never &&
                     (options.spin == Options::Spin::Always || HasProcessorsFor(3))) {}

OutWriter::~OutWriter() {
  DropAhead();
  Finish();
  Stop();
  // The thread has ended: nothing goes through these any more.
  if (ahead_.fd >= 0) close(ahead_.fd);
  if (adoptedFd_ >= 0) close(adoptedFd_);
}

void OutWriter::Begin(OutFile& file) {
  DropAhead();
  FinishFile();
  BeginFile(file, false);
}

// With adoptAhead the file is the one begun ahead: some of its bytes may be
// with the writer thread already, and a failure among them is its own.
void OutWriter::BeginFile(OutFile& file, bool adoptAhead) {
  {
    std::lock_guard lock(mutex_);
    file_ = &file;
    fd_ = file.Descriptor();
    ++fileNumber_;
    if (!adoptAhead) ResultOf(fileNumber_) = 0;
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
  if (opener_) Attach();  // one file ahead at a time
  HandOver(true);  // the file before's last bytes, if any are still here
  lastResult_ = ioResult_;
  ioResult_ = 0;
  opener_ = std::move(open);
  early_ = EarlyRoom{};
  early_.fd = next != nullptr ? next->PreparedDescriptor() : -1;
  {
    std::lock_guard lock(mutex_);
    ResultOf(fileNumber_ + 1) = 0;
  }
  // Written ahead by the writer thread (then busy with the file before), through
  // a descriptor of its own: the prepared one goes with the naming, or its failure.
  ahead_ = WrittenAhead{};
  struct stat st {};
  const int fd = early_.fd >= 0 && thread_.joinable() ? fcntl(early_.fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (fd >= 0 && fstat(fd, &st) == 0) {
    ahead_ = WrittenAhead{fd, st.st_dev, st.st_ino, 0, 0};
  } else if (fd >= 0) {
    close(fd);
  }
  // Only bytes held until the file opens are worth the writer thread's look.
  aheadWaiting_.store(ahead_.fd < 0, std::memory_order_relaxed);
  namingDue_.store(ahead_.fd >= 0, std::memory_order_relaxed);
}

// Under mutex_. Buffers go out in the order handed over, file after file.
bool OutWriter::PendingUpTo(uint64_t file) const {
  return (!full_.empty() && full_.front()->file <= file) || (writing_ && writingFile_ <= file);
}

bool OutWriter::FileBeforeWritten() {
  std::lock_guard lock(mutex_);
  return !PendingUpTo(fileNumber_);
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
  EndWritingAhead();
}

void OutWriter::EndWritingAhead() {
  namingDue_.store(false, std::memory_order_relaxed);
  if (ahead_.fd < 0) return;
  WaitWrittenUpTo(fileNumber_ + 1);
  // After a stop the thread may still write through it; the program's end closes it.
  if (!StopRequested()) {
    close(ahead_.fd);
    ahead_ = WrittenAhead{};
  }
  ++fileNumber_;  // its number is not used again, nor its results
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
  namingDue_.store(false, std::memory_order_relaxed);
  BeginFile(next, true);
  // Reserved before any byte goes out: room reserved while the writer thread
  // writes into it costs the writes more than it saves.
  const uint64_t reserve = std::exchange(aheadReserve_, 0);
  if (ahead_.fd >= 0) {
    AdoptWrittenAhead(reserve);
  } else if (!TakeEarlyRoom() && reserve != 0) {
    Preallocate(reserve);
  }
  std::vector<Buffer*> held;
  held.swap(held_);
  for (Buffer* buffer : held) {
    current_ = buffer;
    HandOver();
  }
  current_ = partial;
  aheadWaiting_.store(false, std::memory_order_relaxed);
}

// The file just opened was begun ahead, and its first bytes went (or go)
// into its prepared inode. Named, that inode is this file; otherwise they
// are copied into this file before anything else goes in.
void OutWriter::AdoptWrittenAhead(uint64_t reserve) {
  const WrittenAhead ahead = std::exchange(ahead_, WrittenAhead{});
  handedOver_ = ahead.bytes;
  // With buffers of this file already queued the writer thread is busy:
  // pieces would only take buffers from the engine, so whole ones follow.
  // With none, it has just run dry, and the pieces start it again.
  handOvers_ = ahead.handOvers > 0 ? kPiecesDone : 0;
  struct stat st {};
  if (fstat(fd_, &st) == 0 && st.st_dev == ahead.dev && st.st_ino == ahead.ino) {
    adoptedFd_ = ahead.fd;  // closed when the file is finished: its buffers may still use it
    if (!TakeEarlyRoom() && reserve != 0) PreallocateFrom(0, reserve);
    return;
  }
  early_ = EarlyRoom{};
  WaitWrittenUpTo(fileNumber_);
  if (StopRequested()) {
    adoptedFd_ = ahead.fd;
    return;
  }
  if (reserve != 0) PreallocateFrom(0, reserve);
  // What the inode holds: every byte before a failed write too.
  const uint64_t written = fstat(ahead.fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  const int code = CopyWrittenAhead(ahead.fd, written);
  close(ahead.fd);
  std::lock_guard lock(mutex_);
  if (code != 0 && ResultOf(fileNumber_) == 0) ResultOf(fileNumber_) = code;
}

// The first bytes of the file open now, from the start of another: 0 or the I/O code.
int OutWriter::CopyWrittenAhead(int from, uint64_t bytes) {
  off_t at = 0;
  while (static_cast<uint64_t>(at) < bytes) {
    const ssize_t n = copy_file_range(from, &at, fd_, nullptr, bytes - static_cast<uint64_t>(at), 0);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    if (n == 0) return kIoDiskFull;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      return IoCodeFromErrno(errno, IoDirection::Write);
    }
    // Between file systems that cannot copy: through memory.
    std::vector<char> buffer(size_t{256} << 10);
    int code = 0;
    while (static_cast<uint64_t>(at) < bytes) {
      const ssize_t got = pread(from, buffer.data(), std::min<uint64_t>(buffer.size(), bytes - at), at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return got < 0 ? IoCodeFromErrno(errno, IoDirection::Read) : kIoDiskFull;
      if (!WriteAll(fd_, buffer.data(), static_cast<size_t>(got), code)) return code;
      at += got;
    }
  }
  return 0;
}

void OutWriter::Preallocate(uint64_t bytes) {
  if (opener_) {
    aheadReserve_ = bytes;
    // Only once the file before has all its room: the next one must not take
    // room from it on a disk that is nearly full.
    if (early_.fd >= 0 && preallocated_ >= reserveWanted_) ReserveEarly(bytes);
    return;
  }
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at >= 0) PreallocateFrom(static_cast<uint64_t>(at), bytes);
}

void OutWriter::PreallocateFrom(uint64_t from, uint64_t bytes) {
  struct stat st {};
  if (!MayReserve(fd_, bytes, st)) return;
  reserveFrom_ = from;
  reserveWanted_ = from + bytes;
  preallocated_ = from;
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
    bytesTaken_ += take;
    p += take;
    n -= take;
    if (current_->used == bufferSize_) {
      HandOver();
      if (opener_ && FileBeforeWritten()) Attach();  // as at Commit
    }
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
  // A file begun ahead opens as soon as the file before is written, so the
  // writer thread is soon busy with it. (Only there does timing decide the
  // writes; elsewhere the same data makes the same writes.)
  if (opener_ && FileBeforeWritten()) Attach();
  // A file's first pieces go out as they come, each twice the last, so the
  // thread that has just written the last file's end is soon busy again;
  // then whole buffers. A file begun ahead keeps whole buffers: they are
  // held until it opens.
  const size_t due = std::min(bufferSize_, PieceSize() << std::min(handOvers_, kPiecesDone));
  if (current_->used == bufferSize_ || (!opener_ && thread_.joinable() && current_->used >= due)) HandOver();
}

OutWriter::Buffer& OutWriter::TakeFreeBuffer() {
  std::unique_lock lock(mutex_);
  if (free_.empty() && buffers_.size() < bufferCount_) {
    buffers_.push_back(std::make_unique<Buffer>(bufferSize_));
    return *buffers_.back();
  }
  bool spun = !spinForBuffer_ || !thread_.joinable();
  while (free_.empty()) {
    // A file begun ahead opens once the file before is written (and
    // where its bytes are held, every buffer holds them: none would come free otherwise).
    if (opener_ && !PendingUpTo(fileNumber_)) {
      lock.unlock();
      Attach();
      if (StopRequested()) return Discard();
      lock.lock();
      continue;
    }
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
  if (discard_ == nullptr) discard_ = std::make_unique<Buffer>(bufferSize_);
  discard_->used = 0;
  return *discard_;
}

void OutWriter::HandOver(bool last) {
  if (current_ == nullptr || current_->used == 0 || StopRequested()) return;
  Buffer& buffer = *current_;
  current_ = nullptr;
  if (opener_) {
    if (ahead_.fd < 0) {
      held_.push_back(&buffer);
      return;
    }
    ahead_.bytes += buffer.used;
    ++ahead_.handOvers;
    Queue(buffer, ahead_.fd, fileNumber_ + 1, true);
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
    Queue(buffer, fd_, fileNumber_);
  }
  NoteWriterResult();
}

void OutWriter::Queue(Buffer& buffer, int fd, uint64_t file, bool namedLater) {
  buffer.fd = fd;
  buffer.file = file;
  buffer.namedLater = namedLater;
  std::lock_guard lock(mutex_);
  full_.push_back(&buffer);
  handOverCount_.fetch_add(1, std::memory_order_relaxed);
  changed_.notify_all();
}

void OutWriter::WriteNow(Buffer& buffer) {
  int code = 0;
  int& result = ResultOf(fileNumber_);  // no thread: nobody else looks
  if (result == 0 && !WriteAll(fd_, buffer.data, buffer.used, code)) result = code;
  buffer.used = 0;
  std::lock_guard lock(mutex_);
  free_.push_back(&buffer);
}

bool OutWriter::WriteAll(int fd, const char* data, size_t n, int& code) {
  const bool mainThread = !thread_.joinable() || std::this_thread::get_id() != thread_.get_id();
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
    writingFile_ = buffer->file;
    int& result = ResultOf(buffer->file);
    const bool skip = result != 0;  // nothing of a file is written after its failed write
    lock.unlock();
    int code = 0;
    bool ok = true;
    for (size_t at = 0, piece = 0; !skip && ok && at < buffer->used; at += piece) {
      // Until its inode is named, a file written ahead goes in small pieces:
      // the naming waits for the write under way.
      const bool naming = buffer->namedLater && namingDue_.load(std::memory_order_relaxed);
      piece = naming ? kPieceSize : buffer->used;
      ok = WriteAll(buffer->fd, buffer->data + at, std::min(piece, buffer->used - at), code);
    }
    lock.lock();
    writing_ = false;
    if (!ok && result == 0) result = code;
    buffer->used = 0;
    free_.push_back(buffer);
    freedCount_.fetch_add(1, std::memory_order_relaxed);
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
  const int result = ResultOf(fileNumber_);
  if (result != 0 && ioResult_ == 0 && !failureNoted_) {
    ioResult_ = result;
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

void OutWriter::WaitWritten() { WaitWrittenUpTo(UINT64_MAX); }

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
  WaitWrittenUpTo(fileNumber_);  // not the next file's, begun ahead
  NoteWriterResult();
  ReleaseUnusedRoom();
  // The file's own descriptor too: what its closing tells (a write the
  // system could not finish) is the file's result, as at the file's close.
  if (adoptedFd_ >= 0 && !StopRequested() && close(std::exchange(adoptedFd_, -1)) != 0 && ioResult_ == 0) {
    ioResult_ = IoCodeFromErrno(errno, IoDirection::Write);
  }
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
    if (w.current_ != nullptr && w.current_ != w.discard_.get() && !w.opener_) {
      w.current_->fd = w.fd_;
      w.current_->file = w.fileNumber_;
      pending.push_back(w.current_);
    }
    w.current_ = nullptr;
    int& result = w.ResultOf(w.fileNumber_);
    lock.unlock();
    for (Buffer* buffer : pending) {
      if (buffer->file != w.fileNumber_) continue;
      int code = 0;
      if (result != 0 || !w.WriteAll(buffer->fd, buffer->data, buffer->used, code)) {
        if (result == 0) result = code;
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
