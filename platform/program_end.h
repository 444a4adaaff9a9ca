// Program start and end, the exit procedure slot, and Ctrl-Break.
//
// Ctrl-C is the PC's Ctrl-Break; every other signal whose default action
// ends a program (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the real-time
// ones...) asks the program to end too, the faults and SIGPIPE and SIGXFSZ
// apart. Either is a stop: it is seen at the next console write or key
// read, and wherever a long loop polls for it (the file buffers do, between
// buffers). Once seen, the console shows nothing more and the files take no
// more data, so the libraries simply return and the loops above them stop;
// the program's main then ends the run with ProgramEnd, which prints "^C"
// for Ctrl-C, runs the exit procedure and ends with 130 (128 + SIGINT), or
// with 128 + the signal's number after a termination signal.
//
// A program that does not look for stops (the advert) asks for them to end
// the program at once, where they are seen.
//
// A signal ignored when the program starts (nohup, a script's background
// job) stays ignored, and so asks for nothing.
#pragma once

namespace platform {

using ExitProcedure = void (*)();

enum class StopKind { None, Break, Terminate };

struct Stop {
  StopKind kind = StopKind::None;
  int signal = 0;  // with Terminate
};

// Terminal, console and signal set-up; the first thing main does.
void PlatformStart();

// Whether standard descriptor fd (0 to 2) was closed when the program
// started; it stands on /dev/null since, and data sent there would be lost.
bool StandardFileClosedAtStart(int fd);

// The slot holds at most one routine; it runs once when the program ends.
void SetExitProcedure(ExitProcedure procedure);

// Off by default: a stop ends the program where it is seen. On, stops are
// results that the program's main acts on.
void SetStopsReturned(bool on);

// Takes in a Ctrl-C or signal that came since the last poll. True while a
// stop is requested and the program has not begun to end. Cheap enough to
// call between buffers.
bool PollStop();

// The stop requested so far, without polling.
Stop RequestedStop();
inline bool StopRequested() { return RequestedStop().kind != StopKind::None; }

// The one program end. A requested stop decides the exit code: "^C" and 130
// for Ctrl-C, 128 + the signal's number (without the exit procedure) after a
// termination signal. Then the exit procedure runs (a stop during it ends it
// and takes over the code); from there on the end is not interrupted: every
// file still open is closed, the console flushed, the terminal put back.
[[noreturn]] void ProgramEnd(int exitCode);

// True once ProgramEnd has begun.
bool ProgramEnding();

// Ctrl-Break handling on (the start) or off (the advert ignores Ctrl-C).
void SetBreakHandling(bool on);

// Files that the program end must close (and flush) if they are still open.
void RegisterOpenFile(void* self, void (*close)(void* self));
void UnregisterOpenFile(void* self);

}  // namespace platform
