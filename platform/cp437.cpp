#include "platform/cp437.h"

namespace platform {

// The UTF-8 is made by the compiler; these are glyphs of one, two and three
// bytes as the terminal must get them.
static_assert(kCp437Utf8['A'] == "A");
static_assert(kCp437Utf8[0] == " ");
static_assert(kCp437Utf8[0x15] == "\xc2\xa7");      // section sign
static_assert(kCp437Utf8[0x1B] == "\xe2\x86\x90");  // ESC: the left arrow
static_assert(kCp437Utf8[0xDB] == "\xe2\x96\x88");  // full block
static_assert(kCp437Utf8[0xFF] == "\xc2\xa0");      // no-break space

}  // namespace platform
