#include "coderkit/prompts.h"

#include "platform/services.h"

namespace coderkit {

PromptOutcome PressAnyKey() {
  const platform::Services& with = platform::Current();
  platform::SayLine();
  platform::SayLine("Press any key...");
  with.readKey();
  return with.pollStop() ? PromptOutcome::Stopped : PromptOutcome::Done;
}

void WaitAtExit() {
  // The wait is the program's last act: a stop during it ends the run all the same.
  if (PressAnyKey() == PromptOutcome::Stopped) return;
}

KeyAnswer AskKeyFromSet(std::string_view allowed) {
  const platform::Services& with = platform::Current();
  // Every key typed before the question shows is thrown away, so keys typed
  // earlier (or an extended key's two codes) never answer it.
  with.discardTypedAhead();
  for (;;) {
    if (with.pollStop()) return {KeyAnswer::Stopped, 0};
    if (!with.haveKeyboard()) return {KeyAnswer::NoKeyboard, 0};
    unsigned char c = with.readKey();
    if (with.pollStop()) return {KeyAnswer::Stopped, 0};
    // A key read as the keyboard went away answers nothing.
    if (allowed.find(static_cast<char>(c)) != std::string_view::npos && with.haveKeyboard()) {
      return {KeyAnswer::Key, c};
    }
  }
}

KeyAnswer AskOnLine(std::string_view question, std::string_view allowed, char keyless) {
  const platform::Services& with = platform::Current();
  platform::Say(question);
  if (with.pollStop()) return {KeyAnswer::Stopped, 0};
  if (!with.haveKeyboard()) {
    platform::SayLine(std::string_view(&keyless, 1));
    return {KeyAnswer::NoKeyboard, 0};
  }
  platform::SayLine();
  return AskKeyFromSet(allowed);
}

}  // namespace coderkit
