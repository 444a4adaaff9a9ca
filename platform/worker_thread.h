// The kit's helper threads (reading ahead, writing out) take no signal: every
// signal goes to the main thread, which is the one that polls for stops and
// ends the run.
#pragma once

#include <functional>
#include <thread>

namespace platform {

std::thread StartWorkerThread(std::function<void()> body);

}  // namespace platform
