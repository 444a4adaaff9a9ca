// The floor for the encoder's benchmark: creates a new file and writes as
// many bytes as the encoded output has into it, 1 MiB a write from one
// buffer, as fast as the disk takes it: no encoder can write faster.
// Usage: write_floor <output> <bytes> [keep|extend|relay|-] [files]
// (keep and extend preallocate each file first, as fallocate modes; relay
// reserves the room as keep does, but the bytes are made by a second thread
// into three 1 MiB buffers in turn, which the first writes as they come: the
// floor of any program that makes its bytes on one processor and writes them
// on another; with files, the bytes go into that many files of equal size,
// <output>1, 2, ..., which is the floor of a set of parts).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBufferBytes = size_t{1} << 20;

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, data, n);
    if (done <= 0) return false;
    data += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// Buffers handed from the maker thread to the writing one and back, as a
// pipeline of two threads does: each side sleeps when the other is behind.
class Relay {
 public:
  explicit Relay(size_t count) : buffers_(count, std::vector<char>(kBufferBytes)) {}

  bool Write(int fd, size_t total) {
    const size_t count = (total + kBufferBytes - 1) / kBufferBytes;
    std::thread maker([&] {
      for (size_t i = 0; i < count; ++i) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return made_ - written_ < buffers_.size(); });
        lock.unlock();
        std::memset(buffers_[i % buffers_.size()].data(), 'A' + static_cast<int>(i % 26),
                    kBufferBytes);
        lock.lock();
        ++made_;
        changed_.notify_all();
      }
    });
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return made_ > i; });
      lock.unlock();
      ok = ok && WriteAll(fd, buffers_[i % buffers_.size()].data(),
                          std::min(kBufferBytes, total - i * kBufferBytes));
      lock.lock();
      ++written_;
      changed_.notify_all();
    }
    maker.join();
    return ok;
  }

 private:
  std::vector<std::vector<char>> buffers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t made_ = 0;
  size_t written_ = 0;
};

bool WriteOne(const std::string& name, size_t total, const std::string& mode,
              const std::vector<char>& data) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return false;
  if (mode == "keep" || mode == "relay")
    fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(total));
  if (mode == "extend") fallocate(fd, 0, 0, static_cast<off_t>(total));
  bool ok = true;
  if (mode == "relay") {
    ok = Relay(3).Write(fd, total);
  } else {
    for (size_t at = 0; ok && at < total; at += std::min(data.size(), total - at)) {
      ok = WriteAll(fd, data.data(), std::min(data.size(), total - at));
    }
  }
  return close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: write_floor <output> <bytes> [keep|extend|relay|-] [files]\n");
    return 2;
  }
  const size_t total = std::strtoull(argv[2], nullptr, 10);
  const std::string mode = argc > 3 ? argv[3] : "";
  const size_t files = argc > 4 ? std::max<size_t>(1, std::strtoull(argv[4], nullptr, 10)) : 0;
  std::vector<char> data(kBufferBytes, 'A');
  if (files == 0) return WriteOne(argv[1], total, mode, data) ? 0 : 1;
  const size_t each = (total + files - 1) / files;
  for (size_t i = 0; i < files && i * each < total; ++i) {
    if (!WriteOne(argv[1] + std::to_string(i + 1), std::min(each, total - i * each), mode, data))
      return 1;
  }
  return 0;
}
