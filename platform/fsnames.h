// Names on this file system. A name keeps its case: what is created,
// replaced or deleted is the exact name. A name typed to be read is found
// as typed first and, when nothing has that spelling, without regard to
// case, component by component; the entry found on disk is then used.
// Directory entries carry the DOS attribute byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_case.h"

struct stat;

namespace platform {

enum Attribute : uint8_t {
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrVolumeLabel = 8,
  kAttrDirectory = 16,
  kAttrArchive = 32,
};

// Pure: the attribute byte of an entry, from its (followed) status. A
// dotfile is an ordinary file here: nothing is ever hidden.
uint8_t AttributeFromStatus(const struct stat& status, std::string_view name);

// Pure: false for a name with a NUL byte, which no entry can have: the
// system would take only the part before it, another file.
bool NameFitsTheSystem(std::string_view path);

// The path as it stands on disk, or the path unchanged when nothing matches.
std::string ResolveName(std::string_view path);

// The path for a new entry: its directories resolved, its last component kept.
std::string ResolveForCreate(std::string_view path);

// An entry as it was found: the path that names it on disk and its
// attribute byte. Whatever is done to it afterwards (opened, deleted) is
// done to this path, never to a name looked up again.
struct FoundEntry {
  std::string path;
  uint8_t attribute = 0;
};

// The entry a name names: its exact spelling first, then without regard to
// case, component by component. False when there is none.
bool FindEntry(std::string_view name, FoundEntry& found);

// The entry of exactly that last component, its folders found as any name's
// are: what a new file of the name would replace. An entry that differs
// only in case is another file. False when there is none.
bool FindExactEntry(std::string_view name, FoundEntry& found);

// Which file an entry is, whatever name it is reached by.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// The file the entry a name finds is (as FindEntry finds it); false when none.
bool FileIdOfName(std::string_view name, FileId& id);

// The file of the exact entry (as FindExactEntry finds it); false when none.
bool FileIdOfExactName(std::string_view name, FileId& id);

// The file open as fd; false when it is not open.
bool FileIdOfOpen(int fd, FileId& id);

// Attribute byte of the entry the path names; false when there is none.
bool AttributeOf(std::string_view path, uint8_t& attribute);

// Whether "/" + component is an existing directory, spelt exactly as on
// disk: "/Opt" stays the switch /O though /opt exists.
bool IsRootDirectory(std::string_view component);

// Whether the name finds a directory (or a regular file), found as any name is.
bool IsDirectoryName(std::string_view name);
bool IsRegularFileName(std::string_view name);

// How many times this process has read a whole directory to find a name
// without regard to case: what a look-up costs, for the tests.
uint64_t DirectoryListingsRead();

// Deletes the entry found. Returns 0 or the I/O code: 5 for a read-only
// entry, a directory or anything that is not a regular file or a link, as
// DOS refuses.
int DeleteEntry(const FoundEntry& entry);

// FindExactEntry, then DeleteEntry; 2 when nothing of that name exists.
int DeleteByName(std::string_view path);

}  // namespace platform
