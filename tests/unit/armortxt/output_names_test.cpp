#include "output_names.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputNamePieces, FromInputOrOutputName) {
  struct Case {
    const char* input;
    const char* output;
    bool multiPart;
    const char* whole;  // directory + name + extension
  };
  const Case cases[] = {
      {"report.doc", "", false, "report.64"},
      {"data/sub/report.doc", "", false, "report.64"},  // into the current directory
      {"out/x.txt", "", false, "x.64"},
      {"report.doc", "out/x.txt", false, "out/x.txt"},
      {"report.doc", "noext", false, "noext"},
      {"invoices.dbf", "", true, "invoic.64"},
      {"report.doc", "longname.b64", true, "longna.b64"},
      {"photos.tar.gz", "", false, "photos.64"},
      {"averyveryverylongname.bin", "", false, "averyveryverylongname.64"},
  };
  for (const Case& c : cases) {
    platform::PathPieces p = armortxt::OutputNamePieces(c.input, c.output, c.multiPart);
    EXPECT_EQ(p.directory + p.name + p.extension, c.whole) << c.input << " " << c.output;
  }
}

TEST(PartNumberText, TwoDigits) {
  EXPECT_EQ(armortxt::PartNumberText(1), "01");
  EXPECT_EQ(armortxt::PartNumberText(9), "09");
  EXPECT_EQ(armortxt::PartNumberText(10), "10");
  EXPECT_EQ(armortxt::PartNumberText(99), "99");
}

TEST(CountPartsNeeded, RoundsUpAtFullWidth) {
  struct Case {
    uint64_t size;
    int32_t lines;
    uint64_t parts;
  };
  const Case cases[] = {
      {0, 95, 0},
      {1, 95, 1},
      {95 * 54, 95, 1},
      {95 * 54 + 1, 95, 2},
      {95 * 54 * 2, 95, 2},
      {95 * 54 * 99, 95, 99},
      {95 * 54 * 99 + 1, 95, 100},
      {uint64_t{5} << 30, 95, 1046532},  // 5 GiB: no 32-bit wrap
      {uint64_t{5} << 30, 1242738, 81},
      {uint64_t{1} << 40, 1242738, 16385},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(armortxt::CountPartsNeeded(c.size, c.lines), c.parts) << c.size << "/" << c.lines;
  }
}

}  // namespace
