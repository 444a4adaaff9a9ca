// yEnc 1.3: "=ybegin" (and "=ypart" in a set), lines of bytes shifted by 42
// with "=" escaping the few that cannot stand (shifted by 64 more), then
// "=yend" with the size and CRC-32 to check. Lines have any length and end
// in CR LF, LF or CR; every other byte, Ctrl-Z included, is data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "old_encodings/block_io.h"
#include "old_encodings/crc.h"

namespace unarmtxt::old {

struct YencBegin {
  unsigned part = 0;   // 0: a single-part post
  unsigned total = 0;  // 0 when not given
  std::optional<uint64_t> size;
  std::string_view name;  // the rest of the line, as it stands
};

// "=ybegin ... name=..." or nothing when the line is none.
std::optional<YencBegin> ParseYencBegin(std::string_view line);

// What the keyword lines inside a block say (a field absent stays empty).
struct YencFields {
  std::optional<uint64_t> begin, end, size, part;
  std::optional<uint32_t> pcrc32, crc32;
};
// The fields of a keyword line after its "=y" and keyword ("part ...", "end ...").
YencFields ParseYencFields(std::string_view rest);

// The data lines' decoding, resumable at any byte: a block may lie across
// any number of reads.
class YencData {
 public:
  struct Scan {
    size_t taken = 0;      // input bytes used
    size_t made = 0;       // bytes decoded into out
    bool keyword = false;  // stopped after the "=y" that opens a line
  };
  // out has room for n bytes.
  Scan Decode(const char* in, size_t n, char* out);

 private:
  bool lineStart_ = true;
  bool escape_ = false;
  bool escapeOpensLine_ = false;
};

struct YencPart {
  BlockOutcome block;
  uint64_t begin = 1;                // the place of the part's first byte in the file, from 1
  uint32_t crc = 0;                  // CRC-32 of the bytes delivered
  std::optional<uint32_t> wholeCrc;  // "crc32=" of a set's part: the whole file's
  std::string interruptedBy;         // the "=ybegin" line met before "=yend", if one was
};

inline constexpr size_t kYencKeywordLineCapacity = 1024;

namespace detail {
// Checks the part's bytes against what its keyword lines said.
void CheckYencPart(const YencBegin& header, const YencFields& part, const YencFields& end,
                   YencPart& result);
}  // namespace detail

// Decodes the lines after the "=ybegin" line up to "=yend".
template <class Bytes, class Sink>
YencPart DecodeYencPart(Bytes& in, Sink& out, const YencBegin& header) {
  BlockWriter<Sink> writer(out);
  YencPart result;
  YencData data;
  YencFields part, end;
  std::string held;
  char decoded[16 * 1024];
  bool finished = false;
  while (!finished) {
    std::string_view have = in.Peek();
    if (have.empty()) {
      if (int code = in.TakeIoResult()) {
        Worsen(result.block, BlockEnd::kReadError, code);
      } else {
        Worsen(result.block, BlockEnd::kEndedEarly);
      }
      break;
    }
    const YencData::Scan scan =
        data.Decode(have.data(), std::min(have.size(), sizeof decoded), decoded);
    in.Consume(scan.taken);
    result.crc = Crc32(result.crc, decoded, scan.made);
    if (!writer.Put(decoded, scan.made)) break;
    if (!scan.keyword) continue;
    bool ended = false, unfinished = false;
    std::string_view rest = ReadBoundedLine(in, held, kYencKeywordLineCapacity, ended, &unfinished);
    if (rest.starts_with("part")) {
      part = ParseYencFields(rest);
    } else if (rest.starts_with("end")) {
      end = ParseYencFields(rest);
      finished = true;
      // A last line the text cut may have lost the CRC it carried.
      if (unfinished) Worsen(result.block, BlockEnd::kEndedEarly);
    } else if (rest.starts_with("begin")) {
      result.interruptedBy = "=y" + std::string(rest);
      Worsen(result.block, BlockEnd::kEndedEarly);
      break;
    }
  }
  if (int code = writer.Finish()) {
    result.block.end = BlockEnd::kWriteError;
    result.block.ioCode = code;
  }
  result.block.bytes = writer.Written();
  if (finished) detail::CheckYencPart(header, part, end, result);
  return result;
}

// The whole file's check of a multi-part set, from its parts in any order:
// one small entry a part, so memory stays flat with the file's size.
class YencSet {
 public:
  enum class Whole : uint8_t { kIncomplete, kMatches, kDiffers, kNoCrc };
  void Add(const YencPart& part);
  // Once every byte from 1 to size has come, whether the file's CRC-32 is
  // the one its parts gave.
  Whole Check(uint64_t size) const;

 private:
  struct Piece {
    uint64_t begin;
    uint64_t length;
    uint32_t crc;
  };
  std::vector<Piece> pieces_;
  std::optional<uint32_t> whole_;
};

}  // namespace unarmtxt::old
