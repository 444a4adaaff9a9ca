// A fast way out for an engine's bytes: an open OutFile written through large
// page-aligned buffers that a writer thread of its own writes out while the
// engine fills the next one. Bytes go out in the order written; nothing is
// written twice and nothing after a failed write.
//
// The I/O result works as OutFile's: a write error that the writer thread
// meets is the pending result from the next hand-over of a buffer on (and at
// Flush), in the same codes; every byte before the failed write is on disk.
// Small outputs never start the thread: their one buffer is written at Flush.
// Where no thread can be started, every hand-over is written at once.
//
// A file may be begun while the one before is still being written
// (BeginNext): its bytes queue behind that file's, and the file before's
// result is FinishBefore's. Who opens, checks and names either file is the
// caller's business: the writer only writes.
//
// At a program end cut short (Ctrl-C, a signal) the buffers already handed
// over and the one being filled go out as far as they can without waiting,
// then the files are closed, as OutFile does.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files.h"
#include "platform/io_ring.h"

namespace platform {

class OutWriter {
 public:
  struct Options {
    size_t bufferSize = size_t{1} << 20;  // at least a page; rounded up to pages
    size_t buffers = 2;                   // at least 2 for the thread to overlap
    bool thread = true;                   // false: every hand-over writes at once
    // The ring's look for the next step before a sleep (IoRing::Options):
    // for many small files, each handed over whole and waited for soon.
    std::chrono::microseconds spin{0};
  };

  // A writer for one file after another: its buffers and its thread serve
  // them all, so a set of many small files costs no new ones each. The
  // buffers are taken at once (their pages are touched only when filled):
  // Allocated() says whether the memory was there.
  explicit OutWriter(Options options);
  OutWriter() : OutWriter(Options{}) {}
  // A writer for one file, begun at once.
  OutWriter(OutFile& file, Options options) : OutWriter(options) { Begin(file); }
  OutWriter(const OutWriter&) = delete;
  OutWriter& operator=(const OutWriter&) = delete;
  ~OutWriter();  // Finish, then the thread ends

  [[nodiscard]] bool Allocated() const { return ring_.Allocated() && discard_ != nullptr; }

  // Writes into the file from here on. It must be open and hold nothing
  // buffered of its own; the one before is finished first.
  void Begin(OutFile& file);

  // Begins the next file without waiting for the one open now: that file's
  // bytes are handed over and go out first, and nothing more goes into it.
  // A file begun so before must have been finished with FinishBefore.
  void BeginNext(OutFile& file);

  // Waits until every byte of the file before the one open now is written,
  // and gives it back to its own closing.
  // Returns its result: 0, or the code of its first failed write.
  IoResult FinishBefore();

  // Off: Flush hands everything over without waiting for it to be written,
  // so a file's end goes out while the next is begun; a failure there is
  // FinishBefore's or Finish's result.
  void SetFlushWaits(bool on) { flushWaits_ = on; }

  size_t BufferSize() const { return bufferSize_; }
  // What to hand in at a time.
  size_t PieceSize() const { return std::min(bufferSize_, kPieceSize); }

  void Write(const void* data, size_t n);
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  void WriteLine(std::string_view text);

  // Room for n bytes (n <= BufferSize()) in the buffer being filled.
  char* Reserve(size_t n);
  void Commit(size_t n);

  // Every byte taken so far, by every file this writer has served.
  uint64_t BytesTaken() const { return bytesTaken_; }

  // Everything out and on disk (unless the flush does not wait); returns
  // the pending code, kept.
  IoResult Flush();
  int TakeIoResult();

  // Flushes and waits, and gives the file back to its own closing (the file before too, whose
  // failure comes first). Returns the pending code, kept.
  IoResult Finish();

 private:
  using Slot = IoRing::Slot;
  static constexpr size_t kPieceSize = size_t{128} << 10;
  // A file the writer serves: the one open, and the one before it while
  // its end is still being written.
  struct FileState {
    OutFile* file = nullptr;
    int fd = -1;
    uint64_t number = 0;  // files in turn; each slot carries its file's
    int noted = 0;        // its failure, as told at a hand-over
  };
  static void StopAtEnd(void* self);

  char* Discard();                      // where the engine's bytes go after a stop
  void WaitWrittenUpTo(uint64_t file);  // every slot of that file and those before, or a stop
  void HandOver(bool last = false);
  void WriteSlot(Slot& slot, bool onWorker);  // the ring's job
  void NoteWriterResult();
  void GiveBack(FileState& state);  // to its own closing
  // On the main thread (mainThread) a signal during a blocked write is seen at once.
  bool WriteAll(int fd, const char* data, size_t n, int& code, bool mainThread);
  std::atomic<int>& ResultOf(uint64_t file) { return writerResults_[file & 1]; }

  FileState open_;    // between Begin and Finish
  FileState before_;  // between BeginNext and FinishBefore
  size_t bufferSize_;
  bool useThread_;
  bool flushWaits_ = true;
  bool threadFailed_ = false;  // none could be started: hand-overs are written at once
  bool stopping_ = false;      // the program end writes out what is left
  int ioResult_ = 0;
  bool failureNoted_ = false;  // the writer's failure became ioResult_ once
  bool finished_ = true;
  uint64_t bytesTaken_ = 0;
  Slot* current_ = nullptr;  // the one being filled
  std::unique_ptr<char, void (*)(void*)> discard_;
  // The first failed write of the file open and of the one before (by
  // their numbers' parity): after it nothing more of that file is written.
  // Set by the writer thread, read at the hand-overs.
  std::atomic<int> writerResults_[2] = {0, 0};
  IoRing ring_;  // last: its worker ends before the members it writes with
};

}  // namespace platform
