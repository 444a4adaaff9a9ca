// The encoder's command line and its run settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coderkit/command_words.h"

namespace armortxt {

inline constexpr const char* kDefaultBoundary = "=====================";

// The run settings, as the command line leaves them.
struct EncoderSettings {
  std::string inputName;           // the first argument, lower-cased
  std::string inputAsTyped;        // the first argument as typed: what is opened
  std::string outputName;          // the second name (its last component lower-cased), or empty
  std::string outputAsTyped;       // the second name as typed: what a folder is found by
  bool outputAfterEnd = false;     // the second name came after "--"
  bool toStandardOutput = false;   // the output name "-" in a single-file run
  bool multiPart = false;          // /M
  uint16_t kilobytesPerPart = 0;   // /M's number
  int32_t linesPerPart = 0;        // the kilobytes as whole 54-byte lines
  bool percentMeter = false;       // /P
  bool askBeforeOverwrite = true;  // /O turns it off
  std::string boundary;            // /B, or the default
  std::string headerTemplate;      // /H; empty selects the default template
  bool waitAtExit = false;         // hidden /W, seen before parsing stopped
};

// Why the command line does not lead to a run.
enum class ParseOutcome {
  Run,
  Help,          // the help screen
  BelowMinimum,  // /M under 5 kilobytes
  AboveMaximum,  // /M over 65535 kilobytes: no 16-bit size fits it
};

inline constexpr size_t kMostArguments = 6;

struct ParsedCommandLine {
  // --help, --version, Unix options and too many names come before the
  // switches are read.
  coderkit::CommandRequest request = coderkit::CommandRequest::Run;
  ParseOutcome outcome = ParseOutcome::Run;  // when request is Run
  EncoderSettings settings;
  std::vector<std::string> extraNames;  // with TooManyNames, as typed
  coderkit::CommandWords words;         // the words as sorted, for the refusals they decide
};

// Arguments without the program's own name, whole (a path is never cut).
// Without a root-directory test every later word with "/" is a switch.
ParsedCommandLine ParseEncoderOptions(const std::vector<std::string>& args,
                                      coderkit::RootDirectoryTest isRootDirectory = nullptr);

// The last n characters of text (all of it when n is its length or more).
std::string TailText(std::string_view text, size_t n);

// A whole number: optional sign, then decimal digits or "$" and hex digits,
// nothing after, within 32 bits with sign.
std::optional<int32_t> ReadWholeNumber(std::string_view text);

// Kilobytes as the nearest whole number of 54-byte lines.
int32_t LinesForKilobytes(uint16_t kilobytes);

}  // namespace armortxt
