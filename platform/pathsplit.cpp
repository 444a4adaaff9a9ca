#include "platform/pathsplit.h"

namespace platform {

PathPieces SplitPath(std::string_view path) {
  PathPieces pieces;
  size_t slash = path.rfind('/');
  size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  pieces.directory = std::string(path.substr(0, nameStart));
  std::string_view rest = path.substr(nameStart);
  // A leading dot is part of the name (".env" is a name without extension).
  size_t dot = rest.find('.', rest.find_first_not_of('.'));
  pieces.name = std::string(rest.substr(0, dot));
  if (dot != std::string_view::npos) pieces.extension = std::string(rest.substr(dot));
  return pieces;
}

}  // namespace platform
