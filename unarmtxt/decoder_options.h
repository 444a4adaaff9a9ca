// The decoder's command line: "UNARMTXT <input file/file mask> [output file]
// [/M] [/O] [/K] [/L]", up to 5 arguments, the first always the input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "coderkit/command_words.h"

namespace unarmtxt {

inline constexpr size_t kMostArguments = 5;

struct DecoderOptions {
  std::string inputName;           // lower case: the first argument, a name or a mask
  std::string inputAsTyped;        // the first argument as typed: what is opened
  std::string outputName;          // its last component lower-cased; empty: the header's name
  std::string outputAsTyped;       // the second name as typed: what a folder is found by
  bool outputAfterEnd = false;     // the second name came after "--"
  bool multiPart = false;          // /M: join the parts a mask names
  bool lotsOfFiles = false;        // /L: decode every text a mask names
  bool keepReading = true;         // off with /K: only the first embedded file
  bool askBeforeOverwrite = true;  // off with /O
};

struct ParsedCommandLine {
  // --help, --version, Unix options and too many names come before the
  // switches are read.
  coderkit::CommandRequest request = coderkit::CommandRequest::Run;
  DecoderOptions options;
  bool waitAtExit = false;              // a /W was read (before any help-screen cause)
  bool showHelp = false;                // the command line cannot be used
  std::vector<std::string> extraNames;  // with TooManyNames, as typed
  coderkit::CommandWords words;         // the words as sorted, for the refusals they decide
};

// The switches are taken in order, so a /W before a bad switch still counts
// when the help screen ends the run. Names are taken whole (a path is never
// cut); without a root-directory test every later word with "/" is a switch.
ParsedCommandLine ParseDecoderOptions(const std::vector<std::string>& arguments,
                                      coderkit::RootDirectoryTest isRootDirectory = nullptr);

// Whether the mode creates its one file under the command line's output
// name: single-file mode (/K) and a set (/M with /K). Reading on and /L make
// many files, each under its header's name.
inline bool TakesOutputName(const DecoderOptions& options) {
  return !options.lotsOfFiles && !options.keepReading;
}

// The line for an output name that such a mode does not use.
std::string UnusedOutputNameLine(std::string_view typed);

// "-": standard input as the text of a single-text mode, standard output as
// the name of the one file a mode creates.
inline bool NamesStandardStream(std::string_view name) { return name == "-"; }

// A header's name placed in the directory that the output name named.
std::string NameInDirectory(std::string_view directory, std::string_view name);

}  // namespace unarmtxt
