// Quoted-printable (RFC 2045) one line at a time, for attachments sent that
// way: "=XX" gives its byte, "=" at the end of a line joins it to the next.
#pragma once

#include <cstddef>
#include <string_view>

namespace unarmtxt {

// Decodes line (its end already taken off) into out, which has room for
// line.size() bytes. Trailing blanks and tabs are padding and go. Returns the
// bytes written; softBreak turns on when the line ends in "=". An "=" not
// followed by two hex digits stands as it is.
size_t DecodeQuotedPrintableLine(std::string_view line, char* out, bool& softBreak);

}  // namespace unarmtxt
