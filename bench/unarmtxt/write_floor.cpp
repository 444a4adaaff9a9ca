// The floor of a decoding run: writes a buffer's worth of bytes to a new
// file in 1 MiB writes, as fast as the disk takes them, and reads nothing.
//
// Usage: write_floor <output file> <bytes>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_floor <output file> <bytes>\n");
    return 2;
  }
  const unsigned long long total = std::strtoull(argv[2], nullptr, 10);
  int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> buffer(size_t{1} << 20, 'x');
  for (unsigned long long done = 0; done < total;) {
    size_t n = total - done < buffer.size() ? static_cast<size_t>(total - done) : buffer.size();
    ssize_t w = write(fd, buffer.data(), n);
    if (w <= 0) {
      std::perror("write");
      return 1;
    }
    done += static_cast<unsigned long long>(w);
  }
  if (close(fd) != 0) {
    std::perror("close");
    return 1;
  }
  return 0;
}
