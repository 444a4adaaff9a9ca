// The writer of one encoded text file: banner lines, the MIME part header
// made from the header template, the Base64 body and the closing boundary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/sysdate.h"

namespace armortxt {

// The four pieces of the default header template, joined.
extern const char* const kDefaultHeaderTemplate;

// "Friday, January 3, 1997", at most 35 characters.
std::string DateText(const platform::SystemDate& date);

// The template with "#" as a blank, "^" as CR LF and "%" as the file name.
std::string ExpandHeaderTemplate(std::string_view headerTemplate, std::string_view fileName);

// What one call writes, beyond the two open files.
struct EncodeRequest {
  int32_t linesPerPart = 0;  // multi-part: full lines after which the part ends
  unsigned partNumber = 0;
  bool multiPart = false;
  std::string inputName;     // its name and extension fill "%"
  unsigned partCount = 0;
  bool percentMeter = false;
  std::string boundary;
  std::string headerTemplate;  // empty: the default
};

// Lines 1 to 7 of the format: banner lines, part line, opening boundary,
// header, empty line.
void WriteFileHeader(platform::OutFile& output, const EncodeRequest& request,
                     const platform::SystemDate& date);

// Writes one encoded file from the input's current position. Returns 0 when
// it is complete, 1 after printing why it stopped. The last flush is checked
// too; closing the file is the caller's.
uint8_t WriteEncodedFile(platform::InFile& input, platform::OutFile& output,
                         const EncodeRequest& request);

// "Disk is full." for a write the disk did not take whole, else
// "Disk write error: " and the code.
void ReportEncodeFailure(int ioCode);

}  // namespace armortxt
