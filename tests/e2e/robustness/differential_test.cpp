// Randomised comparisons: the decoder against Python's base64 module on
// Base64 laid out as other programs lay it out, and the encoder and the
// decoder against each other. Every case prints its seed; KIT_SEED=<seed>
// runs that one case again.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "coderkit/base64_alphabet.h"
#include "reference_base64.h"
#include "robustness_helpers.h"

namespace {

using testkit::Workdir;
using Lines = std::vector<std::string>;
using Random = std::mt19937_64;

// Draws the bytes, layout and switches of each case from generators seeded by that case's seed, so
// a printed seed rebuilds the case only while the draws keep their order. Both decoder tests take
// a mail text from MakeSample, run unarmtxt on it, and compare the console lines and the decoded
// bytes with a second opinion on the same Base64. The round-trip test starts from raw bytes
// instead: armortxt encodes them under random switches, the input is deleted, and unarmtxt has to
// bring it back under its old name.
constexpr std::string_view kAlphabet = coderkit::kBase64Alphabet;

// Gives 0 to n - 1, so n must not be zero. A plain remainder gives the same number with every
// standard library, which std::uniform_int_distribution does not promise.
size_t Below(Random& random, size_t n) { return static_cast<size_t>(random() % n); }

// Both ends of the length range count: 2 and 8 give two to eight characters. It needs from <= to
// and a non-empty chars.
std::string RandomText(Random& random, const std::string& chars, size_t from, size_t to) {
  std::string s(from + Below(random, to - from + 1), ' ');
  for (char& c : s) c = chars[Below(random, chars.size())];
  return s;
}

// Gives one unbroken run of characters; MakeSample cuts it into lines. "Man" is 0x4D616E, read as
// 19, 22, 5 and 46, which is "TWFu".
std::string Base64(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes go through uint8_t so that those from 0x80 up are not sign-extended over their
    // neighbours. A missing byte leaves its bits zero: "M" alone is 0x4D0000 and gives "TQ==".
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// One MIME part as another mailer might write it, and the Base64 alone.
struct Sample {
  std::string name;  // as the header gives it
  std::string text;
  // Keeps the line ends and blanks of the layout, but not the ending that follows the data in
  // text.
  std::string base64;
  std::string what;  // the layout, for failure messages
};

// The size runs from 0 to 2999 bytes. One draw in twelve leaves only seed % 3 bytes, so an empty
// body and a lone padded group come up too.
Sample MakeSample(uint64_t seed) {
  Random random(seed);
  // Consecutive seeds give all three remainders: no pad, "==" and "=".
  size_t n = 3 * (Below(random, 12) == 0 ? 0 : Below(random, 1000)) + seed % 3;
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  std::string chars = Base64(bytes);
  // Bits that stand for missing bytes need not be zero: both sides ignore them.
  if (n % 3 != 0 && Below(random, 2) == 0) {
    // The pad is there because n % 3 is not zero, so this is the last character that carries data.
    size_t last = chars.find('=') - 1;
    // After one odd byte the last character has four unused bits, after two it has two, hence 1 to
    // 15 or 1 to 3. "TQ==" with 5 added becomes "TV==" (16 | 5 = 21) and still means "M".
    size_t value = kAlphabet.find(chars[last]) | (1 + Below(random, n % 3 == 1 ? 15 : 3));
    chars[last] = kAlphabet[value];
  }
  // Lines hold whole groups of four, from 4 to 76 characters.
  const size_t width = 4 * (1 + Below(random, 19));
  const char* eols[] = {"\n", "\r\n", "\r"};
  const std::string eol = eols[Below(random, 3)];
  // Three samples in four have no blanks; in the others a full line with its blanks reaches at
  // most 80 columns.
  const size_t blanks = Below(random, 4) == 0 ? Below(random, 80 - width + 1) : 0;

  Sample s;
  s.name = "Case" + std::to_string(seed) + ".Bin";
  s.text = "Content-Type: application/octet-stream" + eol;
  s.text += "Content-Disposition: attachment; filename=\"" + s.name + "\"" + eol + eol;
  std::string data;
  // The line end goes before each line but the first, so the data stops without one and the ending
  // chosen below decides what follows.
  for (size_t at = 0; at < chars.size(); at += width) {
    if (at > 0) data += eol;
    data += chars.substr(at, width) + std::string(blanks, ' ');
  }
  s.base64 = data;
  // The data ends at the end of the text (with or without a line end), at an
  // empty line, or at the closing boundary.
  const int ending = static_cast<int>(Below(random, 4));
  const char* endings[] = {"the end", "a line end", "an empty line", "a boundary line"};
  // An empty body gets no line end here, since the header's empty line already stands right before
  // it.
  if (ending >= 1 && !data.empty()) data += eol;
  if (ending == 2) data += eol;
  if (ending >= 2) data += "--b--" + eol;
  s.text += data;
  s.what = std::to_string(n) + " bytes, lines of " + std::to_string(width) +
           (blanks ? " plus blanks" : "") +
           (eol == "\n"   ? ", LF"
            : eol == "\r" ? ", CR"
                          : ", CR LF") +
           ", then " + endings[ending];
  return s;
}

TEST(Differential, DecoderAgreesWithPythonBase64) {
  if (testkit::RunProgram({{"sh", "-c", "command -v python3"}}).status != 0) {
    GTEST_SKIP() << "python3 is not installed: there is no reference decoder to compare with";
  }
  testkit::Seeds seeds = testkit::SeedsFor(40);
  Workdir wd;
  std::vector<Sample> samples;
  // b64decode drops characters outside the alphabet by default, so line ends and blanks need no
  // stripping. Python gets the bare Base64, without header or boundary, and one run handles all
  // the samples.
  std::vector<std::string> pythonArgs = {
      "python3", "-c",
      "import base64, sys\n"
      "for n in sys.argv[1:]:\n"
      "    open(n + '.py', 'wb').write(base64.b64decode(open(n, 'rb').read()))\n"};
  for (uint64_t seed : seeds.list) {
    samples.push_back(MakeSample(seed));
    wd.Write(std::to_string(seed) + ".b64", samples.back().base64);
    pythonArgs.push_back(std::to_string(seed) + ".b64");
  }
  testkit::RunResult python =
      testkit::RunProgram({pythonArgs, wd.path, {}, {}, std::nullopt, testkit::kKitTimeoutMs});
  ASSERT_EQ(python.status, 0) << python.err;

  // Holds the pad lengths met, '1' or '2'. A size of 3k + 1 bytes needs two pad characters, one of
  // 3k + 2 needs one.
  std::set<char> pads;
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    const std::string seed = std::to_string(seeds.list[i]);
    const std::string expected = wd.Read(seed + ".b64.py");
    wd.Write(seed + ".txt", s.text);
    testkit::RunResult r = testkit::RunKit("unarmtxt", wd.path, {seed + ".txt", "/O"});
    const std::string output = "Case" + seed + ".Bin";
    EXPECT_EQ(testkit::AfterBanner(r.err), (Lines{"Creating file: \"" + output + "\"...",
                                                  "No more filename strings found in file."}))
        << testkit::Replay(seeds.list[i]) << ": " << s.what;
    const std::string decoded = wd.Read(output);
    // Comparing inside EXPECT_TRUE keeps up to 3 KB of binary out of a failure message; the sizes
    // are printed instead.
    EXPECT_TRUE(decoded == expected)
        << testkit::Replay(seeds.list[i]) << ": " << s.what << ": decoded " << decoded.size()
        << " bytes, Python " << expected.size();
    if (expected.size() % 3 != 0) pads.insert(expected.size() % 3 == 1 ? '2' : '1');
  }
  // A replay has a single seed and so can meet one pad length at most.
  if (!seeds.replay) {
    EXPECT_EQ(pads.size(), 2u) << "both \"=\" and \"==\" should have been tried";
  }
  std::cout << "differential cases against python3 base64: " << samples.size() << " (seeds "
            << seeds.list.front() << " to " << seeds.list.back() << ")\n";
  RecordProperty("python_cases", static_cast<int>(samples.size()));
}

// The same layouts, some with a character outside the alphabet, against the
// plain reading of the rules in testkit: the bytes and the console lines agree.
TEST(Differential, DecoderAgreesWithThePlainReading) {
  testkit::Seeds seeds = testkit::SeedsFor(40);
  Workdir wd;
  size_t withBad = 0;
  for (uint64_t seed : seeds.list) {
    Sample s = MakeSample(seed);
    // MakeSample starts its own generator from the plain seed. Another starting value keeps the
    // choice of the bad character from repeating the draws that shaped the sample.
    Random random(seed ^ 0x5eed);
    if (!s.base64.empty() && Below(random, 4) == 0) {
      size_t at = Below(random, s.base64.size());
      // A position on a line end or blank leaves the sample as it is, since a change there would
      // alter the layout. Such a case is not counted in withBad.
      if (s.base64[at] != '\r' && s.base64[at] != '\n' && s.base64[at] != ' ') {
        // The hex escape ends before "~", which is no hex digit, so this is four characters, one
        // of them above 127.
        const std::string bad = "*#\x80~";
        const char c = bad[Below(random, bad.size())];
        // The search runs from the back because a body of a few letters could also occur in the
        // header. It needs the old body as its key, so s.base64 is changed only afterwards.
        s.text.replace(s.text.rfind(s.base64), s.base64.size(),
                       s.base64.substr(0, at) + c + s.base64.substr(at + 1));
        s.base64[at] = c;
        s.what += ", a bad character at " + std::to_string(at);
        ++withBad;
      }
    }
    testkit::PlainLines plain;
    plain.text = s.base64;
    std::string expected;
    Lines said;
    testkit::PlainDecodeBody(plain, expected, said);

    const std::string name = std::to_string(seed);
    wd.Write(name + ".txt", s.text);
    testkit::RunResult r = testkit::RunKit("unarmtxt", wd.path, {name + ".txt", "/O"});
    const std::string output = "Case" + name + ".Bin";
    Lines lines = {"Creating file: \"" + output + "\"..."};
    // What the plain reading reports about the data belongs between the line that names the file
    // and the last one.
    lines.insert(lines.end(), said.begin(), said.end());
    lines.push_back("No more filename strings found in file.");
    EXPECT_EQ(testkit::AfterBanner(r.err), lines) << testkit::Replay(seed) << ": " << s.what;
    const std::string decoded = wd.Read(output);
    EXPECT_TRUE(decoded == expected)
        << testkit::Replay(seed) << ": " << s.what << ": decoded " << decoded.size()
        << " bytes, the plain reading " << expected.size();
  }
  std::cout << "differential cases against the plain reading: " << seeds.list.size() << ", "
            << withBad << " with a bad character (seeds " << seeds.list.front() << " to "
            << seeds.list.back() << ")\n";
}

// ---------------------------------------------------------------- round trips

const std::string kBoundaryChars = "ABCXYZabcxyz0123456789-_.+!'()";
const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string FillerLine(Random& random) {
  // This filler carries the name as well, but no filler holds a "=", so none can pass for a name
  // line.
  if (Below(random, 4) == 0) return "X-Original:#%";
  return "X-" + RandomText(random, kLetters, 2, 8) + ":#" +
         RandomText(random, kLetters + "0123456789-", 1, 10);
}

// A header template that still names the file: a name line among lines the
// header scan passes over, none of which ends the header early.
std::string RandomTemplate(Random& random) {
  // The name comes quoted, bare, after capitals, with "#" round the "=", before another parameter,
  // and after a "Name" that has no "=". The decoder must find the same name in all of them.
  const char* nameLines[] = {
      "Content-Disposition:#attachment;#filename=\"%\"",
      "name=\"%\"",
      "NAME=%",
      "X-Name#=#%",
      "Content-Type:#application/octet-stream;#name=%;#x-size=1",
      "X-Name:#%;#Name=\"%\"",
  };
  std::vector<std::string> lines;
  if (Below(random, 5) == 0) lines.push_back("");  // an empty line before the name does no harm
  for (size_t i = Below(random, 3); i > 0; --i) lines.push_back(FillerLine(random));
  lines.push_back(nameLines[Below(random, std::size(nameLines))]);
  for (size_t i = Below(random, 3); i > 0; --i) lines.push_back(FillerLine(random));
  std::string joined;
  // "^" separates the lines and none follows the last. An empty first line followed by "NAME=%"
  // gives "^NAME=%".
  for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "^" : "") + lines[i];
  return joined;
}

