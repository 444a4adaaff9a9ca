// The floor for the encoder's benchmark: creates a new file and writes as
// many bytes as the encoded output has into it, 1 MiB a write from one
// buffer, as fast as the disk takes it: no encoder can write faster.
// Usage: write_floor <output> <bytes> [keep|extend|-] [files]
// (keep and extend preallocate each file first, as fallocate modes; with
// files, the bytes go into that many files of equal size, <output>1, 2, ...,
// which is the floor of a set of parts).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool WriteOne(const std::string& name, size_t total, const std::string& mode, const std::vector<char>& data) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return false;
  if (mode == "keep") fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(total));
  if (mode == "extend") fallocate(fd, 0, 0, static_cast<off_t>(total));
  for (size_t at = 0; at < total;) {
    ssize_t n = write(fd, data.data(), std::min<size_t>(data.size(), total - at));
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: write_floor <output> <bytes> [keep|extend|-] [files]\n");
    return 2;
  }
  const size_t total = std::strtoull(argv[2], nullptr, 10);
  const std::string mode = argc > 3 ? argv[3] : "";
  const size_t files = argc > 4 ? std::max<size_t>(1, std::strtoull(argv[4], nullptr, 10)) : 0;
  std::vector<char> data(1 << 20, 'A');
  if (files == 0) return WriteOne(argv[1], total, mode, data) ? 0 : 1;
  const size_t each = (total + files - 1) / files;
  for (size_t i = 0; i < files && i * each < total; ++i) {
    if (!WriteOne(argv[1] + std::to_string(i + 1), std::min(each, total - i * each), mode, data)) return 1;
  }
  return 0;
}
