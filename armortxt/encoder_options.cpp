#include "encoder_options.h"

#include "coderkit/lowercase.h"

namespace armortxt {

std::string TailText(std::string_view text, size_t n) {
  if (n >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - n));
}

std::optional<int32_t> ReadWholeNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > int64_t{1} << 32) return std::nullopt;  // far out of range already
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

int32_t LinesForKilobytes(uint16_t kilobytes) {
  // The nearest integer to kilobytes * 1024 / 54; never a half (a multiple of 1/27).
  return static_cast<int32_t>((int64_t{kilobytes} * 1024 + 27) / 54);
}

ParsedCommandLine ParseEncoderOptions(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  EncoderSettings& s = parsed.settings;
  if (args.empty() || args.size() > 6) {
    parsed.outcome = ParseOutcome::Help;
    return parsed;
  }
  s.inputName = coderkit::LowerCaseText(args[0]);
  for (size_t a = 1; a < args.size(); ++a) {
    std::string arg = coderkit::LowerCaseText(args[a]);
    if (arg.empty() || arg[0] != '/') {
      s.outputName = arg;
      continue;
    }
    if (arg.size() < 2) {
      parsed.outcome = ParseOutcome::Help;
      return parsed;
    }
    std::string rest = TailText(arg, arg.size() - 2);
    switch (arg[1]) {
      case 'o': s.askBeforeOverwrite = false; break;
      case 'p': s.percentMeter = true; break;
      case 'w': s.waitAtExit = true; break;
      case 'b': s.boundary = rest; break;
      case 'h': s.headerTemplate = rest; break;
      case 'm': {
        std::optional<int32_t> value = ReadWholeNumber(rest);
        if (!value) {
          parsed.outcome = ParseOutcome::Help;
          return parsed;
        }
        if (*value < 5) {
          parsed.outcome = ParseOutcome::BelowMinimum;
          return parsed;
        }
        if (*value > 65535) {
          parsed.outcome = ParseOutcome::AboveMaximum;
          return parsed;
        }
        s.kilobytesPerPart = static_cast<uint16_t>(*value);
        s.linesPerPart = LinesForKilobytes(s.kilobytesPerPart);
        s.multiPart = true;
        break;
      }
      default:
        parsed.outcome = ParseOutcome::Help;
        return parsed;
    }
  }
  if (s.boundary.empty()) s.boundary = kDefaultBoundary;
  return parsed;
}

}  // namespace armortxt
