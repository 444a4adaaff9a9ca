#include "coderkit/file_guards.h"

#include <string>

#include "coderkit/lowercase.h"
#include "platform/console.h"
#include "platform/fsnames.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "coderkit/prompts.h"
#include "coderkit/run_context.h"

namespace coderkit {
namespace {

using platform::ConsoleWrite;
using platform::ConsoleWriteLine;

void CloseInputAndEnd() {
  if (Run().input != nullptr) Run().input->Close();
  platform::ProgramEnd(0);
}

void PrintQuotedLine(std::string_view before, std::string_view name, std::string_view after) {
  ConsoleWrite(before);
  ConsoleWrite(name);
  ConsoleWriteLine(after);
}

}  // namespace

void RefuseSpecialFile(uint8_t attribute, std::string_view name) {
  const bool decoder = Run().coder == Coder::Decoder;
  const char* message = nullptr;
  if (attribute & platform::kAttrReadOnly) message = "File is read-only.";
  if (attribute & platform::kAttrHidden) message = "File is hidden.";
  if (attribute & platform::kAttrSystem) message = "File is a system file.";
  if (attribute & platform::kAttrDirectory) {
    if (!decoder) {
      message = "Input file is a directory!";
    } else if (!Run().lotsOfFiles) {
      message = "File is a directory!";
    }
  }
  if (message == nullptr) return;
  if (decoder && !name.empty()) PrintQuotedLine("Error with \"", name.substr(0, 79), "\":");
  ConsoleWriteLine(message);
  platform::ProgramEnd(0);
}

void GuardOutputFile(std::string_view name) {
  uint8_t attribute = 0;
  if (!platform::AttributeOf(name, attribute)) return;
  const bool decoder = Run().coder == Coder::Decoder;
  if (!decoder) ConsoleWriteLine();
  if (Run().askBeforeOverwrite) {
    PrintQuotedLine("File already exists: \"", name, "\".");
    ConsoleWriteLine("Overwrite? (Y/N)");
    unsigned char answer = platform::HaveKeyboard() ? AskKeyFromSet("yyYYnnNN") : 'n';
    if (answer == 0) answer = 'n';  // the keyboard went away while we asked
    if (LowerCaseText(std::string(1, static_cast<char>(answer))) == "n") CloseInputAndEnd();
  } else {
    PrintQuotedLine("Deleting: \"", name, "\"...");
  }
  if (decoder) ConsoleWriteLine();
  if (platform::DeleteByName(name) != 0) {
    ConsoleWriteLine(decoder ? "Error deleting file! (May be hidden, read-only, etc.)"
                             : "Error deleting file! (May be read-only)");
    CloseInputAndEnd();
  }
}

}  // namespace coderkit
