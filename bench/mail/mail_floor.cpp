// The floor of a mailbox's decoding: the mailbox read once with 1 MiB reads,
// then as many files of the same sizes written into an empty folder from one
// thread (open O_CREAT|O_EXCL, one write, close). Prints the seconds taken.
// Usage: mail_floor <mailbox> <sizes file: one size a line> <empty folder>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mail_floor <mailbox> <sizes file> <empty folder>\n");
    return 2;
  }
  std::vector<size_t> sizes;
  std::ifstream list(argv[2]);
  size_t largest = 0;
  for (size_t size; list >> size;) {
    sizes.push_back(size);
    if (size > largest) largest = size;
  }
  std::vector<char> buffer(size_t{1} << 20);
  std::vector<char> data(largest, 'x');
  const auto start = std::chrono::steady_clock::now();
  const int box = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (box < 0) return 1;
  while (read(box, buffer.data(), buffer.size()) > 0) {
  }
  close(box);
  const std::string folder = std::string(argv[3]) + "/";
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = folder + "file-" + std::to_string(i);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, data.data(), sizes[i]) != static_cast<ssize_t>(sizes[i])) return 1;
    close(fd);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", took.count());
  return 0;
}
