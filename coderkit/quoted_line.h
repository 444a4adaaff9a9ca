#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/services.h"

namespace coderkit {

// A name as the console shows it: the bell and the backspace that the
// console lets act would let a name from a mail show another in its place
// ("x.sh" and four backspaces before "safe"), so they show as their glyphs,
// as every other control byte does.
inline std::string NameAsShown(std::string_view name) {
  std::string shown;
  for (char c : name) {
    if (c == 7 || c == 8) {
      shown += platform::kCp437Utf8[static_cast<unsigned char>(c)];
    } else {
      shown += c;
    }
  }
  return shown;
}

// One console line with a name between two texts, as every message that
// names a file is printed.
inline void PrintQuotedLine(std::string_view before, std::string_view name,
                            std::string_view after) {
  platform::Say(before);
  platform::Say(NameAsShown(name));
  platform::SayLine(after);
}

}  // namespace coderkit
