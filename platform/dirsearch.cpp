#include "platform/dirsearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/dos_errors.h"
#include "platform/fsnames.h"

namespace platform {
namespace {

// Both lower-cased already.
bool Matches(std::string_view mask, std::string_view name) {
  // Iterative wildcard match with one back-track point for the last "*".
  size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool MaskMatches(std::string_view mask, std::string_view name) {
  if (!name.empty() && name[0] == '.' && (mask.empty() || mask[0] != '.')) return false;
  if (mask == "*.*") return true;
  return Matches(LowerCaseText(mask), LowerCaseText(name));
}

bool DeliveredBefore(std::string_view a, std::string_view b) {
  const std::string x = LowerCaseText(a), y = LowerCaseText(b);
  if (x != y) return x < y;  // std::string compares bytes as unsigned
  return a < b;
}

int FindFirst(DirSearch& search, std::string_view path, uint8_t attributeMask, DirEntry& found) {
  search = DirSearch{};
  if (!NameFitsTheSystem(path)) return kIoPathNotFound;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
  std::string_view mask = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string realDir = dir.empty() ? std::string(".") : ResolveName(dir);
  DIR* d = opendir(realDir.c_str());
  if (d == nullptr) return kIoPathNotFound;
  const uint8_t selectable = kAttrHidden | kAttrSystem | kAttrDirectory;
  while (const struct dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (!MaskMatches(mask, name)) continue;
    std::string full = realDir + "/" + std::string(name);
    struct stat st {};
    if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
    uint8_t attr = AttributeFromStatus(st, name);
    if ((attr & selectable & ~attributeMask) != 0) continue;
    std::string onDisk = dir.empty() ? std::string(name)
                                     : realDir + (realDir.back() == '/' ? "" : "/") + std::string(name);
    search.matches.push_back({std::string(name), attr, std::move(onDisk)});
  }
  closedir(d);
  std::sort(search.matches.begin(), search.matches.end(),
            [](const DirEntry& a, const DirEntry& b) { return DeliveredBefore(a.name, b.name); });
  return FindNext(search, found);
}

int FindNext(DirSearch& search, DirEntry& found) {
  if (search.next >= search.matches.size()) return kIoNoMoreFiles;
  found = search.matches[search.next++];
  return kIoOk;
}

}  // namespace platform
