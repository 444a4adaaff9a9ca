#include "coderkit/prompts.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"

namespace coderkit {

PromptOutcome PressAnyKey() {
  platform::ConsoleWriteLine();
  platform::ConsoleWriteLine("Press any key...");
  platform::ReadKey();
  return platform::PollStop() ? PromptOutcome::Stopped : PromptOutcome::Done;
}

void WaitAtExit() { PressAnyKey(); }

KeyAnswer AskKeyFromSet(std::string_view allowed) {
  if (platform::KeyWaiting()) platform::ReadKey();
  for (;;) {
    if (platform::PollStop()) return {KeyAnswer::Stopped, 0};
    if (!platform::HaveKeyboard()) return {KeyAnswer::NoKeyboard, 0};
    unsigned char c = platform::ReadKey();
    if (platform::PollStop()) return {KeyAnswer::Stopped, 0};
    // A key read as the keyboard went away answers nothing.
    if (allowed.find(static_cast<char>(c)) != std::string_view::npos && platform::HaveKeyboard()) {
      return {KeyAnswer::Key, c};
    }
  }
}

}  // namespace coderkit
