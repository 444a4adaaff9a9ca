// Which kernel the engine runs: chosen once, at first use.
#include <array>
#include <utility>

#include "kernels/kernel.h"

namespace unarmtxt::kernels {

std::span<const Kernel* const> Available() {
  static const auto kernels = [] {
    std::array<const Kernel*, 3> all{};
    size_t n = 0;
#if KIT_X86_KERNELS
    for (const Kernel* k : {&Scalar(), &Ssse3(), &Avx2()}) {
#else
    for (const Kernel* k : {&Scalar()}) {
#endif
      if (platform::ProcessorHas(k->isa)) all[n++] = k;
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
  static const Kernel& chosen =
      *platform::ForInstructionSet(Available(), platform::RunInstructionSet());
  return chosen;
}

}  // namespace unarmtxt::kernels
