// DOS's Find First / Find Next over this file system. The last component of
// the path is the mask: "*" matches any run of characters, "?" exactly one,
// letters without regard to case; "*.*" matches every name; a name that
// begins with "." is matched only by a mask that begins with ".". The
// matches are taken whole at FindFirst and delivered sorted by their
// lower-case names, so a set of parts is joined in name order and files the
// run creates later are never delivered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fsnames.h"

namespace platform {

// Pure: does the name fit the mask?
bool MaskMatches(std::string_view mask, std::string_view name);

// Pure: the order in which matches are delivered.
bool DeliveredBefore(std::string_view a, std::string_view b);

struct DirEntry {
  std::string name;  // without directory, as on disk
  uint8_t attribute = 0;
  std::string path;  // the directory as found on disk and the name: what opens this entry
};

struct DirSearch {
  std::vector<DirEntry> matches;
  size_t next = 0;
};

// Returns 0 and the first match, 3 when the directory cannot be read, or 18
// when nothing matches. attributeMask selects hidden, system and directory
// entries as DOS does (63 takes every entry).
int FindFirst(DirSearch& search, std::string_view path, uint8_t attributeMask, DirEntry& found);

// Returns 0 and the next match, or 18 when there are no more.
int FindNext(DirSearch& search, DirEntry& found);

// A match as an entry found, to open as it stands on disk.
inline FoundEntry EntryOf(const DirEntry& match) { return {match.path, match.attribute}; }

}  // namespace platform
