// The checks on input and output files that both coders make, each in its
// own program's wording (see RunContext::coder).
#pragma once

#include <cstdint>
#include <string_view>

namespace coderkit {

// Ends the program when the attribute byte marks the input read-only,
// hidden, a system file or a directory (the last match names it). The
// decoder names the file first when a name is given, and in /L mode lets
// directories pass.
void RefuseSpecialFile(uint8_t attribute, std::string_view name = {});

// Runs before an output file is created: when an entry of that name exists,
// asks before it is replaced (or, with /O, says it is deleted) and deletes
// it. Ends the program when the user declines or the deletion fails; without
// a keyboard the question counts as answered "n".
void GuardOutputFile(std::string_view name);

}  // namespace coderkit
