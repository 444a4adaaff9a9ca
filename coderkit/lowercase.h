#pragma once

#include "platform/text_case.h"

namespace coderkit {

// The kit's one lower-caser (see platform/text_case.h).
using platform::LowerCaseText;

}  // namespace coderkit
