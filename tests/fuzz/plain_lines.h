// An encoded text in memory, read by lines by the text-file rules: a line
// ends at CR LF, a lone LF or a lone CR; Ctrl-Z or the end ends the text.
#pragma once

#include <cstddef>
#include <algorithm>
#include <string_view>

struct PlainLines {
  std::string_view text;
  size_t at = 0;
  bool ended = false;  // Ctrl-Z

  // A view into the text, valid as long as it is.
  std::string_view ReadLine(size_t maxLen) {
    if (ended || at >= text.size()) return {};
    size_t stop = text.find_first_of(std::string_view("\r\n\x1a", 3), at);
    if (stop == std::string_view::npos) stop = text.size();
    std::string_view line = text.substr(at, std::min(stop - at, maxLen));
    at = stop;
    if (at < text.size()) {
      if (text[at] == 26) {
        ended = true;
      } else if (text[at++] == '\r' && at < text.size() && text[at] == '\n') {
        ++at;
      }
    }
    return line;
  }
  bool AtEnd() const { return ended || at >= text.size() || text[at] == 26; }
  int TakeIoResult() { return 0; }
};
