// A test-only preload library that makes one file operation of the program
// under test fail, so the tests can check what the user is told and what is
// kept. Never linked into the programs.
//
// Settings, from the environment:
//   KIT_FAULT_PATH    only files whose path contains this text count;
//                     "<stdout>" selects standard output
//   KIT_FAULT_OP      read, write, close or open
//   KIT_FAULT_NTH     which operation of that kind fails, from 1
//   KIT_FAULT_ERRNO   ENOSPC, EIO, EROFS, EACCES, EPIPE or a number
//   KIT_FAULT_SHORT   1: that write takes only part of its bytes instead,
//                     and every later write to the file fails (a disk
//                     that fills up)
//   KIT_FAULT_REPORT  a file to which the counts are written at exit, so a
//                     test can aim at the last operation
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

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
};

Settings g_settings;
long g_counts[kOps] = {};
bool g_watched[4096] = {};
bool g_broken[4096] = {};  // files whose disk has filled up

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
  return atoi(text);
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
    if (g_settings.path != nullptr && strcmp(g_settings.path, "<stdout>") == 0) g_watched[1] = true;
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
  }
}

int OpenCommon(const char* path, int fd) {
  Watch(fd, path);
  return fd;
}

bool FailOpen(const char* path) {
  if (!PathWatched(path) || !Strikes(kOpen)) return false;
  errno = Load().err;
  return true;
}

// Written after every counted operation: the programs end with _exit, which
// runs no destructor.
void WriteReport() {
  Settings& s = Load();
  if (s.report == nullptr) return;
  static int fd = -1;
  if (fd < 0) fd = Real<int (*)(const char*, int, ...)>("open")(s.report, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char line[128];
  int n = snprintf(line, sizeof line, "read %12ld\nwrite %12ld\nclose %12ld\nopen %12ld\n", g_counts[kRead],
                   g_counts[kWrite], g_counts[kClose], g_counts[kOpen]);
  pwrite(fd, line, static_cast<size_t>(n), 0);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  if (FailOpen(path)) return -1;
  return OpenCommon(path, Real<int (*)(const char*, int, ...)>("open")(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  if (FailOpen(path)) return -1;
  return OpenCommon(path, Real<int (*)(const char*, int, ...)>("open64")(path, flags, mode));
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  if (FailOpen(path)) return -1;
  return OpenCommon(path, Real<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode));
}

ssize_t read(int fd, void* buf, size_t n) {
  if (FdWatched(fd) && Strikes(kRead)) {
    errno = Load().err;
    return -1;
  }
  return Real<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
  auto realWrite = Real<ssize_t (*)(int, const void*, size_t)>("write");
  if (!FdWatched(fd)) return realWrite(fd, buf, n);
  if (g_broken[fd]) {
    errno = ENOSPC;
    return -1;
  }
  if (!Strikes(kWrite)) return realWrite(fd, buf, n);
  if (Load().shortWrite && n > 1) {
    g_broken[fd] = true;
    return realWrite(fd, buf, n / 2);
  }
  errno = Load().err;
  return -1;
}

int close(int fd) {
  auto realClose = Real<int (*)(int)>("close");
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
