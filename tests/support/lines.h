// One line splitter for what the programs print and write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// The lines of text, each without its end (eol, LF unless told); a last
// piece with no end is a line too, an empty one is not.
inline std::vector<std::string> SplitLines(std::string_view text, std::string_view eol = "\n") {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(eol, start)) != std::string_view::npos; start = at + eol.size()) {
    lines.emplace_back(text.substr(start, at - start));
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// The console's lines after the programs' four-line banner.
inline std::vector<std::string> AfterBanner(std::string_view console) {
  std::vector<std::string> lines = SplitLines(console);
  if (lines.size() < 4) return lines;
  return std::vector<std::string>(lines.begin() + 4, lines.end());
}

}  // namespace testkit
