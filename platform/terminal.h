// The controlling terminal: the PC's screen and keyboard on this platform.
// Opened once at start-up; while the program runs it is in non-canonical,
// no-echo mode (keys typed ahead wait unseen, as in the PC's key buffer),
// and its settings are put back however the program ends.
#pragma once

namespace platform {

// Opens /dev/tty and enters key mode. Without a controlling terminal the
// program has no keyboard, and its console is standard error.
void TerminalStart();

// Puts the saved settings back. Safe to call from a signal handler and more
// than once.
void TerminalRestore();

bool HaveTerminal();
int TerminalFd();  // -1 without a terminal

// Columns and rows as the terminal reports them, 80 x 25 when it cannot say.
int TerminalColumns();
int TerminalRows();

}  // namespace platform
