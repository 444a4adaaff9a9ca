#include "old_encodings/yenc.h"

#include <algorithm>
#include <cstring>

namespace unarmtxt::old {

namespace {

// The value after " key=" (or "key=" at the start) up to the next blank.
std::optional<std::string_view> FieldText(std::string_view line, std::string_view key) {
  for (size_t at = 0; (at = line.find(key, at)) != std::string_view::npos; at += key.size()) {
    const size_t value = at + key.size();
    if ((at != 0 && line[at - 1] != ' ') || value >= line.size() || line[value] != '=') continue;
    std::string_view rest = line.substr(value + 1);
    return rest.substr(0, rest.find(' '));
  }
  return std::nullopt;
}

std::optional<uint64_t> Number(std::string_view text, unsigned base) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
  }
  return value;
}

std::optional<uint64_t> Decimal(std::string_view line, std::string_view key) {
  std::optional<std::string_view> text = FieldText(line, key);
  return text ? Number(*text, 10) : std::nullopt;
}

std::optional<uint32_t> Hex32(std::string_view line, std::string_view key) {
  std::optional<std::string_view> text = FieldText(line, key);
  if (!text || text->size() > 8) return std::nullopt;
  std::optional<uint64_t> value = Number(*text, 16);
  return value ? std::optional<uint32_t>(static_cast<uint32_t>(*value)) : std::nullopt;
}

// Whether a byte of the word is "=", CR or LF (a byte is zero after the
// exclusive or with the one it equals).
bool HoldsSpecial(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  return (hasZero(word ^ (kOnes * '=')) | hasZero(word ^ (kOnes * '\r')) |
          hasZero(word ^ (kOnes * '\n'))) != 0;
}

// The bytes before the first "=", CR or LF: a word at a time, then bytes.
size_t PlainRun(const char* in, size_t n) {
  size_t i = 0;
  for (uint64_t word = 0; i + 8 <= n; i += 8) {
    std::memcpy(&word, in + i, 8);
    if (HoldsSpecial(word)) break;
  }
  while (i < n && in[i] != '=' && in[i] != '\r' && in[i] != '\n') ++i;
  return i;
}

// A loop of its own, which the compiler makes vector code of.
void Unshift(const char* in, size_t n, char* out) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(in[i] - 42);
}

}  // namespace

std::optional<YencBegin> ParseYencBegin(std::string_view line) {
  if (!line.starts_with("=ybegin ")) return std::nullopt;
  // The name comes last and may hold blanks and "=": the fields stand before it.
  const size_t name = line.find(" name=");
  if (name == std::string_view::npos) return std::nullopt;
  std::string_view fields = line.substr(0, name);
  YencBegin begin;
  begin.name = line.substr(name + 6);
  while (!begin.name.empty() && begin.name.back() == ' ') begin.name.remove_suffix(1);
  begin.size = Decimal(fields, "size");
  begin.part = static_cast<unsigned>(Decimal(fields, "part").value_or(0));
  begin.total = static_cast<unsigned>(Decimal(fields, "total").value_or(0));
  if (begin.name.empty()) return std::nullopt;
  return begin;
}

YencFields ParseYencFields(std::string_view rest) {
  YencFields fields;
  fields.begin = Decimal(rest, "begin");
  fields.end = Decimal(rest, "end");
  fields.size = Decimal(rest, "size");
  fields.part = Decimal(rest, "part");
  fields.pcrc32 = Hex32(rest, "pcrc32");
  fields.crc32 = Hex32(rest, "crc32");
  return fields;
}

YencData::Scan YencData::Decode(const char* in, size_t n, char* out) {
  Scan scan;
  for (; scan.taken < n; ++scan.taken) {
    // Most bytes stand for themselves: those are taken in a tight loop.
    if (!escape_) {
      const size_t run = PlainRun(in + scan.taken, n - scan.taken);
      Unshift(in + scan.taken, run, out + scan.made);
      if (run != 0) lineStart_ = false;
      scan.made += run;
      scan.taken += run;
      if (scan.taken == n) break;
    }
    const char c = in[scan.taken];
    if (c == '\r' || c == '\n') {
      // An "=" that ends a line escapes nothing: it is dropped.
      escape_ = false;
      lineStart_ = true;
    } else if (escape_) {
      escape_ = false;
      if (escapeOpensLine_ && c == 'y') {
        ++scan.taken;
        scan.keyword = true;
        return scan;
      }
      out[scan.made++] = static_cast<char>(c - 64 - 42);
    } else if (c == '=') {
      escape_ = true;
      escapeOpensLine_ = lineStart_;
      lineStart_ = false;
    } else {
      out[scan.made++] = static_cast<char>(c - 42);
      lineStart_ = false;
    }
  }
  return scan;
}

namespace detail {

void CheckYencPart(const YencBegin& header, const YencFields& part, const YencFields& end,
                   YencPart& result) {
  const uint64_t bytes = result.block.bytes;
  bool fits = true;
  auto expect = [&](std::optional<uint64_t> size) {
    if (size && *size != bytes) fits = false;
  };
  if (header.part != 0) {
    // A part without its place cannot be put into the file.
    if (!part.begin || !part.end || *part.end < *part.begin || *part.begin == 0) {
      fits = false;
    } else {
      result.begin = *part.begin;
      expect(*part.end - *part.begin + 1);
    }
    if (end.pcrc32 && *end.pcrc32 != result.crc) fits = false;
    result.wholeCrc = end.crc32;
  } else {
    expect(header.size);
    std::optional<uint32_t> crc = end.crc32 ? end.crc32 : end.pcrc32;
    if (crc && *crc != result.crc) fits = false;
  }
  expect(end.size);
  if (!fits) Worsen(result.block, BlockEnd::kCheckFailed);
}

}  // namespace detail

void YencSet::Add(const YencPart& part) {
  pieces_.push_back({part.begin, part.block.bytes, part.crc});
  if (part.wholeCrc) whole_ = part.wholeCrc;
}

YencSet::Whole YencSet::Check(uint64_t size) const {
  std::vector<Piece> pieces = pieces_;
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.begin < b.begin; });
  uint64_t next = 1;
  uint32_t crc = 0;
  for (const Piece& piece : pieces) {
    if (piece.begin > next) return Whole::kIncomplete;
    // A part that came twice counts once.
    if (piece.begin < next) continue;
    crc = Crc32Combine(crc, piece.crc, piece.length);
    next += piece.length;
  }
  if (next != size + 1) return next > size + 1 ? Whole::kDiffers : Whole::kIncomplete;
  if (!whole_) return Whole::kNoCrc;
  return *whole_ == crc ? Whole::kMatches : Whole::kDiffers;
}

}  // namespace unarmtxt::old
