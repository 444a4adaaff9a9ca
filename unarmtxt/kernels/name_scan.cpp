#include "kernels/name_scan.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace unarmtxt::kernels {

const NameScanKernel* NameScanAvx2();  // name_scan_avx2.cpp; null where it cannot run

namespace {

bool IsLetter(char c, char lower) { return (static_cast<unsigned char>(c) | 0x20) == lower; }

bool SaysName(std::string_view text, size_t at) {
  return IsLetter(text[at], 'n') && IsLetter(text[at + 1], 'a') && IsLetter(text[at + 2], 'm') &&
         IsLetter(text[at + 3], 'e');
}

// The plain twin: a byte at a time.
size_t FirstNameOrEndScalar(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 26) return i;
    if (c != '=') continue;
    if (i >= 4 && SaysName(text, i - 4)) return i;
    if (i >= 5 && text[i - 1] == ' ' && SaysName(text, i - 5)) return i;
  }
  return text.size();
}

constexpr NameScanKernel kScalar{"scalar", FirstNameOrEndScalar};

}  // namespace

std::span<const NameScanKernel* const> NameScanKernels() {
  static const auto kernels = [] {
    std::array<const NameScanKernel*, 2> all{};
    size_t n = 0;
    for (const NameScanKernel* k : {&kScalar, NameScanAvx2()}) {
      if (k != nullptr) all[n++] = k;
    }
    return std::pair{all, n};
  }();
  return std::span<const NameScanKernel* const>(kernels.first.data(), kernels.second);
}

const NameScanKernel& ChosenNameScan() {
  static const NameScanKernel& chosen = []() -> const NameScanKernel& {
    if (const char* forced = std::getenv("KIT_KERNEL")) {
      for (const NameScanKernel* k : NameScanKernels()) {
        if (k->name == forced) return *k;
      }
    }
    return *NameScanKernels().back();
  }();
  return chosen;
}

size_t LinesWithoutName(std::string_view text, const NameScanKernel& kernel) {
  const size_t stop = kernel.firstNameOrEnd(text);
  // The line that holds the stop, or the last line, begins after the last
  // line end before it.
  size_t end = stop == 0 ? std::string_view::npos : text.find_last_of("\r\n", stop - 1);
  if (end == std::string_view::npos) return 0;
  if (text[end] == '\r' && end + 1 == text.size()) {
    // Its LF, if it has one, is still to come: that line is not whole yet.
    end = end == 0 ? std::string_view::npos : text.find_last_of("\r\n", end - 1);
    if (end == std::string_view::npos) return 0;
  }
  return end + 1;
}

}  // namespace unarmtxt::kernels
