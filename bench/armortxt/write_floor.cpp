// The floor for the encoder's benchmark: creates a new file and writes as
// many bytes as the encoded output has into it, 1 MiB a write from one
// buffer, as fast as the disk takes it: no encoder can write faster. Usage: write_floor <output> <bytes> [keep|extend]
// (the last argument preallocates the file first, as fallocate modes).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: write_floor <output> <bytes> [keep|extend]\n");
    return 2;
  }
  const size_t total = std::strtoull(argv[2], nullptr, 10);
  const std::string mode = argc > 3 ? argv[3] : "";
  std::vector<char> data(1 << 20, 'A');
  int fd = open(argv[1], O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return 1;
  if (mode == "keep") fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(total));
  if (mode == "extend") fallocate(fd, 0, 0, static_cast<off_t>(total));
  for (size_t at = 0; at < total;) {
    ssize_t n = write(fd, data.data(), std::min<size_t>(data.size(), total - at));
    if (n <= 0) return 1;
    at += static_cast<size_t>(n);
  }
  return close(fd) == 0 ? 0 : 1;
}
