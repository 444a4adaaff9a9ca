#include "created_names.h"

namespace unarmtxt {

std::string NumberedName(std::string_view name, unsigned number) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  std::string out(name.substr(0, dot));
  out += " (" + std::to_string(number) + ")";
  out += name.substr(dot);
  return out;
}

std::string CreatedNames::Claim(std::string_view wanted) {
  if (wanted.empty()) return {};
  std::string name(wanted);
  for (unsigned n = 2; names.count(name) != 0; ++n) name = NumberedName(wanted, n);
  names.insert(name);
  return name;
}

}  // namespace unarmtxt
