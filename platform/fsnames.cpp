#include "platform/fsnames.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/dos_errors.h"

namespace platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case; the first
// in byte order when several do. Empty when none.
std::string FindIgnoringCase(const std::string& dir, std::string_view name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (const struct dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (SameNameIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  closedir(d);
  return best;
}

// Resolves every component of path; the last one only when resolveLast.
std::string Resolve(std::string_view path, bool resolveLast) {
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
    if (!part.empty() && (resolveLast || !last) && !Exists(candidate)) {
      std::string found = FindIgnoringCase(out, part);
      if (!found.empty()) candidate = out + found;
    }
    out = candidate;
    if (last) break;
    out += '/';
    i = slash + 1;
  }
  return out;
}

}  // namespace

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
  std::string real = ResolveName(name);
  struct stat st {};
  if (stat(real.c_str(), &st) != 0 && lstat(real.c_str(), &st) != 0) return false;
  size_t slash = real.rfind('/');
  std::string_view base = slash == std::string::npos ? std::string_view(real)
                                                     : std::string_view(real).substr(slash + 1);
  found.attribute = AttributeFromStatus(st, base);
  found.path = std::move(real);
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
