// Deleting a large file frees its blocks, which on ext4 takes a while for a
// file of hundreds of megabytes; the system frees them when the last
// descriptor closes. Holding one open across the unlink and closing it on a
// thread of its own moves that work off the path of the new output, while the
// deletion itself is done, checked and reported at once.
#pragma once

#include "platform/fsnames.h"

namespace platform {

// DeleteEntry, with a large regular file's blocks freed on a thread of its
// own. The same result codes as DeleteEntry.
int DeleteEntryFreeingLater(const FoundEntry& entry);

}  // namespace platform
