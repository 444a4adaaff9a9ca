#pragma once

#include <string_view>

#include "platform/services.h"

namespace coderkit {

// One console line with a name between two texts, as every message that
// names a file is printed.
inline void PrintQuotedLine(std::string_view before, std::string_view name, std::string_view after) {
  platform::Say(before);
  platform::Say(name);
  platform::SayLine(after);
}

}  // namespace coderkit
