// A watch that tells of the names coming into folders: each entry created or
// renamed into a watched folder, by any process, is told by the next Drain
// after the call that made it returned. Where the system has no such watch
// nothing is ever watched, and whoever relies on one reads the folder again.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

struct FolderEvent {
  enum Kind {
    kNewName,    // name came into the folder of watch
    kWatchGone,  // the folder of watch is gone, or its watch was removed
    kEventsLost  // more came than could be kept: any watch may have missed names
  };
  Kind kind = kNewName;
  int watch = -1;
  std::string_view name;
};

class FolderWatch {
 public:
  // Watches the folder open as dirFd (that very inode, whatever its path
  // names meanwhile). The same folder watched again gets the same number.
  // -1 when it cannot be watched.
  int Add(int dirFd);

  // Whether any folder may be watched: before the first Add, none is.
  bool Started() const { return fd_ >= 0; }

  void Remove(int watch);

  // Hands each event that came to each, in order, until none is left.
  void Drain(const std::function<void(const FolderEvent&)>& each);

 private:
  // Not opened yet; -1 once it could not be. It is never closed: closing
  // waits for the system to end its watches, which it otherwise does in the
  // background.
  int fd_ = -2;
};

// Whether every change to the file system of the folder open as dirFd passes
// through this system, so that a watch misses none (a local file system, not
// a network or FUSE one).
bool WatchSeesEveryChange(int dirFd);

}  // namespace platform
