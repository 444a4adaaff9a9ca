// The advert's screen: 25 rows of 80 cells, character then attribute, as
// page 0 of colour text memory holds them.
#pragma once

#include <array>
#include <cstdint>

namespace adscreen {

inline constexpr int kImageRows = 25;
inline constexpr int kImageColumns = 80;
using ScreenImage = std::array<uint8_t, kImageRows * kImageColumns * 2>;

extern const ScreenImage AdvertImage;

}  // namespace adscreen
