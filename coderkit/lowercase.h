#pragma once

#include <string>
#include <string_view>

#include "platform/text_case.h"

namespace coderkit {

// The kit's one lower-caser (see platform/text_case.h): for switches, header
// words and comparisons. Names keep their case.
using platform::LowerCaseText;

}  // namespace coderkit
