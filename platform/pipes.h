// Pipes of the platform's own, which no program started from here inherits.
#pragma once

namespace platform {

// A pipe neither end of which blocks, both closed at exec. False (and both
// ends -1) when none can be made.
bool OpenNonBlockingPipe(int ends[2]);

}  // namespace platform
