/*
 * Runs ReadTnef over stored streams and compares the attachments it hands out, their names and how
 * each one ended. ReadFixture supplies the two callbacks: the first adds a File and lends its
 * sink, the second fills in the name and outcome once the attachment is finished. Both work on the
 * last File in the list, so an attachment has to be finished before the next is opened. The tests
 * vary the read size, cut or damage the stream, and make the source or the sink fail partway.
 */
#include "old_encodings/tnef.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../fakes.h"
#include "byte_fakes.h"

namespace {

using unarmtxt::old::BlockEnd;
using unarmtxt::old::BlockOutcome;
using unarmtxt::old::TnefAttachment;
using unarmtxt::old::TnefOutcome;
using unarmtxt_test::Fixture;
using unarmtxt_test::MemoryBytes;
using unarmtxt_test::MemorySink;

// The sink is held by pointer because `files` grows while decoding: moving a File to new storage
// leaves the MemorySink, whose address the decoder was given, where it is.
struct File {
  std::string openedAs;
  std::string finalName;
  BlockOutcome outcome;
  std::unique_ptr<MemorySink> sink = std::make_unique<MemorySink>();
};

struct Read {
  TnefOutcome outcome;
  std::vector<File> files;
  // Joins the files in the order they were opened, the form in which a fixture's single .expected
  // file holds them.
  std::string Bytes() const {
    std::string all;
    for (const File& f : files) all += f.sink->bytes;
    return all;
  }
};

Read ReadFixture(MemoryBytes& in, size_t sinkRoom = SIZE_MAX) {
  Read read;
  read.outcome = unarmtxt::old::ReadTnef(
      in,
      [&](const TnefAttachment& soFar) {
        read.files.emplace_back();
        // The name known when the data begins may not be the last word: a long name can follow the
        // data, as "QUARTE~1.PDF" shows, so both names are kept.
        read.files.back().openedAs = soFar.Name();
        read.files.back().sink->room = sinkRoom;
        return read.files.back().sink.get();
      },
      [&](const TnefAttachment& final, const BlockOutcome& outcome) {
        read.files.back().finalName = final.Name();
        read.files.back().outcome = outcome;
      });
  return read;
}

struct Case {
  const char* fixture;
  BlockEnd end;
  std::vector<std::string> opened;
  std::vector<std::string> names;
  // One outcome per file, apart from `end` for the stream: a bad checksum in the first file makes
  // the stream kCheckFailed while the second is still kComplete.
  std::vector<BlockEnd> ends;
  const char* why;
};

TEST(Tnef, GivesEachAttachedFile) {
  const std::string report = "Quarterly report \xc3\xa9t\xc3\xa9 2027.pdf";
  const Case cases[] = {
      {"tnef_two_files.tnef",
       BlockEnd::kComplete,
       {"QUARTE~1.PDF", "notes.txt"},
       {report, "notes.txt"},
       {BlockEnd::kComplete, BlockEnd::kComplete},
       "two files; the long name in UTF-16 comes after the data"},
      {"tnef_data_in_props.tnef",
       BlockEnd::kComplete,
       {"INPROPS.BIN"},
       {"in props.bin"},
       {BlockEnd::kComplete},
       "the data in the attachment's properties alone"},
      {"tnef_badchecksum.tnef",
       BlockEnd::kCheckFailed,
       {"QUARTE~1.PDF", "notes.txt"},
       {report, "notes.txt"},
       {BlockEnd::kCheckFailed, BlockEnd::kComplete},
       "the first file's data fails its checksum"},
      {"tnef_truncated.tnef",
       BlockEnd::kEndedEarly,
       {"QUARTE~1.PDF"},
       {"QUARTE~1.PDF"},
       {BlockEnd::kEndedEarly},
       "the stream ends inside the data"},
  };
  for (const Case& c : cases) {
    // Reads of one byte split each multi-byte field, and 13 shifts the breaks about; the result
    // must not depend on either.
    for (size_t chunk : {1, 13, 65536}) {
      SCOPED_TRACE(std::string(c.why) + ", reads of " + std::to_string(chunk));
      MemoryBytes in{Fixture(c.fixture), chunk};
      const Read read = ReadFixture(in);
      EXPECT_TRUE(read.outcome.signature);
      EXPECT_EQ(read.outcome.end, c.end);
      // Has to stop the test, because the loop below indexes the expected lists by the number of
      // files read.
      ASSERT_EQ(read.files.size(), c.names.size());
      EXPECT_EQ(read.outcome.files, c.names.size());
      for (size_t i = 0; i < read.files.size(); ++i) {
        EXPECT_EQ(read.files[i].openedAs, c.opened[i]);
        EXPECT_EQ(read.files[i].finalName, c.names[i]);
        EXPECT_EQ(read.files[i].outcome.end, c.ends[i]);
        EXPECT_EQ(read.files[i].outcome.bytes, read.files[i].sink->bytes.size());
      }
      EXPECT_EQ(read.Bytes(), Fixture(std::string(c.fixture) + ".expected"));
    }
  }
}

TEST(Tnef, AStreamOfAnotherKindGivesNothing) {
  // The second text is the first three of the signature's four bytes, so a partial match must not
  // count.
  for (const char* text : {"", "\x78\x9f\x3e", "PK\x03\x04 not tnef at all"}) {
    MemoryBytes in{text};
    const Read read = ReadFixture(in);
    EXPECT_FALSE(read.outcome.signature);
    EXPECT_TRUE(read.files.empty());
  }
}

TEST(Tnef, AFailedReadEndsTheFileWithTheCode) {
  MemoryBytes in{Fixture("tnef_two_files.tnef"), 100, 1500};
  const Read read = ReadFixture(in);
  EXPECT_EQ(read.outcome.end, BlockEnd::kReadError);
  EXPECT_EQ(read.outcome.ioCode, 161);
  ASSERT_EQ(read.files.size(), 1u);
  EXPECT_EQ(read.files[0].outcome.end, BlockEnd::kReadError);
  const std::string expected = Fixture("tnef_two_files.tnef.expected");
  // Without this, the prefix comparison that follows would also pass for a decoder that wrote
  // nothing.
  EXPECT_GT(read.Bytes().size(), 1000u);
  EXPECT_EQ(read.Bytes(), expected.substr(0, read.Bytes().size()));
}

TEST(Tnef, AFailingSinkLosesThatFileAloneAndItsNextFileComes) {
  MemoryBytes in{Fixture("tnef_two_files.tnef")};
  // Each sink gets room for 500 bytes. The first file needs more and fails; the second is seven
  // bytes and fits, which shows that the reader passes over the rest of the lost file.
  const Read read = ReadFixture(in, 500);
  ASSERT_EQ(read.files.size(), 2u);
  EXPECT_EQ(read.files[0].outcome.end, BlockEnd::kWriteError);
  EXPECT_EQ(read.files[0].outcome.ioCode, 101);
  EXPECT_EQ(read.files[1].outcome.end, BlockEnd::kComplete);
  EXPECT_EQ(read.files[1].sink->bytes, "hello\r\n");
}

}  // namespace
