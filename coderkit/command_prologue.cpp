#include "coderkit/command_prologue.h"

#include "coderkit/exit_status.h"
#include "coderkit/prompts.h"
#include "platform/fsnames.h"
#include "platform/program_end.h"
#include "platform/services.h"

namespace coderkit {

Step TakeVersionRequest(CommandRequest request, std::string_view program) {
  if (request != CommandRequest::Version) return std::nullopt;
  PrintVersionLine(program);
  return RunEnd{kExitDone};
}

Step TakeCommandRequest(CommandRequest request, const std::vector<std::string>& extraNames,
                        bool waitAtExit, HelpScreen showHelp) {
  if (request == CommandRequest::Help) return RunEnd{showHelp(kExitDone)};
  if (request == CommandRequest::TooManyNames) {
    for (const std::string& line : TooManyNamesLines(extraNames)) platform::SayLine(line);
    return RunEnd{kExitUnusable};
  }
  if (waitAtExit) platform::SetExitProcedure(WaitAtExit);
  return std::nullopt;
}

Step RefuseExpandedMask(bool askBeforeOverwrite, const std::string& input,
                        const std::string& output) {
  if (askBeforeOverwrite ||
      !LooksLikeExpandedMask(input, output, platform::IsRegularFileName(output))) {
    return std::nullopt;
  }
  for (const std::string& line : ExpandedMaskLines(input, output)) platform::SayLine(line);
  return RunEnd{kExitUnusable};
}

}  // namespace coderkit
