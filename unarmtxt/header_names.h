// File names and parameters as mail headers carry them: RFC 2045 parameters,
// RFC 2231 extended and continued values, RFC 2047 encoded words, decoded to
// UTF-8 with glibc's iconv; then the decoder's own rules for names from
// outside (no directory, no hidden file; the case kept).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace unarmtxt {

// What went wrong on the way to a name; the reader tells the user.
struct NameNotes {
  bool unknownCharset = false;  // bytes kept as they stand
  bool brokenWord = false;      // an encoded word kept as written
  bool missingPieces = false;   // RFC 2231 continuations with gaps
  std::string charset;          // the first charset that was not known
};

// The bytes in UTF-8. An unknown charset keeps them as they are; bytes the
// charset does not define become U+FFFD.
std::string ConvertToUtf8(std::string_view charset, std::string_view bytes, NameNotes& notes);

// Encoded words decoded, adjacent ones joined (the blanks between them go);
// a word that does not decode stays as written.
std::string DecodeEncodedWords(std::string_view text, NameNotes& notes);

// "type/subtype" of a Content-Type value, in lower case; empty when absent.
std::string MediaType(std::string_view fieldValue);

// The first token of a field value in lower case (a disposition, a
// transfer encoding).
std::string FirstToken(std::string_view fieldValue);

// A parameter's value, RFC 2231 and RFC 2047 decoded to UTF-8. found tells
// whether the parameter was there at all (it may be there and empty).
std::string ParameterValue(std::string_view fieldValue, std::string_view attribute, bool& found,
                           NameNotes& notes);

// The name to create, in its own case: only what follows the last "\", "/"
// or ":", leading dots made "_", at most 255 bytes of whole characters.
std::string OutputName(std::string_view decoded);

// Each leading "." becomes "_": a name from outside never makes a hidden
// file nor names a directory.
std::string NoLeadingDots(std::string name);

}  // namespace unarmtxt
