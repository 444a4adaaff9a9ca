// A fast way out for an engine's bytes: an open OutFile written through large
// page-aligned buffers that a writer thread of its own writes out while the
// engine fills the next one. Bytes go out in the order written; nothing is
// written twice and nothing after a failed write.
//
// The I/O result works as OutFile's: a write error that the writer thread
// meets is the pending result from the next hand-over of a buffer on (and at
// Flush), in the same codes; every byte before the failed write is on disk.
// Small outputs never start the thread: their one buffer is written at Flush.
//
// At a program end cut short (Ctrl-C, a signal) the buffers already handed
// over and the one being filled go out as far as they can without waiting,
// then the file is closed, as OutFile does.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/files.h"

namespace platform {

class OutWriter {
 public:
  struct Options {
    size_t bufferSize = size_t{1} << 20;  // at least a page; rounded up to pages
    size_t buffers = 2;                   // at least 2 for the thread to overlap
    bool thread = true;                   // false: every hand-over writes at once
    // The engine waiting for a free buffer spins a moment before it sleeps:
    // where the process has a processor for each of its threads, or always, or never.
    enum class Spin { WhereItPays, Always, Never } spin = Spin::WhereItPays;
  };

  // A writer for one file after another: its buffers and its thread serve
  // them all, so a set of many small files costs no new ones each.
  explicit OutWriter(Options options);
  OutWriter() : OutWriter(Options{}) {}
  // A writer for one file, begun at once.
  OutWriter(OutFile& file, Options options) : OutWriter(options) { Begin(file); }
  OutWriter(const OutWriter&) = delete;
  OutWriter& operator=(const OutWriter&) = delete;
  ~OutWriter();  // Finish, then the thread ends

  // Writes into the file from here on. It must be open and hold nothing
  // buffered of its own; the one before must be finished.
  void Begin(OutFile& file);

  // The next file's bytes, taken before that file is open: they fill the
  // buffers that come free while the end of the file before is still being
  // written. The next file is opened only when its bytes are due (no buffer
  // would come free otherwise, or at Flush or Finish) and after every byte of
  // the file before has been written: `open` gets that file's result (0 or
  // the I/O code of its failed write), finishes with it and returns the next
  // file, open. Results read meanwhile are the next file's alone. After a
  // stop nothing is opened and the bytes taken go nowhere.
  // When next holds the next file's inode prepared (OutFile::PrepareCreate),
  // its room is reserved at once, while the file before is still being
  // written, and its bytes are written into that inode (which nobody sees
  // until it is named) as they come, right after the file before's, instead
  // of being held until it opens. Where it opens as another file (the naming
  // gave way), what was written ahead is copied into that file first.
  using Opener = std::function<OutFile&(int lastFileResult)>;
  void BeginAhead(Opener open, const OutFile* next = nullptr);

  // Off: Flush hands everything over without waiting for it to be written,
  // so a file's end goes out while the next is begun ahead; a failure there
  // is Finish's result (or the next file's opener's).
  void SetFlushWaits(bool on) { flushWaits_ = on; }

  size_t BufferSize() const { return bufferSize_; }
  // What to hand in at a time: a file's first pieces go to the writer
  // thread as they come rather than a whole buffer later.
  size_t PieceSize() const { return std::min(bufferSize_, kPieceSize); }

  // The whole output's size, told before the first byte: a regular file gets
  // its room reserved where the file system can (it keeps its size; nothing
  // is reserved for an output of less than a buffer, or beyond the free space).
  void Preallocate(uint64_t bytes);

  void Write(const void* data, size_t n);
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  void WriteLine(std::string_view text);

  // Room for n bytes (n <= BufferSize()) in the buffer being filled.
  char* Reserve(size_t n);
  void Commit(size_t n);

  // Every byte taken so far, by every file this writer has served.
  uint64_t BytesTaken() const { return bytesTaken_; }

  int Flush();  // everything out and on its way to disk; returns the pending code, kept
  int TakeIoResult();

  // Flushes, gives room reserved and not used back, and gives the file back
  // to its own closing. Returns the pending code, kept.
  int Finish();

 private:
  static constexpr size_t kPieceSize = size_t{128} << 10;
  uint64_t bytesTaken_ = 0;
  static constexpr size_t kPiecesDone = 20;  // hand-overs after which every one is a whole buffer
  static constexpr uint64_t kReserveWindow = uint64_t{128} << 20;  // room reserved at a time
  struct Buffer;
  static void StopAtEnd(void* self);

