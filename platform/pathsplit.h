// The DOS path split: directory (up to and including the last "/"), name (up
// to the first full stop after it and after its leading dots) and extension
// (the rest, with its full stop). Nothing is cut to 8.3: long names are this platform's norm.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct PathPieces {
  std::string directory;
  std::string name;
  std::string extension;
};

PathPieces SplitPath(std::string_view path);

}  // namespace platform
