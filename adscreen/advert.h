// The advert's main program: the adapter test, the two paths and the colour
// path's ending.
#pragma once

#include <string>

#include "palette.h"
#include "pc_services.h"

namespace adscreen {

// The board's telephone number and the first contact line built from it.
inline constexpr const char* kBoardTelephone = "(207) 555-0142";
std::string ContactLine();

// One run of the advert: the PC it runs on and the palette module's tables.
struct Advert {
  PcServices& pc;
  Palette palette;
};

bool IsMonochrome(PcServices& pc);

// The colour path's ending: never returns.
[[noreturn]] void CloseAdvert(Advert& advert);

[[noreturn]] void ColourPath(Advert& advert);
[[noreturn]] void MonochromePath(Advert& advert);

// Everything after the console's set-up, in the order of the start-up.
[[noreturn]] void RunAdvert(PcServices& pc);

}  // namespace adscreen
