// What the advert's command line asks for. The advert itself takes no
// arguments and ignores any it is given, as on DOS; only the shell's habits
// --help, -h, -? and --version are heard.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace adscreen {

enum class Request {
  kShowAdvert,
  kHelp,     // --help, -h or -?
  kVersion,  // --version
};

// The first of the habits among the arguments decides; none shows the advert.
Request RequestOf(std::span<const char* const> arguments);

// The short help text and the version line, each ending in a line end.
std::string HelpText();
std::string VersionLine();

}  // namespace adscreen
