// Key prompts shared by both coders. They return what happened; a stop
// (Ctrl-C, a termination signal) is one of the answers, and the caller ends
// the run.
#pragma once

#include <string_view>

namespace coderkit {

enum class PromptOutcome { Done, Stopped };

// An empty line, "Press any key..." and a wait for one key (none without a
// keyboard). A key typed earlier ends the pause at once.
[[nodiscard]] PromptOutcome PressAnyKey();

// The /W pause, for the exit procedure slot: the program end runs it at
// whatever ends the program and then takes its own exit code.
void WaitAtExit();

struct KeyAnswer {
  enum Kind { Key, NoKeyboard, Stopped };
  Kind kind = NoKeyboard;
  unsigned char key = 0;  // with Key
};

// Throws away every key typed ahead, then waits for a character of allowed
// (compared exactly).
[[nodiscard]] KeyAnswer AskKeyFromSet(std::string_view allowed);

// A question's line, then its key as AskKeyFromSet takes it. With no
// keyboard nothing is waited for: the line ends with keyless, the key the
// question counts as then, so a log shows what was answered.
[[nodiscard]] KeyAnswer AskOnLine(std::string_view question, std::string_view allowed,
                                  char keyless);

}  // namespace coderkit
