// A test-only preload library that makes one file operation of the program
// under test fail, or its threads or its large allocations, so the tests can
// check what the user is told and what is kept. Never linked into the programs.
//
// Settings, from the environment:
//   KIT_FAULT_PATH    only files whose path contains this text count;
//                     "<stdout>" selects standard output, "<stderr>"
//                     standard error (the console)
//   KIT_FAULT_OP      read, write, close or open
//   KIT_FAULT_NTH     which operation of that kind fails, from 1
//   KIT_FAULT_DATA    hex digits of a byte string, up to 256 bytes: the write
//                     that completes its first occurrence in a file's data
//                     fails instead (with KIT_FAULT_NTH 0), so a test can
//                     aim at a place in the output however the program cuts
//                     it into writes
//   KIT_FAULT_ERRNO   ENOSPC, EIO, EROFS, EACCES, EPIPE or a number; EEXIST on
//                     an open that creates: another program makes the file
//                     (holding "made meanwhile") just before that open, which
//                     then goes on and meets it
//   KIT_FAULT_SHORT   1: that write takes only part of its bytes instead,
//                     and every later write to the file fails (a disk
//                     that fills up)
//   KIT_FAULT_REPORT  a file to which the counts are written at exit, so a
//                     test can aim at the last operation (and the count of
//                     threads asked for, so it can aim at one of them)
//   KIT_FAULT_SLOW_MS every write to a watched file waits this long first
//                     (a slow disk: the program's writer falls behind)
//   KIT_FAULT_THREAD  "all": every pthread_create fails with EAGAIN (a pids
//                     limit, no room for a stack); a number N: the Nth alone
//   KIT_FAULT_ALLOC_MIN  every allocation of at least this many bytes fails
//                     (malloc, aligned_alloc and posix_memalign return
//                     null or ENOMEM, operator new throws
//                     std::bad_alloc): a process short of memory, whose
//                     small allocations still succeed
//   KIT_FAULT_LATE_MS the write that would fail is made whole instead, and
//                     only returns after this long (a program slow to go on
//                     after a text shows: "<stderr>" and KIT_FAULT_DATA put
//                     a pause between a question and its key wait)
//   KIT_FAULT_CRASH   1: a write to a watched file from a thread other than
//                     the main one touches address 0 instead (a fault in a
//                     worker thread: SIGSEGV)
// It defines the C library's symbols themselves, the plain ones and their 64
// twins side by side: its declarations must not be redirected to the twins.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <new>

