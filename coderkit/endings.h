// What a coder's run does on its way out, in each program's wording. The
// program end itself is each main's own: these only close and print.
#pragma once

#include "coderkit/run_context.h"

namespace coderkit {

// Closes the input file of the run.
void CloseInput(const RunContext& run);

// Closes the input file, then the output file; the decoder then prints an
// empty line and the author line, as its failed runs end.
void CloseFilesForHalt(const RunContext& run);

// "Processing complete." and the contact lines; returns.
void PrintClosingBlock(Coder coder);

}  // namespace coderkit
