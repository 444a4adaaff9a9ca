// Which kernel the engine runs: chosen once, at first use.
#include <array>
#include <cstdlib>
#include <utility>

#include "kernels/kernel.h"

namespace unarmtxt::kernels {

std::span<const Kernel* const> Available() {
  static const auto kernels = [] {
    std::array<const Kernel*, 3> all{};
    size_t n = 0;
    for (const Kernel* k : {&Scalar(), Ssse3(), Avx2()}) {
      if (k != nullptr) all[n++] = k;
    }
    return std::pair{all, n};
  }();
  return std::span<const Kernel* const>(kernels.first.data(), kernels.second);
}

const Kernel* Find(std::string_view name) {
  for (const Kernel* k : Available()) {
    if (k->name == name) return k;
  }
  return nullptr;
}

const Kernel& Chosen() {
  static const Kernel& chosen = [] () -> const Kernel& {
    // A kernel this processor cannot run, or an unknown name, gives the best.
    if (const char* forced = std::getenv("KIT_KERNEL")) {
      if (const Kernel* k = Find(forced)) return *k;
    }
    return *Available().back();
  }();
  return chosen;
}

}  // namespace unarmtxt::kernels
