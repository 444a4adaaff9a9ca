#include "coderkit/endings.h"

#include "coderkit/contact.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "coderkit/run_context.h"

namespace coderkit {

using platform::ConsoleWrite;
using platform::ConsoleWriteLine;

void CloseFilesAndHalt() {
  if (Run().input != nullptr) Run().input->Close();
  if (Run().output != nullptr) Run().output->Close();
  if (Run().coder == Coder::Decoder) {
    ConsoleWriteLine();
    ConsoleWriteLine("Program written by Verrill.");
  }
  platform::ProgramEnd(0);
}

void PrintClosingBlock() {
  const bool decoder = Run().coder == Coder::Decoder;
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
