// The kit's helper threads (reading ahead, writing out) take no signal: every
// signal goes to the main thread, which is the one that polls for stops and
// ends the run.
#pragma once

#include <functional>
#include <thread>

namespace platform {

// False, with thread left empty, when no thread could be started (a limit
// on processes or memory): the caller then does the work itself.
[[nodiscard]] bool StartWorkerThread(std::thread& thread, std::function<void()> body);

}  // namespace platform
