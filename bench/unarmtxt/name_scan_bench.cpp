// The header scan's search for a name string over a whole text, two ways:
// every line read, lower-cased and searched (the scan's rules alone), and
// with the look ahead passing over the lines that cannot hold one first.
// Prints the name strings found, the seconds and the speed of each, best of
// the runs.
//
// Usage: name_scan_bench <text> [runs=5]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "coderkit/lowercase.h"
#include "header_scan.h"
#include "kernels/name_scan.h"
#include "platform/files.h"
#include "text_lines.h"

namespace {

template <class Scan>
double BestOf(int runs, const char* path, Scan scan, size_t& found, uint64_t& bytes) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    platform::TextIn text;
    unarmtxt::TextLines lines{&text};
    if (lines.Open(path) != 0) {
      std::fprintf(stderr, "cannot open %s\n", path);
      std::exit(1);
    }
    bytes = text.Raw().Size();
    auto start = std::chrono::steady_clock::now();
    found = scan(lines);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lines.Close();
    if (seconds < best) best = seconds;
  }
  return best;
}

// The exact rule on the next line: whether it holds a name string.
bool NextLineNames(unarmtxt::TextLines& lines) {
  std::string lower = coderkit::LowerCaseText(lines.ReadLine(unarmtxt::kHeaderLineCapacity));
  return unarmtxt::FindNameStart(lower) != std::string_view::npos;
}

size_t EveryLine(unarmtxt::TextLines& lines) {
  size_t found = 0;
  for (;;) {
    found += NextLineNames(lines);
    if (lines.AtEnd()) return found;
  }
}

size_t LookingAhead(unarmtxt::TextLines& lines) {
  size_t found = 0;
  for (;;) {
    std::string_view ahead = lines.Ahead();
    if (size_t passed = unarmtxt::kernels::LinesWithoutName(ahead)) {
      lines.Skip(passed);
      continue;
    }
    found += NextLineNames(lines);
    if (lines.AtEnd()) return found;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: name_scan_bench <text> [runs]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  size_t found = 0;
  uint64_t bytes = 0;
  double plain = BestOf(runs, argv[1], EveryLine, found, bytes);
  std::printf("every line by the rules: %zu name strings, %.3f s, %.2f GB/s\n", found, plain,
              bytes / plain / 1e9);
  double ahead = BestOf(runs, argv[1], LookingAhead, found, bytes);
  std::printf("looking ahead (%s): %zu name strings, %.3f s, %.2f GB/s\n",
              std::string(unarmtxt::kernels::ChosenNameScan().name).c_str(), found, ahead,
              bytes / ahead / 1e9);
  return 0;
}
