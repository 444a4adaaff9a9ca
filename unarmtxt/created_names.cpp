#include "created_names.h"

namespace unarmtxt {

namespace {

constexpr size_t kLongestComponent = 255;

// The stem cut to at most room bytes, never inside a UTF-8 sequence.
std::string_view CutOnWholeCharacter(std::string_view stem, size_t room) {
  if (stem.size() <= room) return stem;
  while (room > 0 && (static_cast<unsigned char>(stem[room]) & 0xC0) == 0x80) --room;
  return stem.substr(0, room);
}

}  // namespace

std::string NumberedName(std::string_view name, unsigned number) {
  // The folder a name goes into stays whole: only its last component is numbered.
  const size_t slash = name.rfind('/');
  const size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view component = name.substr(base);
  size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = component.size();
  const std::string numberText = " (" + std::to_string(number) + ")";
  std::string_view extension = component.substr(dot);
  // An extension too long to leave a stem is part of the stem.
  if (extension.size() + numberText.size() >= kLongestComponent) {
    dot = component.size();
    extension = {};
  }
  const size_t room = kLongestComponent - numberText.size() - extension.size();
  std::string out(name.substr(0, base));
  out += CutOnWholeCharacter(component.substr(0, dot), room);
  out += numberText;
  out += extension;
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
