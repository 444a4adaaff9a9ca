#include "platform/io_ring.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/program_end.h"
#include "platform/worker_thread.h"

namespace platform {
namespace {

constexpr size_t kPage = 4096;
// How long the caller waits between looks at Ctrl-C while the job is slow.
constexpr auto kBreakLook = std::chrono::milliseconds(20);

constexpr int kMissesBorne = 3;
constexpr int kMostMisses = kMissesBorne + 5;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

IoRing::IoRing(Options options, Job job)
    : job_(std::move(job)),
      capacity_((std::max(options.size, kPage) + kPage - 1) / kPage * kPage),
      spin_(options.spin) {
  const size_t count = std::max<size_t>(options.slots, 1);
  slots_.resize(count);
  allocated_ = true;
  for (Slot& slot : slots_) {
    slot.data = static_cast<uint8_t*>(std::aligned_alloc(kPage, capacity_));
    allocated_ = allocated_ && slot.data != nullptr;
  }
  if (!allocated_) {
    for (Slot& slot : slots_) std::free(slot.data);
    slots_.clear();
  }
  for (Slot& slot : slots_) done_.push_back(&slot);
}

IoRing::~IoRing() {
  if (worker_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    worker_.join();
  }
  for (Slot& slot : slots_) std::free(slot.data);
}

void IoRing::Shrink(size_t n) {
  if (n >= slots_.size()) return;
  for (size_t i = n; i < slots_.size(); ++i) std::free(slots_[i].data);
  slots_.resize(n);
  done_.clear();
  for (Slot& slot : slots_) done_.push_back(&slot);
}

bool IoRing::StartWorker() {
  if (worker_.joinable()) return true;
  // Signals go to the main thread, which polls for stops between slots.
  return StartWorkerThread(worker_, [this] { WorkerLoop(); });
}

void IoRing::HandOver(Slot& slot) {
  if (!worker_.joinable()) {
    job_(slot, false);
    std::lock_guard lock(mutex_);
    Done(slot);
    return;
  }
  std::lock_guard lock(mutex_);
  todo_.push_back(&slot);
  handedOver_.fetch_add(1, std::memory_order_release);
  changed_.notify_all();
}

void IoRing::Done(Slot& slot) {
  done_.push_back(&slot);
  jobsDone_.fetch_add(1, std::memory_order_release);
  changed_.notify_all();
}

// A hand-over often comes within microseconds: looking for it a little
// while costs less than the sleep and the wake-up.
// Looks that find nothing several times in a row (large jobs, a loaded
// machine that runs the other side late) make the next ones rarer, up to
// one wait in 64: there a look only takes a processor from the threads
// that do the work.
bool IoRing::SpinUntil(const std::atomic<uint64_t>& count, uint64_t seen, Looks& looks) const {
  if (spin_.count() == 0) return false;
  if (looks.skip > 0) {
    --looks.skip;
    return false;
  }
  const bool found = LookFor(count, seen);
  looks.misses = found ? 0 : std::min(looks.misses + 1, kMostMisses);
  // One miss alone (a large file among small ones) changes nothing.
  looks.skip = looks.misses < kMissesBorne ? 0 : (1 << (looks.misses - kMissesBorne + 1)) - 1;
  return found;
}

bool IoRing::LookFor(const std::atomic<uint64_t>& count, uint64_t seen) const {
  const auto end = std::chrono::steady_clock::now() + spin_;
  do {
    for (int i = 0; i < 64; ++i) {
      if (count.load(std::memory_order_acquire) != seen) return true;
      CpuRelax();
    }
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

void IoRing::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (todo_.empty() && !stopping_) {
      const uint64_t seen = handedOver_.load(std::memory_order_relaxed);
      lock.unlock();
      if (!SpinUntil(handedOver_, seen, workerLooks_)) {
        // Nothing came: the wait below sleeps.
      }
      lock.lock();
    }
    changed_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
    if (stopping_) return;
    busy_ = todo_.front();
    todo_.pop_front();
    lock.unlock();
    job_(*busy_, true);
    lock.lock();
    Done(*std::exchange(busy_, nullptr));
  }
}

IoRing::Slot* IoRing::TakeBack() {
  std::unique_lock lock(mutex_);
  bool looked = false;
  while (done_.empty()) {
    if (todo_.empty() && busy_ == nullptr) return nullptr;
    AwaitChange(lock, std::exchange(looked, true));
    if (!done_.empty()) break;
    lock.unlock();
    // A job held up (a pipe nobody reads) must not hold up Ctrl-C.
    if (PollStop()) return nullptr;
    lock.lock();
  }
  Slot* slot = done_.front();
  done_.pop_front();
  return slot;
}

// Slots go to the job in the order handed over, so the oldest pending one
// tells whether any of tag or before is left.
bool IoRing::PendingUpTo(uint64_t tag) const {
  return (busy_ != nullptr && busy_->tag <= tag) || (!todo_.empty() && todo_.front()->tag <= tag);
}

bool IoRing::WaitDoneUpTo(uint64_t tag) {
  std::unique_lock lock(mutex_);
  bool looked = false;
  while (PendingUpTo(tag)) {
    AwaitChange(lock, std::exchange(looked, true));
    lock.unlock();
    if (PollStop()) return false;
    lock.lock();
  }
  return true;
}

// A wait looks for the job's end only at first: a long one (a pipe nobody
// reads) sleeps between its looks at Ctrl-C.
void IoRing::AwaitChange(std::unique_lock<std::mutex>& lock, bool looked) {
  const uint64_t seen = jobsDone_.load(std::memory_order_relaxed);
  bool changed = false;
  if (!looked) {
    lock.unlock();
    changed = SpinUntil(jobsDone_, seen, callerLooks_);
    lock.lock();
  }
  // A job done between the spin and the lock has been told already.
  if (!changed && jobsDone_.load(std::memory_order_relaxed) == seen) {
    changed_.wait_for(lock, kBreakLook);
  }
}

bool IoRing::Halt(std::chrono::milliseconds wait, std::deque<Slot*>& pending) {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
  if (!changed_.wait_for(lock, wait, [this] { return busy_ == nullptr; })) return false;
  pending.swap(todo_);
  return true;
}

}  // namespace platform
