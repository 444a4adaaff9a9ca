// The exit statuses of the coders' endings, so scripts see how a run went.
#pragma once

namespace coderkit {

enum ExitStatus : int {
  kExitDone = 0,      // all that was asked was done
  kExitFailed = 1,    // a failure, a refusal or work left undone
  kExitUnusable = 2,  // the command line could not be used
};

}  // namespace coderkit
