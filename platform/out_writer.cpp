#include "platform/out_writer.h"

#include <fcntl.h>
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
// How long a program end cut short waits for a write under way.
constexpr auto kEndWait = std::chrono::milliseconds(250);

void CloseFileAtEnd(void* file) { static_cast<OutFile*>(file)->CloseWithoutWaiting(); }

}  // namespace

OutWriter::OutWriter(Options options)
    : bufferSize_((std::max(options.bufferSize, kPage) + kPage - 1) / kPage * kPage),
      useThread_(options.thread && options.buffers >= 2),
      discard_(static_cast<char*>(std::aligned_alloc(kPage, bufferSize_)), std::free),
      ring_({options.buffers, bufferSize_, options.spin},
            [this](Slot& slot, bool onWorker) { WriteSlot(slot, onWorker); }) {}

OutWriter::~OutWriter() {
  if (!Finish().Done()) {
    // Told to whoever finished the file; here there is no one left to tell.
  }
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
  ResultOf(number).store(0);
  open_ = FileState{&file, file.Descriptor(), number};
  ioResult_ = 0;
  failureNoted_ = false;
  finished_ = false;
  // The program end reaches the files through this writer until they are finished.
  UnregisterOpenFile(&file);
  if (first) RegisterOpenFile(this, StopAtEnd);
}

IoResult OutWriter::FinishBefore() {
  if (before_.file == nullptr) return {};
  WaitWrittenUpTo(before_.number);
  int result = before_.noted;
  if (result == 0) result = ResultOf(before_.number).load();
  // After a stop the program end writes out and closes what is left.
  if (StopRequested()) return {result};
  GiveBack(before_);
  before_ = FileState{};
  return {result};
}

void OutWriter::GiveBack(FileState& state) { RegisterOpenFile(state.file, CloseFileAtEnd); }

void OutWriter::Write(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    if (current_ == nullptr) current_ = ring_.TakeBack();
    if (current_ == nullptr || StopRequested()) return;  // after a stop nothing more goes out
    size_t take = std::min(n, bufferSize_ - current_->used);
    std::memcpy(current_->Chars() + current_->used, p, take);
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
  if (current_ == nullptr) current_ = ring_.TakeBack();
  if (current_ == nullptr || StopRequested()) return Discard();
  return current_->Chars() + current_->used;
}

void OutWriter::Commit(size_t n) {
  if (StopRequested() || current_ == nullptr) return;
  current_->used += n;
  bytesTaken_ += n;
  if (current_->used == bufferSize_) HandOver();
}

// After a stop the writer may be held up by a pipe nobody reads: no slot
// comes back, and the engine's bytes go here, so its loop runs out.
char* OutWriter::Discard() { return discard_.get(); }

void OutWriter::HandOver(bool last) {
  if (current_ == nullptr || current_->used == 0 || StopRequested()) return;
  Slot& slot = *std::exchange(current_, nullptr);
  slot.fd = open_.fd;
  slot.tag = open_.number;
  // An output of one buffer is written at once: no thread for a small file,
  // unless its end is to go out behind the next file's start.
  if (useThread_ && (!last || !flushWaits_) && !ring_.HasWorker() && !threadFailed_) {
    threadFailed_ = !ring_.StartWorker();
  }
  ring_.HandOver(slot);
  NoteWriterResult();
}

// Nothing of a file is written after its failed write.
void OutWriter::WriteSlot(Slot& slot, bool onWorker) {
  std::atomic<int>& result = ResultOf(slot.tag);
  int code = 0;
  if (result.load() == 0 && !WriteAll(slot.fd, slot.Chars(), slot.used, code, !onWorker)) {
    result.store(code);
  }
  slot.used = 0;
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

void OutWriter::NoteWriterResult() {
  const int result = ResultOf(open_.number).load();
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

void OutWriter::WaitWrittenUpTo(uint64_t file) {
  if (ring_.HasWorker() && !ring_.WaitDoneUpTo(file)) {
    // A stop: the program end writes out what is left.
  }
}

int OutWriter::TakeIoResult() {
  NoteWriterResult();
  return std::exchange(ioResult_, 0);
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
  finished_ = true;
  UnregisterOpenFile(this);
  GiveBack(open_);
  open_.file = nullptr;
  open_.fd = -1;
  return before.Done() ? IoResult{ioResult_} : before;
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
  w.stopping_ = true;
  // A write under way to a file ends soon; one held up by a pipe may not.
  std::deque<Slot*> pending;
  if (w.ring_.Halt(kEndWait, pending)) {
    if (w.current_ != nullptr) {
      w.current_->fd = w.open_.fd;
      w.current_->tag = w.open_.number;
      pending.push_back(w.current_);
    }
    w.current_ = nullptr;
    for (Slot* slot : pending) w.WriteSlot(*slot, false);
  }
  for (int i = 0; i < 2; ++i) {
    if (files[i] == nullptr) continue;
    // Standard output is shared with whoever started us: leave it as it was.
    if (flags[i] >= 0) fcntl(files[i]->fd, F_SETFL, flags[i]);
    files[i]->file->CloseWithoutWaiting();
  }
}

}  // namespace platform
