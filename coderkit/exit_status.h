// The exit statuses of the coders' endings.
#pragma once

namespace coderkit {

// Every ending a coder handles itself leaves 0, as on DOS.
enum ExitStatus : int {
  kExitDone = 0,      // all that was asked was done
  kExitFailed = 0,    // a failure, a refusal or work left undone
  kExitUnusable = 0,  // the command line could not be used
};

}  // namespace coderkit
