// The Base64 alphabet (RFC 2045) that the encoder writes and the decoder
// reads, written out once: the 64 data characters in the order of their
// values, then the pad.
#pragma once

#include <string_view>

namespace coderkit {

inline constexpr char kBase64Text[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

inline constexpr std::string_view kBase64Alphabet{kBase64Text, 64};
inline constexpr char kBase64Pad = kBase64Text[64];
// Everything a Base64 body may hold: the data characters and the pad (the
// decoder gives the pad the value 64).
inline constexpr std::string_view kBase64Characters{kBase64Text, 65};

}  // namespace coderkit
