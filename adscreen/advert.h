// The advert's main program: the adapter test, the two paths and the colour
// path's ending.
#pragma once

#include <string>

namespace adscreen {

// The board's telephone number and the first contact line built from it.
inline constexpr const char* kBoardTelephone = "(207) 555-0142";
std::string ContactLine();

bool IsMonochrome();

// The colour path's ending: never returns.
[[noreturn]] void CloseAdvert();

[[noreturn]] void ColourPath();
[[noreturn]] void MonochromePath();

// Everything after the console's set-up, in the order of the start-up.
[[noreturn]] void RunAdvert();

}  // namespace adscreen