// The switches of one encoder run, and what they mean for the check.
struct EncoderSwitches {
  std::vector<std::string> args;
  std::string what;
  std::string closingLine = "--=====================--";  // lower-cased, as the encoder stores /B
};

// Each switch is left out in one case of five, independently of the other. Without /B the closing
// line keeps its default.
EncoderSwitches RandomSwitches(Random& random) {
  EncoderSwitches s;
  if (Below(random, 5) != 0) {
    std::string boundary = RandomText(random, kBoundaryChars, 1, 40);
    s.args.push_back("/B" + boundary);
    s.what += " /B" + boundary;
    // The argument was stored before this, so the encoder gets the boundary with its capitals. The
    // cast is needed because tolower is undefined for negative values.
    for (char& c : boundary) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    s.closingLine = "--" + boundary + "--";
  }
  if (Below(random, 5) != 0) {
    std::string headerTemplate = RandomTemplate(random);
    s.args.push_back("/H" + headerTemplate);
    s.what += " /H" + headerTemplate;
  }
  return s;
}

// Never gives zero. It needs largest >= 54, or the second case would draw from nothing, and that
// case can pass largest by up to two bytes.
size_t RandomSize(Random& random, size_t largest) {
  switch (Below(random, 4)) {
    case 0: return 1 + Below(random, 3);
    case 1:
      return 54 * (1 + Below(random, largest / 54)) + Below(random, 3);  // whole lines and a little
    default: return 1 + Below(random, largest);
  }
}

