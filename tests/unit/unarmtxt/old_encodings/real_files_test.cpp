// The decoders over the kit's own file types, as the program will use them:
// an InFile (whose bytes a Ctrl-Z does not end) and an OutFile.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "byte_fakes.h"
#include "old_encodings/binhex.h"
#include "old_encodings/tnef.h"
#include "old_encodings/uuencode.h"
#include "old_encodings/yenc.h"
#include "platform/files.h"
#include "workdir.h"

namespace {

using unarmtxt::old::BlockEnd;
using unarmtxt_test::Fixture;

std::string FixturePath(const std::string& name) {
  return std::string(OLD_ENCODINGS_FIXTURES) + "/" + name;
}

// Opens the fixture and passes over its lines up to the one `opens` accepts.
template <class Opens>
bool OpenAt(platform::InFile& in, const std::string& fixture, Opens opens) {
  // A nonzero code from Open becomes false here, and the decode lambdas turn that into kReadError,
  // so a fixture that can't be opened fails its own case and the loop goes on.
  if (in.Open(FixturePath(fixture)) != 0) return false;
  std::string held;
  // `ended` is tested before a read and not after it, so the line that arrives together with the
  // end of the file is still offered to `opens`.
  for (bool ended = false; !ended;) {
    if (opens(unarmtxt::old::ReadBoundedLine(in, held, 1024, ended))) return true;
  }
  return false;
}

TEST(RealFiles, EachDecoderWritesItsFileThroughOutFile) {
  testkit::Workdir wd;
  struct Case {
    const char* fixture;
    std::function<BlockEnd(platform::InFile&, platform::OutFile&)> decode;
  } cases[] = {
      {"uu_sharutils.uue",
       [](platform::InFile& in, platform::OutFile& out) {
         // Finding the begin line also consumes it, so the decoder starts at the first line of
         // data.
         if (!OpenAt(in, "uu_sharutils.uue", [](std::string_view l) {
               return unarmtxt::old::ParseUuBegin(l).has_value();
             })) {
           return BlockEnd::kReadError;
         }
         return unarmtxt::old::DecodeUuBlock(in, out, unarmtxt::old::UuAlphabet::kFromFirstLine)
             .end;
       }},
      {"yenc_single.yenc",
       [](platform::InFile& in, platform::OutFile& out) {
         std::string begin;
         // The line is copied because it is parsed after OpenAt has returned, when the buffer
         // OpenAt read it with is gone.
         if (!OpenAt(in, "yenc_single.yenc", [&](std::string_view l) {
               begin = l;
               return l.starts_with("=ybegin");
             })) {
           return BlockEnd::kReadError;
         }
         return unarmtxt::old::DecodeYencPart(in, out, *unarmtxt::old::ParseYencBegin(begin))
             .block.end;
       }},
      {"binhex_plain.hqx",
       [](platform::InFile& in, platform::OutFile& out) {
         if (!OpenAt(in, "binhex_plain.hqx",
                     [](std::string_view l) { return l.starts_with("(This file"); })) {
           return BlockEnd::kReadError;
         }
         // BinHex carries the file's name in a header inside the encoded data, so the decoder asks
         // for its sink through a callback; here the answer is the same OutFile whatever the
         // header says.
         return unarmtxt::old::DecodeBinHex(
                    in, [&](const unarmtxt::old::BinHexHeader&) { return &out; })
             .block.end;
       }},
      {"tnef_data_in_props.tnef",
       [](platform::InFile& in, platform::OutFile& out) {
         if (in.Open(FixturePath("tnef_data_in_props.tnef")) != 0) return BlockEnd::kReadError;
         // Starts as a failure, so that a run in which no attachment is reported as finished can't
         // pass for kComplete.
         BlockEnd end = BlockEnd::kEndedEarly;
         (void)unarmtxt::old::ReadTnef(
             in, [&](const unarmtxt::old::TnefAttachment&) { return &out; },
             [&](const unarmtxt::old::TnefAttachment&, const unarmtxt::old::BlockOutcome& o) {
               end = o.end;
             });
         return end;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    platform::InFile in;
    platform::OutFile out;
    ASSERT_TRUE(out.Create(wd / c.fixture).Done());
    EXPECT_EQ(c.decode(in, out), BlockEnd::kComplete);
    // Close comes before the comparison, so the file is read back only once OutFile is done with
    // it.
    EXPECT_TRUE(out.Close().Done());
    EXPECT_EQ(wd.Read(c.fixture), Fixture(std::string(c.fixture) + ".expected"));
  }
}

}  // namespace
