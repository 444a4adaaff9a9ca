// Names and number of the encoder's output files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pathsplit.h"

namespace armortxt {

// The directory, name and extension kept for the whole run: the output
// name's own, or the input's name with ".64" in the current directory, or
// in the directory the output name names. A multi-part run keeps 6
// characters of the name for the two-digit number.
platform::PathPieces OutputNamePieces(const std::string& inputName, const std::string& outputName,
                                      bool multiPart, bool outputIsDirectory = false);

// The first n characters: a UTF-8 sequence counts as one and is never cut
// in two; any other byte counts as one of its own.
std::string FirstCharacters(std::string_view text, size_t n);

// "01" to "99".
std::string PartNumberText(unsigned partNumber);

// Parts of linesPerPart * 54 bytes needed for the input, rounded up; worked
// out at full width, so any input size gives its true count.
uint64_t CountPartsNeeded(uint64_t inputSize, int32_t linesPerPart);

inline constexpr uint64_t kMostParts = 99;

}  // namespace armortxt
