// The header scan's name-string rules: a "name=" (or "name =") in a line of
// the encoded text, the embedded file's name taken out of it, and the
// missing-name message. The mail reader (mime_reader.h) reads by them, and
// reads on past the header, so that the next line read is the first line of
// data.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "decode_body.h"
#include "messages.h"

namespace unarmtxt {

// A name string counts within a line's first 255 characters.
inline constexpr size_t kHeaderLineCapacity = 255;
// A name keeps 255 characters, as every text does.
inline constexpr size_t kNameCapacity = 255;
// The line is read further than where a name string may stand, so that a
// name of 255 characters in quotes after it comes whole (the encoder's own
// header line is 43 characters longer than its name).
inline constexpr size_t kNameLineCapacity = kHeaderLineCapacity + kNameCapacity + 2;

// Where the name starts in a lower-case line: right after the "=" of the
// first "name=", else of the first "name =", within the line's first
// kHeaderLineCapacity characters; npos when neither is there.
size_t FindNameStart(std::string_view lowerLine);

// The name from start on (of the line in its own case, or lower-cased):
// up to the line's end, a ";" or a closing quote; an opening quote drops
// what came before it.
std::string CollectName(std::string_view line, size_t start);

// Its first kNameCapacity characters, trimmed, and only what follows the
// last "\", "/" or ":", so a name from outside never reaches another
// directory.
std::string BareName(std::string_view name);

// The missing-name message: with keepReading "No more filename strings
// found in file.", else without "more " and with the hint that follows.
void PrintMissingName(bool keepReading, const MessageSink& say);

}  // namespace unarmtxt
