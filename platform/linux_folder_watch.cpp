#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/folder_watch.h"

namespace platform {

int FolderWatch::Add(int dirFd) {
  if (fd_ == -2) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return -1;
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", dirFd);
  // Through the open descriptor: the very inode that is read.
  const int wd = inotify_add_watch(fd_, proc, IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
  return wd < 0 ? -1 : wd;
}

void FolderWatch::Remove(int watch) {
  if (fd_ >= 0 && watch >= 0) inotify_rm_watch(fd_, watch);
}

void FolderWatch::Drain(const std::function<void(const FolderEvent&)>& each) {
  if (fd_ < 0) return;
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    const bool drained =
        static_cast<size_t>(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buffer;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        each({FolderEvent::kEventsLost, -1, {}});
      } else if (e->mask & IN_IGNORED) {
        each({FolderEvent::kWatchGone, e->wd, {}});
      } else if (e->len > 0) {
        each({FolderEvent::kNewName, e->wd, std::string_view(e->name)});
      }
    }
    if (drained) return;  // room was left: the queue had no more
  }
}

// Local file systems, whose every change passes through this kernel.
bool WatchSeesEveryChange(int dirFd) {
  struct statfs fs {};
  if (fstatfs(dirFd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
    case 0x794C7630:  // overlayfs
      return true;
    default: return false;
  }
}

}  // namespace platform
