// The decoder's command line: "UNARMTXT <input file/file mask> [output file]
// [/M] [/O] [/K] [/L]", up to 5 arguments, the first always the input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace unarmtxt {

inline constexpr size_t kMostArguments = 5;

struct DecoderOptions {
  std::string inputName;          // lower case: the first argument, a name or a mask
  std::string outputName;         // lower case; empty: the name the header gives
  bool multiPart = false;         // /M: join the parts a mask names
  bool lotsOfFiles = false;       // /L: decode every text a mask names
  bool keepReading = true;        // off with /K: only the first embedded file
  bool askBeforeOverwrite = true; // off with /O
};

struct ParsedCommandLine {
  DecoderOptions options;
  bool waitAtExit = false;  // a /W was read (before any help-screen cause)
  bool showHelp = false;
};

// The switches are taken in order, so a /W before a bad switch still counts
// when the help screen ends the run.
ParsedCommandLine ParseDecoderOptions(const std::vector<std::string>& arguments);

}  // namespace unarmtxt
