// Job control: the program as one job among others on a shell's terminal.
//
// Ctrl-Z (SIGTSTP) puts the terminal's own settings back before the program
// stops; SIGCONT sets the program's mode again, when the job is in the
// terminal's foreground, and lets the program draw its screen again. A job
// in the background (started with "&", or moved there with bg) never
// changes the terminal's modes and reads no key, so the terminal never
// stops it: for keys it is a program without a terminal. While it is in the
// background SIGTTOU is ignored, so its console text reaches the terminal
// even under "stty tostop". SIGTSTP or SIGTTOU ignored at start stays
// ignored: the program is then never stopped for the terminal.
#pragma once

#include <termios.h>

#include <string_view>

namespace platform {

// Whether this process's group is fd's foreground process group.
bool InForeground(int fd);

// Takes charge of the terminal's modes for the run: original is what the
// terminal had at start, program the mode the program runs in. Sets program
// at once when the job is in the foreground, and installs the SIGTSTP and
// SIGCONT handlers.
void StartJobControl(int fd, const struct termios& original, const struct termios& program);

// Puts the terminal's own settings back if the program's mode is on it, and
// only from the foreground. Async-signal-safe; harmless more than once and
// before StartJobControl.
void PutTerminalBack();

// Standard input read on the terminal: the terminal's own settings from the
// first read of its text until its end or the next key read, so nothing
// typed into the text meets the program's mode between two reads (a SIGCONT
// meanwhile sets them again, not the program's). Leaving sets the program's
// mode again; both are harmless when there is nothing to do.
void EnterLineMode();
void LeaveLineMode();
// Whether the terminal shows a Ctrl-C typed now as "^C" itself: its own
// mode is on, with echo of control characters.
bool LineModeEchoesCtrlC();

// Whether keys may be read now: true when the job is in the foreground (its
// mode is set again if the job came there without a SIGCONT), false in the
// background. Runs the resume hook first, once after each SIGCONT. True when
// job control was never started.
bool JobHasTerminal();

// What a program does once after each SIGCONT, outside the signal handler:
// the advert draws its screen again. One hook; nullptr removes it.
using ResumeHook = void (*)(void* context);
void SetResumeHook(ResumeHook hook, void* context);

// What the terminal is sent, beside its settings put back, when the program
// stops (Ctrl-Z) or dies of a fault: the advert's "put the console's palette
// back". The text must outlive its use (a literal); empty removes it.
void SetStopText(std::string_view text);
// Writes it to the console's terminal from the foreground. Async-signal-safe.
void WriteStopText();

}  // namespace platform