namespace {

enum Op { kRead, kWrite, kClose, kOpen, kOps };

struct Settings {
  bool loaded = false;
  const char* path = nullptr;
  int op = -1;
  long nth = 0;
  int err = EIO;
  bool shortWrite = false;
  const char* report = nullptr;
  char data[256] = {};
  size_t dataSize = 0;
  long slowMs = 0;
  bool allThreadsFail = false;
  long threadNth = 0;
  long lateMs = 0;
  bool crash = false;
};

Settings g_settings;
long g_counts[kOps] = {};
std::atomic<long> g_threads{0};  // pthread_create calls so far
bool g_watched[4096] = {};
int g_dupOf[4096];         // the descriptor each was duplicated from, plus one (0: none)
bool g_broken[4096] = {};  // files whose disk has filled up
// The last bytes written to each file, fewer than KIT_FAULT_DATA's: enough
// to find the string when a write boundary cuts it.
char g_tail[4096][256];
size_t g_tailSize[4096] = {};
bool g_dataStruck = false;
// The writer thread and the main thread write the same file in turns.
std::mutex g_writes;

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int ErrnoFromText(const char* text) {
  if (text == nullptr) return EIO;
  if (strcmp(text, "ENOSPC") == 0) return ENOSPC;
  if (strcmp(text, "EIO") == 0) return EIO;
  if (strcmp(text, "EROFS") == 0) return EROFS;
  if (strcmp(text, "EACCES") == 0) return EACCES;
  if (strcmp(text, "EPIPE") == 0) return EPIPE;
  if (strcmp(text, "EEXIST") == 0) return EEXIST;
  return atoi(text);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A malformed or too long string aims at nothing, which fails the test's run
// as a run without its fault.
size_t BytesFromHex(const char* hex, char* out, size_t room) {
  if (hex == nullptr) return 0;
  size_t n = 0;
  for (; hex[0] != '\0' && hex[1] != '\0'; hex += 2) {
    int high = HexDigit(hex[0]), low = HexDigit(hex[1]);
    if (high < 0 || low < 0 || n == room) return 0;
    out[n++] = static_cast<char>(high * 16 + low);
  }
  return hex[0] == '\0' ? n : 0;
}

int OpFromText(const char* text) {
  if (text == nullptr) return -1;
  if (strcmp(text, "read") == 0) return kRead;
  if (strcmp(text, "write") == 0) return kWrite;
  if (strcmp(text, "close") == 0) return kClose;
  if (strcmp(text, "open") == 0) return kOpen;
  return -1;
}

Settings& Load() {
  if (!g_settings.loaded) {
    g_settings.loaded = true;
    g_settings.path = getenv("KIT_FAULT_PATH");
    g_settings.op = OpFromText(getenv("KIT_FAULT_OP"));
    const char* nth = getenv("KIT_FAULT_NTH");
    g_settings.nth = nth != nullptr ? atol(nth) : 0;
    g_settings.err = ErrnoFromText(getenv("KIT_FAULT_ERRNO"));
    const char* s = getenv("KIT_FAULT_SHORT");
    g_settings.shortWrite = s != nullptr && strcmp(s, "1") == 0;
    g_settings.report = getenv("KIT_FAULT_REPORT");
    const char* slow = getenv("KIT_FAULT_SLOW_MS");
    g_settings.slowMs = slow != nullptr ? atol(slow) : 0;
    const char* late = getenv("KIT_FAULT_LATE_MS");
    g_settings.lateMs = late != nullptr ? atol(late) : 0;
    const char* crash = getenv("KIT_FAULT_CRASH");
    g_settings.crash = crash != nullptr && strcmp(crash, "1") == 0;
    g_settings.dataSize =
        BytesFromHex(getenv("KIT_FAULT_DATA"), g_settings.data, sizeof g_settings.data);
    if (g_settings.path != nullptr && strcmp(g_settings.path, "<stdout>") == 0) g_watched[1] = true;
    if (g_settings.path != nullptr && strcmp(g_settings.path, "<stderr>") == 0) g_watched[2] = true;
    const char* thread = getenv("KIT_FAULT_THREAD");
    g_settings.allThreadsFail = thread != nullptr && strcmp(thread, "all") == 0;
    g_settings.threadNth = thread != nullptr ? atol(thread) : 0;
  }
  return g_settings;
}

void WriteReport();

bool PathWatched(const char* path) {
  Settings& s = Load();
  return s.path != nullptr && path != nullptr && strstr(path, s.path) != nullptr;
}

bool FdWatched(int fd) { return fd >= 0 && fd < 4096 && g_watched[fd]; }

// Counts an operation; true when this one is to fail.
bool Strikes(int op) {
  Settings& s = Load();
  long n = ++g_counts[op];
  WriteReport();
  return s.op == op && n == s.nth;
}

void Watch(int fd, const char* path) {
  if (fd >= 0 && fd < 4096) {
    g_watched[fd] = PathWatched(path);
    g_broken[fd] = false;
    g_tailSize[fd] = 0;
  }
}

// Whether writing buf after what fd has had completes KIT_FAULT_DATA.
bool CompletesData(int fd, const char* buf, size_t n) {
  const Settings& s = Load();
  if (s.dataSize == 0 || g_dataStruck) return false;
  if (memmem(buf, n, s.data, s.dataSize) != nullptr) return true;
  // The tail holds fewer bytes than the string: together with the start of
  // buf it finds an occurrence that the write boundary cuts.
  char joined[2 * sizeof s.data];
  size_t head = n < s.dataSize - 1 ? n : s.dataSize - 1;
  memcpy(joined, g_tail[fd], g_tailSize[fd]);
  memcpy(joined + g_tailSize[fd], buf, head);
  return memmem(joined, g_tailSize[fd] + head, s.data, s.dataSize) != nullptr;
}

void KeepTail(int fd, const char* buf, size_t n) {
  const size_t keep = Load().dataSize > 0 ? Load().dataSize - 1 : 0;
  if (n >= keep) {
    memcpy(g_tail[fd], buf + n - keep, keep);
    g_tailSize[fd] = keep;
    return;
  }
  size_t old = g_tailSize[fd] + n > keep ? keep - n : g_tailSize[fd];
  memmove(g_tail[fd], g_tail[fd] + g_tailSize[fd] - old, old);
  memcpy(g_tail[fd] + old, buf, n);
  g_tailSize[fd] = old + n;
}

int OpenCommon(const char* path, int fd) {
  Watch(fd, path);
  if (fd >= 0 && fd < 4096) g_dupOf[fd] = 0;
  return fd;
}

bool FailOpen(const char* path, int flags) {
  if (!PathWatched(path) || !Strikes(kOpen)) return false;
  if (Load().err == EEXIST && (flags & O_CREAT) != 0) {
    // Made by someone else in between: the open itself then finds it.
    const int fd = Real<int (*)(const char*, int, ...)>("open")(path, O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) {
      const char made[] = "made meanwhile";
      if (Real<ssize_t (*)(int, const void*, size_t)>("write")(fd, made, sizeof made - 1) < 0) {
        // The file is there either way, which is what counts.
      }
      Real<int (*)(int)>("close")(fd);
    }
    return false;
  }
  errno = Load().err;
  return true;
}

// Written after every counted operation: the programs end with _exit, which
// runs no destructor.
void WriteReport() {
  Settings& s = Load();
  if (s.report == nullptr) return;
  static int fd = -1;
  if (fd < 0)
    fd = Real<int (*)(const char*, int, ...)>("open")(s.report, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char line[160];
  int n = snprintf(
      line, sizeof line, "read %12ld\nwrite %12ld\nclose %12ld\nopen %12ld\nthread %12ld\n",
      g_counts[kRead], g_counts[kWrite], g_counts[kClose], g_counts[kOpen], g_threads.load());
  pwrite(fd, line, static_cast<size_t>(n), 0);
}

int FcntlCommon(int (*real)(int, int, ...), int fd, int cmd, void* arg) {
  int r = real(fd, cmd, arg);
  if ((cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC) && r >= 0 && r < 4096) {
    g_dupOf[r] = fd + 1;
    g_watched[r] = FdWatched(fd);
    g_broken[r] = false;
    g_tailSize[r] = 0;
  }
  return r;
}

// Allocations begin before the program's environment is set up (the
// loader's, the C library's start): the bound is read once getenv sees it.
std::atomic<long> g_allocMin{-1};  // -1: not read yet; 0: no fault

bool AllocFails(size_t n) {
  long min = g_allocMin.load(std::memory_order_relaxed);
  if (min < 0) {
    if (environ == nullptr) return false;
    const char* text = getenv("KIT_FAULT_ALLOC_MIN");
    min = text != nullptr ? atol(text) : 0;
    g_allocMin.store(min, std::memory_order_relaxed);
  }
  return min > 0 && n >= static_cast<size_t>(min);
}

// The next allocator is found once; dlsym may allocate while it looks, and
// what it asks for meanwhile comes from the C library's own allocator.
std::atomic<bool> g_resolving{false};

template <typename F>
F NextAllocator(std::atomic<F>& slot, const char* name) {
  F f = slot.load(std::memory_order_acquire);
  if (f != nullptr || g_resolving.exchange(true)) return f;
  f = Real<F>(name);
  slot.store(f, std::memory_order_release);
  g_resolving.store(false);
  return f;
}

std::atomic<void* (*)(size_t)> g_malloc{nullptr};
std::atomic<void* (*)(size_t, size_t)> g_alignedAlloc{nullptr};
std::atomic<int (*)(void**, size_t, size_t)> g_posixMemalign{nullptr};

// A real fault, not a raised signal: a signal sent to a thread that blocks
// it waits, where a fault ends the program at once.
void FaultInThisThread() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

bool OnWorkerThread() { return gettid() != getpid(); }

// Sleeps ms whole: a signal that wakes it early does not cut the pause short.
void Pause(long ms) {
  struct timespec left = {ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" void* __libc_malloc(size_t n);
extern "C" void* __libc_memalign(size_t alignment, size_t n);

extern "C" {

void* malloc(size_t n) noexcept {
  if (AllocFails(n)) {
    errno = ENOMEM;
    return nullptr;
  }
  auto next = NextAllocator(g_malloc, "malloc");
  return next != nullptr ? next(n) : __libc_malloc(n);
}

void* aligned_alloc(size_t alignment, size_t n) noexcept {
  if (AllocFails(n)) {
    errno = ENOMEM;
    return nullptr;
  }
  auto next = NextAllocator(g_alignedAlloc, "aligned_alloc");
  return next != nullptr ? next(alignment, n) : __libc_memalign(alignment, n);
}

int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
  if (AllocFails(n)) return ENOMEM;
  auto next = NextAllocator(g_posixMemalign, "posix_memalign");
  if (next != nullptr) return next(out, alignment, n);
  *out = __libc_memalign(alignment, n);
  return *out != nullptr ? 0 : ENOMEM;
}

// Counted in the report as "thread": a test can aim at one thread by its turn.
int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) noexcept {
  const long n = ++g_threads;
  WriteReport();
  const Settings& s = Load();
  if (s.allThreadsFail || (s.threadNth > 0 && n == s.threadNth)) return EAGAIN;
  return Real<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>(
      "pthread_create")(thread, attr, start, arg);
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  if (FailOpen(path, flags)) return -1;
  return OpenCommon(path, Real<int (*)(const char*, int, ...)>("open")(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  if (FailOpen(path, flags)) return -1;
  return OpenCommon(path, Real<int (*)(const char*, int, ...)>("open64")(path, flags, mode));
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  if (FailOpen(path, flags)) return -1;
  return OpenCommon(path,
                    Real<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode));
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  if (FailOpen(path, flags)) return -1;
  return OpenCommon(
      path, Real<int (*)(int, const char*, int, ...)>("openat64")(dirfd, path, flags, mode));
}

ssize_t read(int fd, void* buf, size_t n) {
  if (FdWatched(fd) && Strikes(kRead)) {
    errno = Load().err;
    return -1;
  }
  return Real<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

// The encoder's reader thread reads with pread, from a duplicate descriptor.
ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  if (FdWatched(fd) && Strikes(kRead)) {
    errno = Load().err;
    return -1;
  }
  return Real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
  if (FdWatched(fd) && Strikes(kRead)) {
    errno = Load().err;
    return -1;
  }
  return Real<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, buf, n, at);
}

// A duplicate of a watched descriptor is watched too. Every command's one
// argument, if it has one, fits in a pointer-sized slot.
int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return FcntlCommon(Real<int (*)(int, int, ...)>("fcntl"), fd, cmd, arg);
}

// What programs built with 64-bit offsets call instead.
int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return FcntlCommon(Real<int (*)(int, int, ...)>("fcntl64"), fd, cmd, arg);
}

ssize_t write(int fd, const void* buf, size_t n) {
  auto realWrite = Real<ssize_t (*)(int, const void*, size_t)>("write");
  if (!FdWatched(fd)) return realWrite(fd, buf, n);
  if (Load().crash && OnWorkerThread()) FaultInThisThread();
  if (Load().slowMs > 0) usleep(static_cast<useconds_t>(Load().slowMs * 1000));
  std::lock_guard lock(g_writes);
  if (g_broken[fd]) {
    errno = ENOSPC;
    return -1;
  }
  const char* bytes = static_cast<const char*>(buf);
  const bool byCount = Strikes(kWrite);
  const bool byData = CompletesData(fd, bytes, n);
  if (!byCount && !byData) {
    ssize_t r = realWrite(fd, buf, n);
    if (r > 0) KeepTail(fd, bytes, static_cast<size_t>(r));
    return r;
  }
  if (byData) g_dataStruck = true;
  if (Load().lateMs > 0) {
    ssize_t r = realWrite(fd, buf, n);
    if (r > 0) KeepTail(fd, bytes, static_cast<size_t>(r));
    Pause(Load().lateMs);
    return r;
  }
  if (Load().shortWrite && n > 1) {
    g_broken[fd] = true;
    ssize_t r = realWrite(fd, buf, n / 2);
    if (r > 0) KeepTail(fd, bytes, static_cast<size_t>(r));
    return r;
  }
  errno = Load().err;
  return -1;
}

int close(int fd) {
  auto realClose = Real<int (*)(int)>("close");
  if (fd >= 0 && fd < 4096) g_dupOf[fd] = 0;
  if (!FdWatched(fd)) return realClose(fd);
  g_watched[fd] = false;
  bool fail = Strikes(kClose);
  int r = realClose(fd);
  if (fail) {
    errno = Load().err;
    return -1;
  }
  return r;
}

}  // extern "C"

// The kit's programs carry a C++ runtime of their own, whose operator new
// calls malloc or aligned_alloc above; these serve the tests' own binaries
// and a sanitizer's runtime, whose operator new does not.
void* operator new(std::size_t n) {
  if (AllocFails(n)) throw std::bad_alloc();
  static auto next = Real<void* (*)(std::size_t)>("_Znwm");
  return next(n);
}

void* operator new(std::size_t n, std::align_val_t alignment) {
  if (AllocFails(n)) throw std::bad_alloc();
  static auto next = Real<void* (*)(std::size_t, std::align_val_t)>("_ZnwmSt11align_val_t");
  return next(n, alignment);
}
