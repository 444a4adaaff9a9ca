// Texts keep at most 255 characters, as DOS strings did; longer ones are cut.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr size_t kShortTextCapacity = 255;

inline std::string ShortText(std::string_view text, size_t capacity = kShortTextCapacity) {
  return std::string(text.substr(0, capacity));
}

}  // namespace platform
