// What the advert's command line asks for. The advert itself takes no
// arguments and ignores any it is given, as on DOS ("/x" too); only the
// shell's habits --help, -h, -? and --version are heard, and a word of the
// Unix kind that it does not know is refused, as the coders refuse it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace adscreen {

enum class Request {
  kShowAdvert,
  kHelp,           // --help, -h or -?
  kVersion,        // --version
  kUnknownOption,  // "-x", "--colour": said, status 2
};

struct CommandLine {
  Request request = Request::kShowAdvert;
  std::string unknownOption;  // with kUnknownOption, as typed
};

// The first of the habits (or an unknown option) among the arguments
// decides; none shows the advert. After "--" nothing is heard.
CommandLine ReadCommandLine(std::span<const char* const> arguments);

// The short help text, the version text and the refusal, each ending in a
// line end.
std::string HelpText();
std::string VersionText();
std::string UnknownOptionText(std::string_view word);

}  // namespace adscreen
