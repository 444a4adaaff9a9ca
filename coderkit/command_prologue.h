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

// A coder's help screen: shown, it gives the status the run ends with.
using HelpScreen = int (*)(int exitCode);

// --version: one line, before the banner, so a script can read it.
[[nodiscard]] Step TakeVersionRequest(CommandRequest request, std::string_view program);

// --help, or more names than the coder takes; then /W, which counts from
// here on: an ending caused by an earlier argument comes without it.
[[nodiscard]] Step TakeCommandRequest(CommandRequest request,
                                      const std::vector<std::string>& extraNames, bool waitAtExit,
                                      HelpScreen showHelp);

// Under /O an output that looks like the second match of a mask is refused.
[[nodiscard]] Step RefuseExpandedMask(bool askBeforeOverwrite, const std::string& input,
                                      const std::string& output);

}  // namespace coderkit
