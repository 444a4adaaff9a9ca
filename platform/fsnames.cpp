#include "platform/fsnames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/dos_errors.h"

namespace platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::atomic<uint64_t> listingsRead{0};

// The entry of dir (a path, "" for the current directory) whose name equals
// name without regard to case; the first in byte order when several do.
// Empty when none. Read afresh each time: what another program made or
// removed since is seen, and a run that creates files never comes here.
std::string FindIgnoringCase(const std::string& dir, std::string_view name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  listingsRead.fetch_add(1, std::memory_order_relaxed);
  const std::string wanted = LowerCaseText(name);
  std::string best;
  while (const struct dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry.size() == wanted.size() && LowerCaseText(entry) == wanted &&
        (best.empty() || entry < best)) {
      best = entry;
    }
  }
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

bool NameFitsTheSystem(std::string_view path) { return path.find('\0') == std::string_view::npos; }

uint8_t AttributeFromStatus(const struct stat& status, std::string_view /*name*/) {
  uint8_t attr = 0;
  if ((status.st_mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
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

std::string ResolveForCreate(std::string_view path) {
  // A name in the current directory has nothing to resolve: the exclusive
  // create is its only look-up.
  if (path.find('/') == std::string_view::npos) return std::string(path);
  return Resolve(path, false);
}

namespace {

// The entry at real, as it stands: false when there is none.
bool EntryAt(std::string real, FoundEntry& found) {
  struct stat st {};
  if (stat(real.c_str(), &st) != 0 && lstat(real.c_str(), &st) != 0) return false;
  found.attribute = AttributeFromStatus(st, {});
  found.path = std::move(real);
  return true;
}

bool IdOf(const FoundEntry& found, FileId& id) {
  struct stat st {};
  if (stat(found.path.c_str(), &st) != 0) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

}  // namespace

bool FindEntry(std::string_view name, FoundEntry& found) {
  if (!NameFitsTheSystem(name) || name.empty()) return false;
  bool missing = false;
  std::string real = Resolve(name, true, &missing);
  return !missing && EntryAt(std::move(real), found);
}

bool FindExactEntry(std::string_view name, FoundEntry& found) {
  if (!NameFitsTheSystem(name) || name.empty()) return false;
  return EntryAt(Resolve(name, false), found);
}

bool FileIdOfName(std::string_view name, FileId& id) {
  FoundEntry found;
  return FindEntry(name, found) && IdOf(found, id);
}

bool FileIdOfExactName(std::string_view name, FileId& id) {
  FoundEntry found;
  return FindExactEntry(name, found) && IdOf(found, id);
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
  if (!FindExactEntry(path, found)) return kIoFileNotFound;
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
