// What kind of adapter the terminal is: whether it shows colours, and how.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_screen.h"

namespace adscreen {

// The colour count (max_colors) of a compiled terminfo entry, in either the
// 16-bit or the 32-bit number format. -1 when the entry has none; nothing
// when the bytes are no terminfo entry.
std::optional<int> TerminfoColours(std::string_view entry);

// The files that may hold TERM's terminfo entry, in the order curses looks.
// terminfo, home and dirs are $TERMINFO, $HOME and $TERMINFO_DIRS (empty when
// unset).
std::vector<std::string> TerminfoCandidates(std::string_view term, std::string_view terminfo,
                                            std::string_view home, std::string_view dirs);

struct TerminalFacts {
  bool haveTerminal = false;
  std::optional<std::string> term;       // TERM
  std::optional<std::string> noColor;    // NO_COLOR
  std::optional<std::string> colorTerm;  // COLORTERM
  std::optional<int> terminfoColours;    // nothing: no entry found
};

// Video mode 7 for a console that cannot show colours, else 3.
int VideoModeFor(const TerminalFacts& facts);
// The Linux console's palette on TERM=linux, 24-bit where COLORTERM says so,
// else as many colours as terminfo gives (8, 16, or 256 when it does not say).
ColourDepth DepthFor(const TerminalFacts& facts);

}  // namespace adscreen
