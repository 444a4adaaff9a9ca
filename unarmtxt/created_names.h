// The names of the files this run has created: a later file of the same name
// never replaces one of them, it gets a number ("image001 (2).png").
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace unarmtxt {

// "name (n).ext": the number goes before the last extension; the stem is cut
// so that the name stays within the 255 bytes a name may have.
std::string NumberedName(std::string_view name, unsigned number);

struct CreatedNames {
  std::unordered_set<std::string> names;
  std::unordered_map<std::string, unsigned>
      nextNumber;  // so a thousandth copy costs no more than the second

  // The name to create: the one asked for, or the first numbered one that
  // this run has not created. The empty name (standard output) stays.
  std::string Claim(std::string_view wanted);
};

}  // namespace unarmtxt
