// Key prompts shared by both coders.
#pragma once

#include <string_view>

namespace coderkit {

// An empty line, "Press any key..." and a wait for one key (none without a
// keyboard). A key typed earlier ends the pause at once.
void PressAnyKey();

// The /W pause: runs at whatever ends the program, then ends it with 0.
[[noreturn]] void WaitAtExit();

// Throws away one key typed ahead, then waits for a character of allowed
// (compared exactly). Returns 0 when there is no keyboard to answer.
unsigned char AskKeyFromSet(std::string_view allowed);

}  // namespace coderkit
