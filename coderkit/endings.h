// The two ways a coder's run ends, in each program's wording.
#pragma once

namespace coderkit {

// Closes the input file, then the output file, and ends the program with 0;
// the decoder first prints an empty line and the author line.
[[noreturn]] void CloseFilesAndHalt();

// "Processing complete." and the contact lines; returns.
void PrintClosingBlock();

}  // namespace coderkit
