#include "platform/folder_watch.h"

namespace platform {

// No watch that POSIX offers tells of new names: a folder's mtime moves in
// steps too coarse to trust between two look-ups. Nothing is watched.
int FolderWatch::Add(int) { return -1; }

void FolderWatch::Remove(int) {}

void FolderWatch::Drain(const std::function<void(const FolderEvent&)>&) {}

bool WatchSeesEveryChange(int) { return false; }

}  // namespace platform
