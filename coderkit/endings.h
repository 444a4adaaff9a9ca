// How a coder's run ends: the status its main hands to the one program end,
// what is closed on the way, and the closing lines in each program's wording.
#pragma once

#include <new>
#include <optional>

#include "coderkit/exit_status.h"
#include "coderkit/run_context.h"

namespace coderkit {

// What the way out closes before the program end closes the rest.
enum class Closing {
  Nothing,
  Input,  // the run's input
  Files,  // the input, then the output; the decoder then prints its author line
};

struct RunEnd {
  int status = 0;
  Closing closing = Closing::Nothing;
};

// A step of a run: nothing when the run goes on, else how it ends.
using Step = std::optional<RunEnd>;

// The one way out of a coder's run: closes what the ending names, then the
// program end, which a requested stop gives its own status.
[[noreturn]] void EndRun(const RunContext& run, RunEnd end);

// "Not enough memory."
void TellNoMemory();

// Memory that runs out midway (the large buffers are taken, and checked,
// before any file is touched) ends the run as told, not as a crash.
template <class Run>
RunEnd WithinMemory(Run run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    TellNoMemory();
    return RunEnd{kExitFailed, Closing::Input};
  }
}

// "Processing complete." and the contact lines; returns.
void PrintClosingBlock(Coder coder);

}  // namespace coderkit
