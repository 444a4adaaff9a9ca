#include "encoder_options.h"

#include <gtest/gtest.h>

namespace {

using armortxt::ParseEncoderOptions;
using armortxt::ParseOutcome;

TEST(ReadWholeNumber, FormsAndLimits) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {"10", 10},        {"+10", 10},          {"-10", -10},        {"$10", 16},
      {"$fF", 255},      {"-$10", -16},        {"0", 0},            {"007", 7},
      {"2147483647", 2147483647},              {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},            {"99999999999999999999", std::nullopt},
      {"", std::nullopt}, {"+", std::nullopt}, {"$", std::nullopt}, {"5k", std::nullopt},
      {"abc", std::nullopt}, {" 5", std::nullopt}, {"$1g", std::nullopt}, {"1$", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(armortxt::ReadWholeNumber(c.text), c.value) << c.text;
}

TEST(LinesForKilobytes, NearestWholeLine) {
  EXPECT_EQ(armortxt::LinesForKilobytes(5), 95);
  EXPECT_EQ(armortxt::LinesForKilobytes(10), 190);
  EXPECT_EQ(armortxt::LinesForKilobytes(100), 1896);
  EXPECT_EQ(armortxt::LinesForKilobytes(16), 303);  // 303.4
  EXPECT_EQ(armortxt::LinesForKilobytes(65535), 1242738);
  for (int kb = 5; kb <= 65535; kb += 97) {
    double exact = kb * 1024.0 / 54.0;
    EXPECT_LT(std::abs(armortxt::LinesForKilobytes(static_cast<uint16_t>(kb)) - exact), 0.5) << kb;
  }
}

TEST(ParseEncoderOptions, Outcomes) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    ParseOutcome outcome;
  };
  const Case cases[] = {
      {{}, ParseOutcome::Help},
      {{"in", "/m10", "/o", "/p", "/bx", "/hy", "/w"}, ParseOutcome::Help},  // seven: one too many
      {{"in", "/m10", "/o", "/p", "/bx", "/hy"}, ParseOutcome::Run},
      {{"in", "/x"}, ParseOutcome::Help},
      {{"in", "/"}, ParseOutcome::Help},
      {{"in", "/m"}, ParseOutcome::Help},
      {{"in", "/m5k"}, ParseOutcome::Help},
      {{"in", "/mabc"}, ParseOutcome::Help},
      {{"in", "/m4"}, ParseOutcome::BelowMinimum},
      {{"in", "/m0"}, ParseOutcome::BelowMinimum},
      {{"in", "/m-5"}, ParseOutcome::BelowMinimum},  // never wrapped into 65531
      {{"in", "/m65536"}, ParseOutcome::AboveMaximum},  // never wrapped into 0
      {{"in", "/m65535"}, ParseOutcome::Run},
      {{"in", "/m5"}, ParseOutcome::Run},
      {{"/p"}, ParseOutcome::Run},  // the first argument is always the input name
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(ParseEncoderOptions(c.args).outcome, c.outcome) << joined;
  }
}

TEST(ParseEncoderOptions, Settings) {
  auto s = ParseEncoderOptions({"C:Data/REPORT.DOC", "/Overwrite", "/Pxyz", "/M$10", "OUT.B64",
                                "/BMyBoundary"})
               .settings;
  EXPECT_EQ(s.inputName, "c:data/report.doc");
  EXPECT_EQ(s.outputName, "out.b64");
  EXPECT_FALSE(s.askBeforeOverwrite);
  EXPECT_TRUE(s.percentMeter);
  EXPECT_TRUE(s.multiPart);
  EXPECT_EQ(s.kilobytesPerPart, 16);
  EXPECT_EQ(s.linesPerPart, 303);
  EXPECT_EQ(s.boundary, "myboundary");
  EXPECT_FALSE(s.waitAtExit);

  auto d = ParseEncoderOptions({"in", "/B", "/H", "a", "b"}).settings;
  EXPECT_EQ(d.boundary, "=====================");
  EXPECT_EQ(d.headerTemplate, "");
  EXPECT_EQ(d.outputName, "b");  // the last one wins
  EXPECT_FALSE(d.multiPart);
  EXPECT_TRUE(d.askBeforeOverwrite);

  auto last = ParseEncoderOptions({"in", "/m10", "/m20", "/Hx-Name:#%"}).settings;
  EXPECT_EQ(last.kilobytesPerPart, 20);
  EXPECT_EQ(last.headerTemplate, "x-name:#%");
}

TEST(ParseEncoderOptions, WaitCountsOnlyWhereItStands) {
  EXPECT_TRUE(ParseEncoderOptions({"in", "/w", "/x"}).settings.waitAtExit);
  EXPECT_FALSE(ParseEncoderOptions({"in", "/x", "/w"}).settings.waitAtExit);
  EXPECT_FALSE(ParseEncoderOptions({"in", "/m4", "/w"}).settings.waitAtExit);
}

TEST(TailText, LastCharacters) {
  EXPECT_EQ(armortxt::TailText("/bxyz", 3), "xyz");
  EXPECT_EQ(armortxt::TailText("abc", 0), "");
  EXPECT_EQ(armortxt::TailText("abc", 3), "abc");
  EXPECT_EQ(armortxt::TailText("abc", 10), "abc");
}

}  // namespace
