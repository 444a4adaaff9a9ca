// The kit's helper threads (reading ahead, writing out) take no signal but
// the faults they make themselves: every other signal goes to the main
// thread, which is the one that polls for stops and ends the run.
#pragma once

#include <functional>
#include <thread>

namespace platform {

// Starts body on a thread of its own in `thread`, which must hold none.
// False, and nothing started, when the system gives no thread (a limit on
// processes, no memory for a stack): the caller then does the work itself.
[[nodiscard]] bool StartWorkerThread(std::thread& thread, std::function<void()> body);

}  // namespace platform
