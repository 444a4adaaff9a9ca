#include "platform/fsnames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/folder_watch.h"

namespace platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::atomic<uint64_t> listingsRead{0};

// The entry of the open directory whose name equals name without regard to
// case; the first in byte order when several do. Empty when none. Takes d.
std::string BestMatch(DIR* d, std::string_view name) {
  listingsRead.fetch_add(1, std::memory_order_relaxed);
  std::string best;
  while (const struct dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (SameNameIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  closedir(d);
  return best;
}

// Which lower-cased names a directory may hold, so that a name it cannot
// hold in any case is known absent without reading the whole directory
// (creating thousands of files in one directory read it once per file).
// A Bloom filter, never a false "absent"; a "maybe" reads the directory as
// before. Its size follows the directory's: a filter made for fewer names
// answers "maybe" more and more often, and each such answer reads the whole
// folder, so a crowded filter is made again, twice the size, at the next
// look-up (one more reading). A few bytes a name, up to a bound.
// It stays true because the folder watch tells of every entry created or
// renamed into the directory, by any process, once that call returned: the
// watch is set before the directory is read, and the events are drained
// after the directory's path is stat'ed and before each answer. Lost
// events or a removed watch drop the filter; a file system whose changes
// may not pass through this kernel (network, FUSE), or a system without
// the watch, never has one. Removed entries leave their bits:
// a stale "maybe" costs a read, never a wrong answer.
class AbsentNames {
 public:
  // True when no entry of dir (a path, "" for the current directory) can
  // equal name without regard to case.
  bool KnownAbsent(const std::string& dir, std::string_view name) {
    if (!watch_.Started()) return false;  // no folder learnt yet
    struct stat st {};
    if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    Drain();
    Slot* slot = Find(st);
    if (slot == nullptr || slot->Crowded()) return false;
    slot->lastUse = ++clock_;
    return !slot->MayHold(LowerCaseText(name));
  }

  // Sets up the filter of the directory open as dirFd (whose status is st)
  // before it is read; the caller then reads it with Add. Null when the
  // directory cannot be watched or its file system is not trusted.
  struct Slot;
  Slot* Start(int dirFd, const struct stat& st) {
    if (watchesEnded_ || !ReadOften(st) || !WatchSeesEveryChange(dirFd)) return nullptr;
    const int wd = watch_.Add(dirFd);
    if (wd < 0) return nullptr;
    uint64_t known = 0;  // the names the filter of this inode had
    for (Slot& s : slots_) {
      if (s.wd != wd) continue;
      known = s.entries;
      s.Drop();  // the same inode, read again
    }
    // A free slot, or the one used longest ago.
    Slot* slot = &slots_[0];
    for (Slot& s : slots_) {
      if (slot->wd < 0) break;
      if (s.wd < 0 || s.lastUse < slot->lastUse) slot = &s;
    }
    if (slot->wd >= 0) Forget(*slot);
    slot->wd = wd;
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    slot->lastUse = ++clock_;
    slot->bits.assign(WordsFor(known), 0);
    return slot;
  }

  // The watches end now, and no new one is set, where reading the folders
  // watched lookUps times is cheap. The instance stays open: ending it would
  // wait for the ends of its watches, which the kernel finishes in the background.
  void EndWatchesIfFewLookUps(uint64_t lookUps) {
    if (watchesEnded_) return;
    uint64_t entries = 0;
    for (const Slot& s : slots_) {
      if (s.wd >= 0) entries += s.entries;
    }
    if (lookUps * entries > kCheapEntryReadings) return;
    for (Slot& s : slots_) Forget(s);
    watchesEnded_ = true;
  }

  // A filter that may have missed a name is not kept.
  void Forget(Slot& slot) {
    watch_.Remove(slot.wd);
    slot.Drop();
  }

  struct Slot {
    int wd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t lastUse = 0;
    uint64_t entries = 0;  // names added: what a reading of the folder costs
    std::vector<uint64_t> bits;

    void Drop() {
      wd = -1;
      entries = 0;
      bits.clear();
      bits.shrink_to_fit();
    }
    void Add(std::string_view lowered) {
      ++entries;
      for (uint64_t bit : Bits(lowered, bits.size())) bits[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    bool MayHold(std::string_view lowered) const {
      for (uint64_t bit : Bits(lowered, bits.size())) {
        if ((bits[bit / 64] & (uint64_t{1} << (bit % 64))) == 0) return false;
      }
      return true;
    }
    bool Crowded() const {
      return entries * kBitsPerName > bits.size() * 64 && bits.size() < kMaxWords;
    }
  };

 private:
  static constexpr size_t kMinWords = (size_t{1} << 20) / 64;  // 128 KiB a directory
  static constexpr size_t kMaxWords = (size_t{1} << 27) / 64;  // 16 MiB: four million names
  // Six bits set for each name in 32 of room: at most one "maybe" in 40,000
  // for a name the folder has not.
  static constexpr uint64_t kBitsPerName = 32;
  static constexpr size_t kSlots = 4;
  // Entries read (each a few tenths of a microsecond) that cost less than a
  // watch ending at the program's end while the disk writes back: milliseconds.
  static constexpr uint64_t kCheapEntryReadings = 16384;

  // Room for twice the names a folder had, so that it is made again only
  // as often as the folder doubles.
  static size_t WordsFor(uint64_t names) {
    size_t words = kMinWords;
    while (words < kMaxWords && words * 64 < 2 * names * kBitsPerName) words *= 2;
    return words;
  }

  static std::array<uint64_t, 6> Bits(std::string_view lowered, size_t words) {
    uint64_t h = std::hash<std::string_view>{}(lowered);
    uint64_t g = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull | 1;
    std::array<uint64_t, 6> out{};
    for (uint64_t i = 0; i < out.size(); ++i) out[i] = (h + i * g) % (words * 64);
    return out;
  }

  // Whether the folder has been read kReadingsBeforeNameFilter times with
  // this one. A run that looks up a name or two never sets a watch: the
  // kernel ends a watch's instance that had one only after a grace period,
  // about a millisecond at every program's end.
  bool ReadOften(const struct stat& st) {
    Reading* entry = &readings_[0];
    for (Reading& r : readings_) {
      if (r.count > 0 && r.dev == st.st_dev && r.ino == st.st_ino) {
        entry = &r;
        break;
      }
      if (r.count < entry->count) entry = &r;  // else the one read least
    }
    if (entry->count == 0 || entry->dev != st.st_dev || entry->ino != st.st_ino)
      *entry = {st.st_dev, st.st_ino, 0};
    return ++entry->count >= kReadingsBeforeNameFilter;
  }

  Slot* Find(const struct stat& st) {
    for (Slot& s : slots_) {
      if (s.wd >= 0 && s.dev == st.st_dev && s.ino == st.st_ino) return &s;
    }
    return nullptr;
  }

  void Drain() {
    watch_.Drain([this](const FolderEvent& e) {
      if (e.kind == FolderEvent::kEventsLost) {
        for (Slot& s : slots_) Forget(s);
        return;
      }
      for (Slot& s : slots_) {
        if (s.wd != e.watch) continue;
        if (e.kind == FolderEvent::kWatchGone) {
          s.Drop();  // the directory is gone or the watch was removed
        } else {
          s.Add(LowerCaseText(e.name));
        }
      }
    });
  }

  FolderWatch watch_;
  bool watchesEnded_ = false;
  uint64_t clock_ = 0;
  std::array<Slot, kSlots> slots_{};
  struct Reading {
    dev_t dev = 0;
    ino_t ino = 0;
    unsigned count = 0;
  };
  std::array<Reading, 2 * kSlots> readings_{};
};

AbsentNames& Absent() {
  static AbsentNames names;
  return names;
}

// One filter for the process, whichever thread looks a name up.
std::mutex& AbsentGuard() {
  static std::mutex guard;
  return guard;
}

// The entry of dir whose name equals name without regard to case; the first
// in byte order when several do. Empty when none.
std::string FindIgnoringCase(const std::string& dir, std::string_view name) {
  std::lock_guard<std::mutex> lock(AbsentGuard());
  AbsentNames& absent = Absent();
  if (absent.KnownAbsent(dir, name)) return {};
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  AbsentNames::Slot* slot = fstat(fd, &st) == 0 ? absent.Start(fd, st) : nullptr;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return {};
  }
  if (slot == nullptr) return BestMatch(d, name);
  // One reading fills the filter and finds the match.
  listingsRead.fetch_add(1, std::memory_order_relaxed);
  const std::string wanted = LowerCaseText(name);
  std::string best;
  for (;;) {
    errno = 0;
    const struct dirent* e = readdir(d);
    if (e == nullptr) break;
    std::string_view entry(e->d_name);
    std::string lowered = LowerCaseText(entry);
    slot->Add(lowered);
    if (lowered == wanted && (best.empty() || entry < best)) best = entry;
  }
  if (errno != 0) absent.Forget(*slot);  // a listing cut short
  closedir(d);
  return best;
}

// Resolves every component of path; the last one only when resolveLast.
// Sets missing when the last component was found in no case, so that the
// caller need not ask again.
std::string Resolve(std::string_view path, bool resolveLast, bool* missing = nullptr) {
  std::string whole(path);
  if (whole.empty() || Exists(whole)) return whole;
  std::string out;
  size_t i = 0;
  if (path[0] == '/') {
    out = "/";
    i = 1;
  }
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    bool last = slash == std::string_view::npos;
    std::string_view part = path.substr(i, last ? std::string_view::npos : slash - i);
    std::string candidate = out + std::string(part);
    // The whole path was just found missing: no second lstat for it.
    if (!part.empty() && (resolveLast || !last) &&
        ((last && candidate == whole) || !Exists(candidate))) {
      std::string found = FindIgnoringCase(out, part);
      if (!found.empty()) candidate = out + found;
      if (found.empty() && last && missing != nullptr) *missing = true;
    }
    out = candidate;
    if (last) break;
    out += '/';
    i = slash + 1;
  }
  return out;
}

}  // namespace

uint64_t DirectoryListingsRead() { return listingsRead.load(std::memory_order_relaxed); }

void EndNameWatchesIfFewLookUps(uint64_t lookUps) {
  std::lock_guard<std::mutex> lock(AbsentGuard());
  Absent().EndWatchesIfFewLookUps(lookUps);
}

bool NameFitsTheSystem(std::string_view path) { return path.find('\0') == std::string_view::npos; }

uint8_t AttributeFromStatus(const struct stat& status, std::string_view name) {
  uint8_t attr = 0;
  if ((status.st_mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') attr |= kAttrHidden;
  if (S_ISDIR(status.st_mode)) {
    attr |= kAttrDirectory;
  } else if (S_ISREG(status.st_mode)) {
    attr |= kAttrArchive;
  } else {
    attr |= kAttrSystem;
  }
  return attr;
}

std::string ResolveName(std::string_view path) { return Resolve(path, true); }

std::string ResolveForCreate(std::string_view path) { return Resolve(path, false); }

bool FindEntry(std::string_view name, FoundEntry& found) {
  if (!NameFitsTheSystem(name) || name.empty()) return false;
  bool missing = false;
  std::string real = Resolve(name, true, &missing);
  if (missing) return false;
  struct stat st {};
  if (stat(real.c_str(), &st) != 0 && lstat(real.c_str(), &st) != 0) return false;
  size_t slash = real.rfind('/');
  std::string_view base = slash == std::string::npos ? std::string_view(real)
                                                     : std::string_view(real).substr(slash + 1);
  found.attribute = AttributeFromStatus(st, base);
  found.path = std::move(real);
  return true;
}

bool FileIdOfName(std::string_view name, FileId& id) {
  FoundEntry found;
  struct stat st {};
  if (!FindEntry(name, found) || stat(found.path.c_str(), &st) != 0) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool FileIdOfOpen(int fd, FileId& id) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool AttributeOf(std::string_view path, uint8_t& attribute) {
  FoundEntry found;
  if (!FindEntry(path, found)) return false;
  attribute = found.attribute;
  return true;
}

int DeleteEntry(const FoundEntry& entry) {
  if (!NameFitsTheSystem(entry.path)) return kIoFileNotFound;
  const char* real = entry.path.c_str();
  struct stat st {};
  // A link is judged by what it names (a dangling one is a system entry);
  // only the link itself is removed.
  if (stat(real, &st) != 0) {
    if (lstat(real, &st) != 0) return IoCodeFromErrno(errno, IoDirection::Other);
    return kIoAccessDenied;
  }
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return kIoAccessDenied;
  if (unlink(real) != 0) return IoCodeFromErrno(errno, IoDirection::Other);
  return kIoOk;
}

int DeleteByName(std::string_view path) {
  FoundEntry found;
  if (!FindEntry(path, found)) return kIoFileNotFound;
  return DeleteEntry(found);
}

bool IsRootDirectory(std::string_view component) {
  struct stat status {};
  std::string path = "/";
  path += component;
  return NameFitsTheSystem(path) && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsDirectoryName(std::string_view name) {
  uint8_t attribute = 0;
  return !name.empty() && AttributeOf(name, attribute) && (attribute & kAttrDirectory) != 0;
}

bool IsRegularFileName(std::string_view name) {
  uint8_t attribute = 0;
  return !name.empty() && AttributeOf(name, attribute) && (attribute & kAttrArchive) != 0;
}

}  // namespace platform
