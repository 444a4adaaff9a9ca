// The words of a coder's command line as a Unix shell hands them over:
// names, switches, "--", and the habits --help, -h, -? and --version. The
// coders read their own switches; this only says which word is which.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "coderkit/lowercase.h"
#include "platform/kit_version.h"

namespace coderkit {

// Whether "/" + component names an existing directory at the root. Given by
// the program, so the sorting itself never touches the file system.
using RootDirectoryTest = bool (*)(std::string_view component);

enum class CommandRequest {
  Run,          // an ordinary command line
  Help,         // --help, -h or -?: the help screen, asked for
  Version,      // --version: one line with the name and version
  TooManyNames  // more names than a coder takes: a mask the shell expanded
};

struct CommandWords {
  CommandRequest request = CommandRequest::Run;
  std::vector<std::string> names;     // as typed; the first is the input
  std::vector<std::string> switches;  // as typed, in their order
  size_t counted = 0;                 // words that count toward the coder's limit ("--" does not)
};

inline constexpr size_t kMostNames = 2;  // one input, at most one output

// "/home/ann/a.64" or "/tmp" is a path when its first component is a
// directory at the root: shells hand out such paths, and read as switches
// they became /H and /O. "/" and one letter ("/O", "/o/x") stays a switch, and
// so does "/" alone.
inline bool IsRootPath(std::string_view word, RootDirectoryTest isRootDirectory) {
  if (word.size() < 3 || word[0] != '/' || isRootDirectory == nullptr) return false;
  std::string_view component = word.substr(1, word.find('/', 1) - 1);
  return component.size() >= 2 && isRootDirectory(component);
}

inline bool IsHelpWord(std::string_view word) {
  return word == "--help" || word == "-h" || word == "-?";
}

// The first word is the input even when it begins with "/", as on DOS; after
// "--" every word is a name.
inline CommandWords SortCommandWords(const std::vector<std::string>& words,
                                     RootDirectoryTest isRootDirectory) {
  CommandWords sorted;
  bool namesOnly = false;
  for (const std::string& word : words) {
    if (!namesOnly && word == "--") {
      namesOnly = true;
      continue;
    }
    if (!namesOnly && IsHelpWord(word)) {
      sorted.request = CommandRequest::Help;
      return sorted;
    }
    if (!namesOnly && word == "--version") {
      sorted.request = CommandRequest::Version;
      return sorted;
    }
    ++sorted.counted;
    const bool isSwitch = !namesOnly && !sorted.names.empty() && !word.empty() && word[0] == '/' &&
                          !IsRootPath(word, isRootDirectory);
    (isSwitch ? sorted.switches : sorted.names).push_back(word);
  }
  if (sorted.names.size() > kMostNames) sorted.request = CommandRequest::TooManyNames;
  return sorted;
}

// The names a coder does not take, for the refusal that shows them.
inline std::vector<std::string> ExtraNames(const CommandWords& sorted) {
  if (sorted.request != CommandRequest::TooManyNames) return {};
  return {sorted.names.begin() + kMostNames, sorted.names.end()};
}

// The refusal of names a coder does not take: each one shown, and the way
// to keep a mask for the program.
inline std::vector<std::string> TooManyNamesLines(const std::vector<std::string>& extraNames) {
  std::string names = "Too many file names:";
  for (const std::string& name : extraNames) names += " \"" + name + "\"";
  return {names + ".", "Quote a mask ('*.64') so that the shell leaves it to the program."};
}

// The extension of a name's last component, lower-cased; empty when it has none.
inline std::string ExtensionOf(std::string_view name) {
  const size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return LowerCaseText(std::string(last.substr(dot)));
}

// A mask the shell expanded into exactly two names reads like an input and
// an output typed by hand, and /O would replace the second match unasked.
// An existing file of the input's own kind (the same extension) named as the
// output under /O is taken for that and refused.
inline bool LooksLikeExpandedMask(std::string_view input, std::string_view output,
                                  bool outputIsExistingFile) {
  if (!outputIsExistingFile || input.empty() || output.empty()) return false;
  const std::string extension = ExtensionOf(input);
  return !extension.empty() && extension == ExtensionOf(output);
}

inline std::vector<std::string> ExpandedMaskLines(std::string_view input, std::string_view output) {
  std::string line = "\"";
  line += output;
  line += "\" is a file like \"";
  line += input;
  line += "\", and /O would replace it.";
  return {line, "Quote a mask ('*.64') so that the shell leaves it to the program."};
}

// --version: one line on standard output, where a script reads it.
inline void PrintVersionLine(std::string_view program) {
  std::string line(program);
  line += " ";
  line += platform::kKitVersion;
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace coderkit
