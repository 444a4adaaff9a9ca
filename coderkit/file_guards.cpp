#include "coderkit/file_guards.h"

#include <string>

#include "coderkit/lowercase.h"
#include "coderkit/prompts.h"
#include "coderkit/quoted_line.h"
#include "platform/free_later.h"
#include "platform/fsnames.h"
#include "platform/program_end.h"
#include "platform/services.h"

namespace coderkit {

using platform::SayLine;

Verdict RefuseSpecialFile(const RunContext& run, uint8_t attribute, std::string_view name) {
  const bool decoder = run.coder == Coder::Decoder;
  const char* message = nullptr;
  // A read-only input is read: both coders open their inputs for reading
  // only, so the reason DOS had to refuse one does not arise here.
  if (attribute & platform::kAttrHidden) message = "File is hidden.";
  if (attribute & platform::kAttrSystem) message = "File is a system file.";
  if (attribute & platform::kAttrDirectory) {
    if (!decoder) {
      message = "Input file is a directory!";
    } else if (!run.lotsOfFiles) {
      message = "File is a directory!";
    }
  }
  if (message == nullptr) return Verdict::Accepted;
  if (decoder && !name.empty()) PrintQuotedLine("Error with \"", name.substr(0, 79), "\":");
  SayLine(message);
  return Verdict::Refused;
}

namespace {

// The overwrite question and its answer.
GuardOutcome AskToOverwrite(std::string_view name) {
  PrintQuotedLine("File already exists: \"", name, "\".");
  KeyAnswer answer = AskOnLine("Overwrite? (Y/N)", "yyYYnnNN", 'n');
  if (answer.kind == KeyAnswer::Stopped) return GuardOutcome::Stopped;
  if (answer.kind == KeyAnswer::NoKeyboard) return GuardOutcome::Declined;
  if (LowerCaseText(std::string(1, static_cast<char>(answer.key))) == "n")
    return GuardOutcome::Declined;
  return GuardOutcome::Clear;
}

}  // namespace

GuardOutcome GuardOutputFile(const RunContext& run, std::string_view name) {
  // Found once: the entry asked about is the entry deleted. Only the exact
  // name is replaced: one that differs in case is another file here.
  platform::FoundEntry existing;
  if (!platform::FindExactEntry(name, existing)) return GuardOutcome::Clear;
  const bool decoder = run.coder == Coder::Decoder;
  const std::string_view shown = name;
  if (!decoder) SayLine();
  if (run.askBeforeOverwrite) {
    GuardOutcome answer = AskToOverwrite(shown);
    if (answer != GuardOutcome::Clear) return answer;
  } else {
    PrintQuotedLine("Deleting: \"", shown, "\"...");
  }
  if (decoder) SayLine();
  // Nothing is deleted once the user has asked the program to stop.
  if (platform::Current().pollStop()) return GuardOutcome::Stopped;
  if (platform::DeleteEntryFreeingLater(existing) != 0) {
    SayLine(decoder ? "Error deleting file! (May be hidden, read-only, etc.)"
                    : "Error deleting file! (May be read-only)");
    return GuardOutcome::DeleteFailed;
  }
  return GuardOutcome::Clear;
}

}  // namespace coderkit
