#include "coderkit/endings.h"

#include "coderkit/contact.h"
#include "platform/console.h"
#include "platform/program_end.h"

namespace coderkit {

using platform::ConsoleWrite;
using platform::ConsoleWriteLine;

void EndRun(int exitCode) { platform::ProgramEnd(exitCode); }

void CloseInputAndEnd(const RunContext& run, int exitCode) {
  if (run.input != nullptr) run.input->Close();
  EndRun(exitCode);
}

void CloseFilesAndHalt(const RunContext& run, int exitCode) {
  if (run.input != nullptr) run.input->Close();
  if (run.output != nullptr) run.output->Close();
  if (run.coder == Coder::Decoder) {
    ConsoleWriteLine();
    ConsoleWriteLine("Program written by Verrill.");
  }
  EndRun(exitCode);
}

void PrintClosingBlock(Coder coder) {
  const bool decoder = coder == Coder::Decoder;
  ConsoleWriteLine();
  ConsoleWriteLine("Processing complete.");
  ConsoleWriteLine();
  ConsoleWrite("Bugs? Write me: ");
  ConsoleWriteLine(kContactEmail);
  if (decoder) {
    ConsoleWriteLine("If you like this program, you can find others like it at my home page:");
    ConsoleWrite("        ");
  } else {
    ConsoleWriteLine("If you like this program, you'll find more at my home page:");
    ConsoleWrite("    ");
  }
  ConsoleWriteLine(kContactWeb);
}

}  // namespace coderkit