  Buffer& TakeFreeBuffer();
  void Attach();      // opens the file begun ahead and hands its bytes over
  void BeginFile(OutFile& file, bool adoptAhead);
  void AdoptWrittenAhead(uint64_t reserve);  // the file just opened takes what was written ahead
  int CopyWrittenAhead(int from, uint64_t bytes);
  void EndWritingAhead();  // a file begun ahead and never opened: its descriptor closed
  bool FileBeforeWritten();  // while a file is begun ahead: every byte of the one open is written
  bool PendingUpTo(uint64_t file) const;  // under mutex_: a buffer of that file or one before is unwritten
  void DropAhead();   // a file begun ahead and never opened: its bytes go nowhere
  void DropHeld();
  int FinishFile();   // Finish for the file that is open
  void WaitWritten();  // until every buffer handed over is written, or a stop
  void WaitWrittenUpTo(uint64_t file);  // until every buffer of that file and those before is
  Buffer& Discard();  // where the engine's bytes go after a stop
  void HandOver(bool last = false);
  // To the writer thread; namedLater: into the inode of a file begun ahead.
  void Queue(Buffer& buffer, int fd, uint64_t file, bool namedLater = false);
  void WriteNow(Buffer& buffer);  // on the caller's thread
  void StartThread();
  void WriterLoop();
  void AwaitNextFile(std::unique_lock<std::mutex>& lock);
  void Stop();
  void NoteWriterResult();
  void ReleaseUnusedRoom();
  bool MayReserve(int fd, uint64_t bytes, struct stat& st) const;
  void ReserveEarly(uint64_t bytes);
  bool TakeEarlyRoom();
  void PreallocateFrom(uint64_t from, uint64_t bytes);
  void ReserveAhead();
  bool WriteAll(int fd, const char* data, size_t n, int& code);
  int& ResultOf(uint64_t file) { return writerResults_[file & 1]; }

  OutFile* file_ = nullptr;  // between Begin and Finish
  int fd_ = -1;
  size_t bufferSize_;
  size_t bufferCount_;
  bool useThread_;
  bool spinForBuffer_;
  unsigned spinsSkipped_ = 0;  // takes that sleep at once after a spin in vain
  unsigned spinBackOff_ = 1;   // and how many the next spin in vain skips
  int ioResult_ = 0;
  bool failureNoted_ = false;  // the writer's failure became ioResult_ once
  bool finished_ = true;
  bool flushWaits_ = true;
  Opener opener_;               // set while the next file is begun ahead
  std::vector<Buffer*> held_;   // its full buffers, in order, until it is opened
  uint64_t aheadReserve_ = 0;   // its Preallocate, until it is opened
  // The room already reserved in its prepared inode, taken over at its opening.
  struct EarlyRoom {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t wanted = 0, reserved = 0;
  } early_;
  int lastResult_ = 0;          // the file before's result noted when the next was begun ahead
  uint64_t handedOver_ = 0;     // bytes handed to writing
  size_t handOvers_ = 0;        // buffers handed over, in this file
  uint64_t preallocated_ = 0;   // the file offset reserved up to, to give back what is unused
  uint64_t reserveFrom_ = 0;    // the offset the output began at
  uint64_t reserveWanted_ = 0;  // the offset the whole output will end at
  // Files in turn, the one open now and the one begun ahead after it; each
  // buffer handed over carries its file's number and descriptor.
  uint64_t fileNumber_ = 0;
  // The file begun ahead into whose prepared inode its bytes are written:
  // a descriptor of this writer's own, and what went through it.
  struct WrittenAhead {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t bytes = 0;
    size_t handOvers = 0;
  } ahead_;
  int adoptedFd_ = -1;  // that descriptor, once its inode is the file open now

  std::vector<std::unique_ptr<Buffer>> buffers_;
  Buffer* current_ = nullptr;
  std::unique_ptr<Buffer> discard_;

  // Shared with the writer thread, under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Buffer*> full_;   // handed over, in order
  std::vector<Buffer*> free_;  // written (or passed over after a failure)
  bool writing_ = false;       // a write(2) is under way
  uint64_t writingFile_ = 0;   // of that file
  bool stopping_ = false;
  // The first failed write's code, for the file open now and the one begun
  // ahead (by their numbers' parity): after it nothing more of that file is written.
  int writerResults_[2] = {0, 0};
  // Also read by the writer thread without the mutex, to look for work.
  std::atomic<uint64_t> handOverCount_{0};  // buffers ever handed over
  std::atomic<uint64_t> freedCount_{0};     // buffers ever written and freed by the thread
  std::atomic<bool> aheadWaiting_{false};   // a file begun ahead waits to be opened
  std::atomic<bool> namingDue_{false};      // one written ahead waits to be named
  std::thread thread_;
};

}  // namespace platform
