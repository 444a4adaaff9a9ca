#include "decoder_options.h"

#include "coderkit/lowercase.h"
#include "platform/shorttext.h"

namespace unarmtxt {

ParsedCommandLine ParseDecoderOptions(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  if (arguments.empty() || arguments.size() > kMostArguments) {
    parsed.showHelp = true;
    return parsed;
  }
  DecoderOptions& o = parsed.options;
  o.inputName = coderkit::LowerCaseText(platform::ShortText(arguments[0]));
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string argument = coderkit::LowerCaseText(platform::ShortText(arguments[i]));
    if (argument.empty() || argument[0] != '/') {
      o.outputName = argument;
      continue;
    }
    switch (argument.size() > 1 ? argument[1] : '\0') {
      case 'm': o.multiPart = true; break;
      case 'o': o.askBeforeOverwrite = false; break;
      case 'w': parsed.waitAtExit = true; break;
      case 'k': o.keepReading = false; break;
      case 'l': o.lotsOfFiles = true; break;
      default:
        parsed.showHelp = true;
        return parsed;
    }
  }
  return parsed;
}

}  // namespace unarmtxt
