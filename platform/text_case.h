// Lower case, the one way the kit makes it: "A" to "Z" become "a" to "z",
// and so do the capital letters of UTF-8 names in Latin-1 Supplement, Latin
// Extended-A, Greek and Cyrillic ("ÉTÉ" gives "été"). Every other byte,
// broken UTF-8 included, stays as it is, and the length in bytes never
// changes. Used for switches, names, header lines and every comparison of
// names without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string LowerCaseText(std::string_view text);

// Pure: equal once both are lower-cased.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
