// The words of a coder's command line as a Unix shell hands them over:
// names, switches, "--", and the habits --help, -h, -? and --version. The
// coders read their own switches; this only says which word is which.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "coderkit/lowercase.h"

namespace coderkit {

// Whether "/" + component names an existing directory at the root. Given by
// the program, so the sorting itself never touches the file system.
using RootDirectoryTest = bool (*)(std::string_view component);

enum class CommandRequest {
  Run,           // an ordinary command line
  Help,          // --help, -h or -?: the help screen, asked for
  Version,       // --version: the name and version, the copyright, the licence
  TooManyNames,  // more names than a coder takes: a mask the shell expanded
  UnknownOption  // a word of the Unix kind ("-o", "--output=x"): never a name
};

struct CommandWords {
  CommandRequest request = CommandRequest::Run;
  std::vector<std::string> names;     // as typed; the first is the input
  std::vector<std::string> switches;  // as typed, in their order
  size_t counted = 0;                 // words that count toward the coder's limit ("--" does not)
  std::string unknownOption;          // with UnknownOption, as typed
  bool outputAfterEnd = false;        // the second name came after "--": the user's choice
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

// A word of the Unix kind that the kit does not know. Taken as a name it
// made a file "-o" or "--output=x.64"; "-" alone is a standard stream.
inline bool IsUnknownOption(std::string_view word) {
  return word.size() > 1 && word[0] == '-' && word != "--" && !IsHelpWord(word) &&
         word != "--version";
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
    if (!namesOnly && IsUnknownOption(word)) {
      sorted.request = CommandRequest::UnknownOption;
      sorted.unknownOption = word;
      return sorted;
    }
    ++sorted.counted;
    const bool isSwitch = !namesOnly && !sorted.names.empty() && !word.empty() && word[0] == '/' &&
                          !IsRootPath(word, isRootDirectory);
    (isSwitch ? sorted.switches : sorted.names).push_back(word);
    if (!isSwitch && sorted.names.size() == 2) sorted.outputAfterEnd = namesOnly;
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

// The refusal of a word of the Unix kind, in the kit's own form.
inline std::string UnknownOptionLine(std::string_view word) {
  return "Unknown option \"" + std::string(word) +
         "\": switches are written /O, /M100 (see --help).";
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
// an output typed by hand: the second match would be replaced (asked or under
// /O), or left unread where the mode takes no output name. An existing file
// of the input's own kind (the same extension) as the second name is taken
// for that and refused, unless the user marked it as chosen: written with a
// directory part ("./b.txt") or after "--", which no shell expansion of a
// mask in the current folder gives.
inline bool LooksLikeExpandedMask(std::string_view input, std::string_view output,
                                  bool outputIsExistingFile, bool outputAfterEnd) {
  if (!outputIsExistingFile || outputAfterEnd || input.empty() || output.empty()) return false;
  if (output.find('/') != std::string_view::npos) return false;
  const std::string extension = ExtensionOf(input);
  return !extension.empty() && extension == ExtensionOf(output);
}

inline std::vector<std::string> ExpandedMaskLines(std::string_view input, std::string_view output,
                                                  bool askBeforeOverwrite) {
  std::string line = "\"";
  line += output;
  line += "\" is a file like \"";
  line += input;
  line += askBeforeOverwrite ? "\", and is not taken as the output name."
                             : "\", and /O would replace it.";
  return {line, "Quote a mask ('*.64') so that the shell leaves it to the program.",
          "Written \"./" + std::string(output) + "\", it is taken as given."};
}

}  // namespace coderkit
