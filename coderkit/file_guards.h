// The checks on input and output files that both coders make, each in its
// own program's wording. They print their messages and return what
// happened; ending the run is the caller's.
#pragma once

#include <cstdint>
#include <string_view>

#include "coderkit/run_context.h"

namespace coderkit {

enum class Verdict { Accepted, Refused };

// Refuses an input whose attribute byte marks it hidden, a system file or a
// directory (the last match names it); a read-only input is read. The decoder names the file
// first when a name is given, and in /L mode lets directories pass.
[[nodiscard]] Verdict RefuseSpecialFile(const RunContext& run, uint8_t attribute,
                                        std::string_view name = {});

enum class GuardOutcome {
  Clear,         // nothing of that name, or it was deleted: create the file
  Declined,      // the user answered "n" (or no keyboard could answer)
  DeleteFailed,  // the error line has been printed
  Stopped,       // Ctrl-C or a signal came: nothing was deleted
};

// Runs before an output file is created, and again whenever the exclusive
// create finds the name taken: when an entry of exactly that name exists,
// asks before it is replaced (or, with /O, says it is deleted) and deletes
// it. Without a keyboard the question counts as answered "n".
[[nodiscard]] GuardOutcome GuardOutputFile(const RunContext& run, std::string_view name);

}  // namespace coderkit
