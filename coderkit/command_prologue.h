// What both coders do first with their command line, before their own
// work: the requests that come before the switches, /W, and a mask the shell
// expanded. Each returns the run's end where the command line decides it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "coderkit/command_words.h"
#include "coderkit/endings.h"

namespace coderkit {

// A coder's help screen: the lines before its pause and those after it.
struct HelpScreenText {
  std::vector<std::string> beforePause;
  std::vector<std::string> afterPause;
};

// The whole help text as standard output gets it: every line, no pause.
std::string HelpTextForOutput(const HelpScreenText& help);

// Writes all of text to standard output (descriptor 1, never the console);
// false when it could not (a closed pipe, a full disk).
[[nodiscard]] bool WriteStandardOutput(std::string_view text);

// --version and --help (-h, -?): answered on standard output with no banner
// and no pause, before anything else, so a script or a pager reads them.
[[nodiscard]] Step TakeAnswerRequest(CommandRequest request, std::string_view program,
                                     const HelpScreenText& help);

// The help screen shown on the console for a command line that cannot be
// used: its banner stands before it, its pause in the middle; status 2.
[[nodiscard]] int ShowHelpScreen(const HelpScreenText& help);

// A word of the Unix kind, or more names than the coder takes; then /W,
// which counts from here on: an ending caused by an earlier argument comes
// without it.
[[nodiscard]] Step TakeCommandRequest(const CommandWords& words, bool waitAtExit);

// A second name that looks like the second match of a mask is refused.
// askBeforeOverwrite only chooses the words.
[[nodiscard]] Step RefuseExpandedMask(bool askBeforeOverwrite, const std::string& input,
                                      const std::string& outputAsTyped, bool outputAfterEnd);

}  // namespace coderkit
