// The ways a coder's run ends, in each program's wording. Only a program's
// main calls these: the libraries below it return what happened.
#pragma once

#include "coderkit/run_context.h"

namespace coderkit {

// Ends the run through the program end. A stop that was requested decides
// the exit code (see platform/program_end.h).
[[noreturn]] void EndRun(int exitCode);

// Closes the input file and ends the run.
[[noreturn]] void CloseInputAndEnd(const RunContext& run, int exitCode);

// Closes the input file, then the output file, and ends the run; the
// decoder first prints an empty line and the author line.
[[noreturn]] void CloseFilesAndHalt(const RunContext& run, int exitCode);

// "Processing complete." and the contact lines; returns.
void PrintClosingBlock(Coder coder);

}  // namespace coderkit
