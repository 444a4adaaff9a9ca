// Where the decoder's engines send their messages: a list that a test reads
// back, or what the program shows them with (its console); none, nowhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace unarmtxt {

struct MessageSink {
  std::vector<std::string>* record = nullptr;  // null: shown
  size_t* counted = nullptr;                   // when set, counts the lines said
  void (*show)(std::string_view line) = nullptr;
  void Line(std::string_view text) const;
};

// "Disk read error: " and the code: a failed read must never pass as the end
// of the data.
void ReportReadError(int code, const MessageSink& say);

// "Disk is full." for a write the disk did not take whole, else "Disk error: "
// and the code.
void ReportWriteError(int code, const MessageSink& say);

}  // namespace unarmtxt
