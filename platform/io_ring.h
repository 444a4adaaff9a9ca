// A few large page-aligned buffers passed between the caller and a worker
// thread of their own, which does one job on each (fills it from a file,
// writes it out) in the order they were handed over, while the caller works
// on another. The encoder's reads and both coders' writes are each one ring.
//
// The job's result travels with its buffer (Slot::error), and whoever owns
// the ring reads it at the next hand-over; the ring only moves buffers. Where
// no worker is started (a small file, none to be had), a hand-over runs the
// job at once on the caller's thread: the same bytes, without the overlap.
// The caller's waits look at Ctrl-C between short sleeps: after a stop they
// give nothing, so the caller's loop runs out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class IoRing {
 public:
  struct Slot {
    uint8_t* data = nullptr;  // Capacity() bytes, page-aligned
    size_t used = 0;          // the bytes in it
    int fd = -1;              // the file the job works on
    uint64_t tag = 0;         // the owner's: which of its files the bytes belong to
    int error = 0;            // the job's code for it, 0 when done well
    bool last = false;        // the job found the end (or an error) after these bytes
    char* Chars() { return reinterpret_cast<char*>(data); }
  };
  // onWorker: false where the caller's thread runs it, which may look at Ctrl-C.
  using Job = std::function<void(Slot&, bool onWorker)>;

  struct Options {
    size_t slots = 2;
    size_t size = size_t{1} << 20;  // rounded up to whole pages
    // How long either side looks for the other's next step before it
    // sleeps: for hand-overs microseconds apart, where a sleep and a
    // wake-up would cost more than the job. 0: it sleeps at once.
    std::chrono::microseconds spin{0};
  };

  // All the slots at once, or none (Allocated() says which); pages never
  // filled are never made. Every slot starts as one the job is done with.
  IoRing(Options options, Job job);
  IoRing(const IoRing&) = delete;
  IoRing& operator=(const IoRing&) = delete;
  ~IoRing();  // the job under way ends, then the worker

  [[nodiscard]] bool Allocated() const { return allocated_; }
  size_t Capacity() const { return capacity_; }
  size_t Slots() const { return slots_.size(); }
  Slot& At(size_t i) { return slots_[i]; }
  // Keeps the first n slots only; before any is handed over.
  void Shrink(size_t n);

  // Starts the worker; false where the system gives none, and the job is
  // then done at each hand-over.
  bool StartWorker();
  bool HasWorker() const { return worker_.joinable(); }

  // The job's in turn: the worker's, or done at once where there is none.
  void HandOver(Slot& slot);
  // The oldest slot the job is done with, waiting for it; nullptr after a
  // stop, or when the caller holds every slot.
  Slot* TakeBack();
  // Waits until the job is done with every slot tagged tag or before;
  // false after a stop.
  bool WaitDoneUpTo(uint64_t tag);

  // At a program end cut short: the worker takes no more, and once the job
  // under way ends (within wait) the slots it never came to are given here,
  // in order, for the caller to finish. False when the job did not end in time.
  bool Halt(std::chrono::milliseconds wait, std::deque<Slot*>& pending);

 private:
  void WorkerLoop();
  void AwaitChange(std::unique_lock<std::mutex>& lock, bool looked);  // the caller's
  // Each side's record of its looks: misses in a row, and waits to sleep at once.
  struct Looks {
    int misses = 0;
    int skip = 0;
  };
  bool SpinUntil(const std::atomic<uint64_t>& count, uint64_t seen, Looks& looks) const;
  bool LookFor(const std::atomic<uint64_t>& count, uint64_t seen) const;
  void Done(Slot& slot);                 // under mutex_
  bool PendingUpTo(uint64_t tag) const;  // under mutex_

  Job job_;
  size_t capacity_ = 0;
  std::chrono::microseconds spin_;
  bool allocated_ = false;
  std::vector<Slot> slots_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slot*> todo_;  // handed over, in order
  std::deque<Slot*> done_;  // the job done, in order (at first: every slot)
  Slot* busy_ = nullptr;    // the worker's job under way
  bool stopping_ = false;
  // Bumped under mutex_ at each hand-over and each job done, read without
  // it by the other side's short spin before it sleeps.
  std::atomic<uint64_t> handedOver_ = 0;
  std::atomic<uint64_t> jobsDone_ = 0;
  Looks workerLooks_;  // the worker's own
  Looks callerLooks_;  // the caller's own
  std::thread worker_;
};

}  // namespace platform
