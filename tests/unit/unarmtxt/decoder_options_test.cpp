#include "decoder_options.h"

#include <gtest/gtest.h>

namespace {

struct OptionsCase {
  std::vector<std::string> args;
  bool help;
  bool wait;
  std::string input;
  std::string output;
  std::string flags;  // m, l, k (keepReading off), o (asking off)
};

std::string Flags(const unarmtxt::DecoderOptions& o) {
  std::string f;
  if (o.multiPart) f += 'm';
  if (o.lotsOfFiles) f += 'l';
  if (!o.keepReading) f += 'k';
  if (!o.askBeforeOverwrite) f += 'o';
  return f;
}

class ParseDecoderOptionsTable : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ParseDecoderOptionsTable, FillsTheOptions) {
  const OptionsCase& c = GetParam();
  unarmtxt::ParsedCommandLine p = unarmtxt::ParseDecoderOptions(c.args);
  EXPECT_EQ(p.showHelp, c.help);
  EXPECT_EQ(p.waitAtExit, c.wait);
  if (c.help) return;
  EXPECT_EQ(p.options.inputName, c.input);
  EXPECT_EQ(p.options.outputName, c.output);
  EXPECT_EQ(Flags(p.options), c.flags);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseDecoderOptionsTable,
    ::testing::Values(
        OptionsCase{{}, true, false, "", "", ""},
        OptionsCase{{"a", "b", "c", "d", "e", "f"}, true, false, "", "", ""},
        OptionsCase{{"A", "b", "c", "d", "/O"}, false, false, "a", "d", "o"},
        OptionsCase{{"/M"}, false, false, "/m", "", ""},
        OptionsCase{{"IN.64", "OUT.BIN", "/K"}, false, false, "in.64", "out.bin", "k"},
        OptionsCase{{"x*.64", "/mask", "/l"}, false, false, "x*.64", "", "ml"},
        OptionsCase{{"in", "/W"}, false, true, "in", "", ""},
        OptionsCase{{"in", "/x"}, true, false, "", "", ""},
        OptionsCase{{"in", "/"}, true, false, "", "", ""},
        OptionsCase{{"in", "/w", "/q"}, true, true, "", "", ""},
        OptionsCase{{"in", "/q", "/w"}, true, false, "", "", ""}));

}  // namespace
