// The alphabet's values as tables, for the kernels and the exact path alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "coderkit/base64_alphabet.h"

namespace unarmtxt::kernels {

inline constexpr uint8_t kNotInAlphabet = 0xFF;

inline constexpr std::array<uint8_t, 256> kValues = [] {
  std::array<uint8_t, 256> values{};
  for (auto& v : values) v = kNotInAlphabet;
  const std::string_view characters = coderkit::kBase64Characters;
  for (size_t i = 0; i < characters.size(); ++i) {
    values[static_cast<unsigned char>(characters[i])] = static_cast<uint8_t>(i);
  }
  return values;
}();

}  // namespace unarmtxt::kernels
