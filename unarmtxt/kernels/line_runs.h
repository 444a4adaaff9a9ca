// The loops every kernel shares, over the kernel's own block step. Included
// by each kernel's file after it has defined KIT_KERNEL_TARGET (the
// instruction set its functions are built for) and, in its anonymous
// namespace, a struct Block with
//   static constexpr size_t kChars;   // characters per step, a multiple of 4
//   static bool Decode(const unsigned char* in, char* out);
// which decodes kChars characters into kChars / 4 * 3 bytes (storing at most
// kStoreSlack more) and is false when one of them is not a data character.
// Everything here has internal linkage: each kernel's copy keeps its own
// instruction set.

#include <cstring>

#include "kernels/kernel.h"

namespace {

// A line's groups: whole steps, the last step moved back to end with the
// line (its overlap decodes to the same bytes at the same places). A line
// shorter than one step goes through a step's worth of copy.
KIT_KERNEL_TARGET inline bool LineGroups(const unsigned char* in, size_t groups, char* out) {
  const size_t chars = groups * 4;
  if (chars < Block::kChars) {
    unsigned char padded[Block::kChars];
    std::memset(padded, 'A', sizeof padded);
    std::memcpy(padded, in, chars);
    char bytes[Block::kChars / 4 * 3 + unarmtxt::kernels::kStoreSlack];
    if (!Block::Decode(padded, bytes)) return false;
    std::memcpy(out, bytes, groups * 3);
    return true;
  }
  size_t at = 0;
  for (; at + Block::kChars <= chars; at += Block::kChars) {
    if (!Block::Decode(in + at, out + at / 4 * 3)) return false;
  }
  if (at == chars) return true;
  at = chars - Block::kChars;
  return Block::Decode(in + at, out + at / 4 * 3);
}

KIT_KERNEL_TARGET bool CleanGroups(const unsigned char* in, size_t groups, char* out) {
  return LineGroups(in, groups, out);
}

KIT_KERNEL_TARGET unarmtxt::kernels::RunResult CleanRun(const char* text, size_t size,
                                                        size_t length, char* out, size_t room) {
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  const auto* const begin = at;
  const auto* const end = at + size;
  char* o = out;
  const size_t groups = length / 4;
  const size_t made = groups * 3;
  const size_t need = made + unarmtxt::kernels::kStoreSlack;
  while (static_cast<size_t>(end - at) > length && room - static_cast<size_t>(o - out) >= need) {
    size_t step;
    if (at[length] == '\n') {
      step = length + 1;
    } else if (at[length] == '\r' && static_cast<size_t>(end - at) > length + 1 &&
               at[length + 1] == '\n') {
      step = length + 2;
    } else {
      break;
    }
    if (!LineGroups(at, groups, o)) break;
    at += step;
    o += made;
  }
  return {static_cast<size_t>(at - begin), static_cast<size_t>(o - out)};
}

}  // namespace
