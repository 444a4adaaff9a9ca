#pragma once

#include <string>
#include <string_view>

#include "platform/text_case.h"

namespace coderkit {

// The kit's one lower-caser (see platform/text_case.h).
using platform::LowerCaseText;

// An output name typed on the command line: its folders as typed, since
// they are found (the exact spelling first), and its last component in
// lower case, since that is what is created.
inline std::string OutputNameAsTyped(std::string_view typed) {
  const size_t slash = typed.rfind('/');
  const size_t last = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(typed.substr(0, last)) + LowerCaseText(typed.substr(last));
}

}  // namespace coderkit
