// "-" as the encoder's input: standard input. The encoder must know the
// input's size before it writes (the part count, the meter), so standard
// input that is not a regular file (a pipe, a socket) is first kept whole in
// an unnamed file in the output's folder, which then stands in its place.
#pragma once

#include <string>
#include <string_view>

namespace armortxt {

// The input name that reads standard input.
inline bool NamesStandardInput(std::string_view typed) { return typed == "-"; }

// The header's name for standard input: the output name's last component
// without its extension ("dir.64" gives "dir").
std::string HeaderNameFromOutput(std::string_view outputName);

// The folder an output name's file goes into: its directory part, or "./";
// it ends in "/".
std::string FolderOf(std::string_view outputName);

struct KeptInput {
  enum Status { Ready, CreateFailed, ReadFailed, WriteFailed, Stopped } status = Ready;
  int ioCode = 0;  // the DOS code of a failure
};

// Leaves standard input (descriptor 0) a regular file from its first byte:
// as it is when it is one, else its bytes copied into an unnamed file in the
// folder (O_TMPFILE where the file system has it, else a hidden name removed
// at once), put on descriptor 0. Nothing is left in the folder either way.
[[nodiscard]] KeptInput KeepStandardInput(const std::string& folder);

}  // namespace armortxt
