/*
 * Picks file names not yet used in this run, by numbering the repeated ones.
 */
#include "created_names.h"

namespace unarmtxt {

std::string NumberedName(std::string_view name, unsigned number) {
  size_t dot = name.rfind('.');
  // A leading dot starts no extension: ".profile" becomes ".profile (2)".
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  std::string out(name.substr(0, dot));
  out += " (" + std::to_string(number) + ")";
  out += name.substr(dot);
  return out;
}

std::string CreatedNames::Claim(std::string_view wanted) {
  if (wanted.empty()) return {};
  std::string name(wanted);
  if (names.insert(name).second) return name;
  unsigned& n = nextNumber.try_emplace(name, 2).first->second;
  // A numbered name may itself have been claimed earlier, so counting goes on until one is new.
  do {
    name = NumberedName(wanted, n++);
  } while (!names.insert(name).second);
  return name;
}

}  // namespace unarmtxt
