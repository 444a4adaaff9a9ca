#include "coderkit/prompts.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"

namespace coderkit {

void PressAnyKey() {
  platform::ConsoleWriteLine();
  platform::ConsoleWriteLine("Press any key...");
  platform::ReadKey();
}

void WaitAtExit() {
  PressAnyKey();
  platform::SetExitProcedure(nullptr);
  platform::ProgramEnd(0);
}

unsigned char AskKeyFromSet(std::string_view allowed) {
  if (platform::KeyWaiting()) platform::ReadKey();
  for (;;) {
    if (!platform::HaveKeyboard()) return 0;
    unsigned char c = platform::ReadKey();
    if (allowed.find(static_cast<char>(c)) != std::string_view::npos && platform::HaveKeyboard()) {
      return c;
    }
  }
}

}  // namespace coderkit
