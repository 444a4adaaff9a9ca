/*
 * Settles what a command line can decide before the coder's own work. Requested answers go to
 * descriptor 1 through WriteStandardOutput, while refusals go to the console through SayLine and
 * end with kExitUnusable. An empty Step lets the caller go on to its next check.
 * TakeCommandRequest refuses two of the requests that TakeAnswerRequest passes over.
 */
#include "coderkit/command_prologue.h"

#include <unistd.h>

#include <cerrno>

#include "coderkit/exit_status.h"
#include "coderkit/prompts.h"
#include "platform/fsnames.h"
#include "platform/kit_version.h"
#include "platform/program_end.h"
#include "platform/services.h"

namespace coderkit {

std::string HelpTextForOutput(const HelpScreenText& help) {
  std::string text;
  for (const auto* half : {&help.beforePause, &help.afterPause}) {
    for (const std::string& line : *half) text += line + "\n";
  }
  return text;
}

bool WriteStandardOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    // An interrupted write is tried again. A short write drops only what was taken: with 60 of 100
    // bytes written, the next turn sends the other 40.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

Step TakeAnswerRequest(CommandRequest request, std::string_view program,
                       const HelpScreenText& help) {
  std::string text;
  if (request == CommandRequest::Version) text = platform::VersionText(program);
  if (request == CommandRequest::Help) text = HelpTextForOutput(help);
  // Empty text stands for a request not answered here, such as Run or UnknownOption, and the
  // caller goes on.
  if (text.empty()) return std::nullopt;
  // An answer that did not arrive is a failure a script must see.
  return RunEnd{WriteStandardOutput(text) ? kExitDone : kExitFailed};
}

int ShowHelpScreen(const HelpScreenText& help) {
  for (const std::string& line : help.beforePause) platform::SayLine(line);
  // A stop during the pause skips the second half; the status is the same either way.
  if (PressAnyKey() == PromptOutcome::Stopped) return kExitUnusable;
  for (const std::string& line : help.afterPause) platform::SayLine(line);
  return kExitUnusable;
}

Step TakeCommandRequest(const CommandWords& words, bool waitAtExit) {
  if (words.request == CommandRequest::UnknownOption) {
    platform::SayLine(UnknownOptionLine(words.unknownOption));
    return RunEnd{kExitUnusable};
  }
  if (words.request == CommandRequest::TooManyNames) {
    for (const std::string& line : TooManyNamesLines(ExtraNames(words))) platform::SayLine(line);
    return RunEnd{kExitUnusable};
  }
  if (waitAtExit) platform::SetExitProcedure(WaitAtExit);
  return std::nullopt;
}

Step RefuseExpandedMask(bool askBeforeOverwrite, const std::string& input,
                        const std::string& outputAsTyped, bool outputAfterEnd) {
  // The empty test comes first, so no file is looked up when no output name was typed.
  if (outputAsTyped.empty() ||
      !LooksLikeExpandedMask(input, outputAsTyped, platform::IsRegularFileName(outputAsTyped),
                             outputAfterEnd)) {
    return std::nullopt;
  }
  for (const std::string& line : ExpandedMaskLines(input, outputAsTyped, askBeforeOverwrite)) {
    platform::SayLine(line);
  }
  return RunEnd{kExitUnusable};
}

}  // namespace coderkit
