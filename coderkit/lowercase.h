#pragma once

#include <string>
#include <string_view>

namespace coderkit {

// "A" to "Z" become "a" to "z"; every other byte, above 127 too, stays.
std::string LowerCaseText(std::string_view text);

}  // namespace coderkit
