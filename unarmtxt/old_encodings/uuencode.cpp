#include "old_encodings/uuencode.h"

#include <algorithm>
#include <array>

namespace unarmtxt::old {

namespace {

constexpr std::string_view kXxCharacters =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr uint8_t kNoValue = 0xFF;

// Some encoders add a check character or two after a line's data.
constexpr size_t kMostExtraCharacters = 2;

constexpr std::array<uint8_t, 256> MakeValues(bool xx) {
  std::array<uint8_t, 256> values{};
  for (uint8_t& v : values) v = kNoValue;
  if (xx) {
    for (size_t i = 0; i < kXxCharacters.size(); ++i) {
      values[static_cast<unsigned char>(kXxCharacters[i])] = static_cast<uint8_t>(i);
    }
  } else {
    // Space and backquote both stand for 0: encoders that feared lost
    // trailing spaces write the backquote.
    for (unsigned c = 0x20; c <= 0x60; ++c) values[c] = static_cast<uint8_t>((c - 0x20) & 0x3F);
  }
  return values;
}

constexpr std::array<uint8_t, 256> kUuValues = MakeValues(false);
constexpr std::array<uint8_t, 256> kXxValues = MakeValues(true);

const std::array<uint8_t, 256>& ValuesOf(UuAlphabet alphabet) {
  return alphabet == UuAlphabet::kXxencode ? kXxValues : kUuValues;
}

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether the line's characters all belong to the alphabet and its count
// fits their number, as a line of that alphabet would.
bool FitsAlphabet(std::string_view line, const std::array<uint8_t, 256>& values) {
  for (char c : line) {
    if (values[static_cast<unsigned char>(c)] == kNoValue) return false;
  }
  const size_t needed = (values[static_cast<unsigned char>(line[0])] + 2u) / 3u * 4u;
  return line.size() - 1 >= needed && line.size() - 1 <= needed + kMostExtraCharacters;
}

}  // namespace

std::optional<UuBegin> ParseUuBegin(std::string_view line) {
  UuBegin begin;
  if (line.starts_with("begin-base64 ")) {
    begin.base64 = true;
    line.remove_prefix(13);
  } else if (line.starts_with("begin ")) {
    line.remove_prefix(6);
  } else {
    return std::nullopt;
  }
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '7') {
    begin.mode = begin.mode * 8 + static_cast<unsigned>(line[digits] - '0');
    ++digits;
  }
  if (digits < 3 || digits > 4 || digits >= line.size() || line[digits] != ' ') return std::nullopt;
  begin.name = TrimEnd(line.substr(digits + 1));
  if (begin.name.empty()) return std::nullopt;
  return begin;
}

UuAlphabet GuessUuAlphabet(std::string_view line) {
  line = TrimEnd(line);
  if (line.empty()) return UuAlphabet::kUuencode;
  if (FitsAlphabet(line, kXxValues) && !FitsAlphabet(line, kUuValues)) return UuAlphabet::kXxencode;
  return UuAlphabet::kUuencode;
}

UuLine DecodeUuLine(std::string_view line, UuAlphabet alphabet, char* out, bool unfinished) {
  if (TrimEnd(line) == "end") return {UuLineKind::kEnd, 0};
  const std::array<uint8_t, 256>& values = ValuesOf(alphabet);
  uint8_t count = values[static_cast<unsigned char>(line[0])];
  if (count == kNoValue || count > 45) return {};
  std::string_view body = line.substr(1);
  const size_t needed = (count + 2u) / 3u * 4u;
  UuLineKind kind = UuLineKind::kData;
  if (body.size() > needed) {
    // What follows the data may be a check character, or blanks.
    if (TrimEnd(body.substr(needed)).size() > kMostExtraCharacters) {
      kind = UuLineKind::kMismatchedData;
    }
    body = body.substr(0, needed);
  } else if (body.size() < needed && !line.empty() && line.back() == ' ') {
    // Short, yet its trailing blanks are there: none were lost, so this is
    // no data line (a mail's "-- " after a body cut short).
    return {};
  } else if (body.size() < needed && unfinished) {
    count = static_cast<uint8_t>(std::min<size_t>(count, body.size() * 6 / 8));
    kind = UuLineKind::kMismatchedData;
  } else if (body.size() < needed && alphabet == UuAlphabet::kXxencode) {
    // uuencode's trailing spaces may be lost on the way; xxencode has none.
    kind = UuLineKind::kMismatchedData;
  }
  for (char c : body) {
    if (values[static_cast<unsigned char>(c)] == kNoValue) return {};
  }
  size_t made = 0;
  for (size_t at = 0; made < count; at += 4) {
    uint32_t group = 0;
    for (size_t i = 0; i < 4; ++i) {
      const uint8_t v = at + i < body.size() ? values[static_cast<unsigned char>(body[at + i])] : 0;
      group = group << 6 | v;
    }
    for (int shift = 16; shift >= 0 && made < count; shift -= 8) {
      out[made++] = static_cast<char>(group >> shift & 0xFF);
    }
  }
  return {kind, made};
}

}  // namespace unarmtxt::old