std::string RandomBytes(Random& random, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// One text holding one to three encoded files, decoded in keep-reading mode.
void SingleTextCase(uint64_t seed) {
  Random random(seed);
  Workdir wd;
  const std::string replay = testkit::Replay(seed);
  std::string mail;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  Lines expected;
  for (size_t j = 0, count = 1 + Below(random, 3); j < count; ++j) {
    const std::string name = "in" + std::to_string(j) + "_" + std::to_string(seed % 1000) + ".dat";
    const std::string bytes = RandomBytes(random, RandomSize(random, 20000));
    wd.Write(name, bytes);
    EncoderSwitches sw = RandomSwitches(random);
    std::vector<std::string> args = {name};
    args.insert(args.end(), sw.args.begin(), sw.args.end());
    testkit::RunResult enc = testkit::RunKit("armortxt", wd.path, args);
    // ASSERT leaves only this function, which must return void for it; the test then goes on with
    // the next seed.
    ASSERT_EQ(enc.status, 0) << replay << sw.what;
    const std::string encodedName =
        "in" + std::to_string(j) + "_" + std::to_string(seed % 1000) + ".64";
    ASSERT_TRUE(wd.Exists(encodedName)) << replay << sw.what << "\n" << enc.err;
    const std::string encoded = wd.Read(encodedName);
    EXPECT_NE(encoded.find("\r\n" + sw.closingLine + "\r\n"), std::string::npos)
        << replay << sw.what;
    mail += encoded;
    // With the input gone, the decoder has no existing file to ask about, and the comparison below
    // reads what it wrote.
    std::filesystem::remove(wd / name);
    files.emplace_back(name, bytes);
    expected.push_back("Creating file: \"" + name + "\"...");
  }
  expected.push_back("No more filename strings found in file.");
  wd.Write("mail.txt", mail);
  testkit::RunResult dec = testkit::RunKit("unarmtxt", wd.path, {"mail.txt"});
  EXPECT_EQ(testkit::AfterBanner(dec.err), expected) << replay;
  for (const auto& [name, bytes] : files) {
    EXPECT_TRUE(wd.Read(name) == bytes)
        << replay << ": " << name << " (" << bytes.size() << " bytes)";
  }
}

// A multi-part set, joined with /M.
void SetCase(uint64_t seed) {
  Random random(seed);
  Workdir wd;
  const std::string replay = testkit::Replay(seed);
  const unsigned kilobytes = 5 + static_cast<unsigned>(Below(random, 8));
  // For 5 kilobytes this is 10294 / 108 = 95 lines, or 5130 bytes in a part.
  const size_t linesPerPart = (kilobytes * 2048 + 54) / 108;  // kilobytes * 1024 / 54, rounded
  const size_t perPart = linesPerPart * 54;
  // One set in three fills its last part exactly, where a slip would add an empty part or lose
  // one.
  const std::string bytes =
      RandomBytes(random, Below(random, 3) == 0 ? perPart * (1 + Below(random, 3))
                                                : RandomSize(random, 4 * perPart));
  // Rounds up: 5130 bytes at 5 kilobytes are one part, 5131 are two.
  const size_t parts = (bytes.size() + perPart - 1) / perPart;
  // A name piece of up to six characters stays whole in the parts' names; a longer one is cut.
  const std::string name =
      (Below(random, 2) ? "s" : "longname") + std::to_string(seed % 1000) + ".bin";
  wd.Write(name, bytes);
  EncoderSwitches sw = RandomSwitches(random);
  std::vector<std::string> args = {name, "/M" + std::to_string(kilobytes)};
  args.insert(args.end(), sw.args.begin(), sw.args.end());
  testkit::RunResult enc = testkit::RunKit("armortxt", wd.path, args);
  ASSERT_EQ(enc.status, 0) << replay;
  Lines encLines = testkit::AfterBanner(enc.err);
  ASSERT_FALSE(encLines.empty()) << replay << sw.what << "\n" << enc.err;
  EXPECT_EQ(encLines[0], "Making " + std::to_string(parts) + " files with " +
                             std::to_string(linesPerPart) + " lines (" + std::to_string(kilobytes) +
                             " kilobytes) in each.")
      << replay;
  std::filesystem::remove(wd / name);
  // "longname7.bin" gives "longna" and parts "longna01.64" onwards, while "s7.bin" keeps "s7".
  const std::string stem = name.substr(0, std::min<size_t>(6, name.find('.')));
  testkit::RunResult dec = testkit::RunKit("unarmtxt", wd.path, {stem + "??.64", "/M"});
  Lines lines = testkit::AfterBanner(dec.err);
  ASSERT_GE(lines.size(), parts + 3) << replay << sw.what << "\n" << dec.err;
  EXPECT_EQ(lines[0], "Writing to \"" + name + "\"...") << replay;
  for (size_t p = 1; p <= parts; ++p) {
    EXPECT_EQ(lines[p], "Reading/processing: \"" + stem + (p < 10 ? "0" : "") + std::to_string(p) +
                            ".64\"...")
        << replay;
  }
  EXPECT_EQ(lines[parts + 2], "Processing complete.") << replay << sw.what;
  EXPECT_TRUE(wd.Read(name) == bytes)
      << replay << ": " << bytes.size() << " bytes in " << parts << " parts," << sw.what;
}

TEST(Differential, EncoderAndDecoderRoundTrip) {
  testkit::Seeds seeds = testkit::SeedsFor(30);
  for (uint64_t seed : seeds.list) {
    // Even seeds: a text of single files; odd seeds: a set.
    if (seed % 2 == 0) {
      SingleTextCase(seed);
    } else {
      SetCase(seed);
    }
  }
  std::cout << "round trips through armortxt and unarmtxt: " << seeds.list.size() << " (seeds "
            << seeds.list.front() << " to " << seeds.list.back() << ")\n";
  RecordProperty("round_trips", static_cast<int>(seeds.list.size()));
}

}  // namespace
