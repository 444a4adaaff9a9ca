// Each decoding kernel alone, in memory: 64 MiB of clean 72-character lines
// with CR LF decoded run after run into a 1 MiB window, best of five.
//
// Usage: kernel_bench
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "coderkit/base64_alphabet.h"
#include "kernels/kernel.h"
#include "kernels/values.h"

int main() {
  std::mt19937 rng(1);
  std::string text;
  while (text.size() < (size_t{64} << 20)) {
    for (int i = 0; i < 72; ++i) text += coderkit::kBase64Alphabet[rng() % 64];
    text += "\r\n";
  }
  std::vector<char> out(size_t{1} << 20);
  for (const unarmtxt::kernels::Kernel* kernel : unarmtxt::kernels::Available()) {
    double best = 1e30;
    size_t made = 0;
    for (int run = 0; run < 5; ++run) {
      auto start = std::chrono::steady_clock::now();
      std::string_view rest = text;
      made = 0;
      while (rest.size() > 74) {
        unarmtxt::kernels::RunResult r =
            kernel->cleanRun(rest.data(), rest.size(), 72, out.data(), out.size());
        rest.remove_prefix(r.taken);
        made += r.made;
      }
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds < best) best = seconds;
    }
    std::printf("kernel %s: %.2f GB/s of text, %.2f GB/s decoded\n",
                std::string(kernel->name).c_str(), static_cast<double>(text.size()) / best / 1e9,
                static_cast<double>(made) / best / 1e9);
  }
  return 0;
}
