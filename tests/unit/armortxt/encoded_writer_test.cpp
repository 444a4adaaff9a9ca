#include "encoded_writer.h"
#include "base64_encode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "workdir.h"

namespace {

using armortxt::DateText;
using armortxt::EncodeRequest;
using armortxt::ExpandHeaderTemplate;

TEST(DateText, WeekdayMonthDayYear) {
  EXPECT_EQ(DateText({1997, 1, 3, 5}), "Friday, January 3, 1997");
  EXPECT_EQ(DateText({1998, 9, 30, 3}), "Wednesday, September 30, 1998");
  EXPECT_EQ(DateText({2026, 12, 22, 2}), "Tuesday, December 22, 2026");
  EXPECT_EQ(DateText({2000, 2, 27, 0}), "Sunday, February 27, 2000");
}

TEST(ExpandHeaderTemplate, Substitutions) {
  struct Case {
    const char* headerTemplate;
    const char* fileName;
    const char* expansion;
  };
  const Case cases[] = {
      {"x-name:#%^x-size:#none", "a.bin", "x-name: a.bin\r\nx-size: none"},
      {"%%", "f", "ff"},
      {"a^", "f", "a\r\n"},
      {"###", "f", "   "},
      {"", "f", ""},
      {"name=\"%\"", "photos.tar.gz", "name=\"photos.tar.gz\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandHeaderTemplate(c.headerTemplate, c.fileName), c.expansion) << c.headerTemplate;
  }
  EXPECT_EQ(ExpandHeaderTemplate(armortxt::kDefaultHeaderTemplate, "report.doc"),
            "Content-Description: File encoded with ARMORTXT.EXE.\r\n"
            "Content-Disposition: attachment; filename=\"report.doc\"\r\n"
            "Content-Transfer-Encoding: BASE64\r\n"
            "Content-Type: application/octet-stream");
  EXPECT_EQ(std::string(armortxt::kDefaultHeaderTemplate).size(), 171u);
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
  return lines;
}

struct Encoded {
  uint8_t result;
  std::vector<std::string> lines;
};

// Encodes the input file from its current position into a new file.
Encoded EncodeInto(platform::InFile& in, const testkit::Workdir& dir, const std::string& outName,
                   const EncodeRequest& request) {
  platform::OutFile out;
  EXPECT_EQ(out.Create(dir / outName), 0);
  uint8_t result = armortxt::WriteEncodedFile(in, out, request);
  EXPECT_EQ(out.Close(), 0);
  return {result, SplitCrLf(ReadAll(dir / outName))};
}

EncodeRequest SingleFile(const std::string& inputName) {
  EncodeRequest r;
  r.inputName = inputName;
  r.boundary = "=====================";
  return r;
}

std::string DateLine() {
  return ">-=File was created on " + DateText(platform::GetSystemDate()) + "=-<";
}

TEST(WriteEncodedFile, SingleFileFormatByteForByte) {
  testkit::Workdir dir;
  dir.Write("f.bin", "foobar!");
  platform::InFile in;
  ASSERT_EQ(in.Open(dir / "f.bin"), 0);
  Encoded e = EncodeInto(in, dir, "f.64", SingleFile("some/dir/f.bin"));
  EXPECT_EQ(e.result, 0);
  const std::vector<std::string> expected = {
      ">-=Encoded using Verrill's Base-64 Encoder=-<",
      DateLine(),
      "",
      "--=====================",
      "Content-Description: File encoded with ARMORTXT.EXE.",
      "Content-Disposition: attachment; filename=\"f.bin\"",
      "Content-Transfer-Encoding: BASE64",
      "Content-Type: application/octet-stream",
      "",
      "Zm9vYmFyIQ==",
      "",
      "--=====================--",
  };
  EXPECT_EQ(e.lines, expected);
}

TEST(WriteEncodedFile, BodyLinesBySize) {
  struct Case {
    size_t size;
    std::vector<size_t> lineLengths;
    const char* lastEnd;  // how the last line ends
  };
  const Case cases[] = {
      {1, {4}, "=="},      {2, {4}, "="},       {3, {4}, ""},
      {54, {72}, ""},      {55, {72, 4}, "=="}, {57, {72, 4}, ""},
      {108, {72, 72}, ""}, {200, {72, 72, 72, 52}, "="},
  };
  for (const Case& c : cases) {
    testkit::Workdir dir;
    dir.Write("f", std::string(c.size, 'x'));
    platform::InFile in;
    ASSERT_EQ(in.Open(dir / "f"), 0);
    Encoded e = EncodeInto(in, dir, "f.64", SingleFile("f"));
    ASSERT_EQ(e.result, 0);
    std::vector<std::string> body(e.lines.begin() + 9, e.lines.end() - 2);
    ASSERT_EQ(body.size(), c.lineLengths.size()) << c.size;
    for (size_t i = 0; i < body.size(); ++i) EXPECT_EQ(body[i].size(), c.lineLengths[i]) << c.size;
    std::string last = body.back();
    size_t pads = last.size() - last.find_last_not_of('=') - 1;
    EXPECT_EQ(pads, std::string(c.lastEnd).size()) << c.size;
    EXPECT_TRUE(in.AtEnd());
  }
}

TEST(WriteEncodedFile, EmptyInputKeepsOnlyTheHeader) {
  testkit::Workdir dir;
  dir.Write("empty", "");
  for (bool multi : {false, true}) {
    platform::InFile in;
    ASSERT_EQ(in.Open(dir / "empty"), 0);
    EncodeRequest r = SingleFile("empty");
    r.multiPart = multi;
    r.linesPerPart = 95;
    r.partNumber = 1;
    Encoded e = EncodeInto(in, dir, multi ? "m.64" : "s.64", r);
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.lines.size(), multi ? 10u : 9u);
  }
}

TEST(WriteEncodedFile, MultiPartCutsAtLineEndsAndCarriesPartLine) {
  testkit::Workdir dir;
  std::mt19937 random(11);
  std::string data(54 * 95 * 2 + 1, '\0');
  for (char& c : data) c = static_cast<char>(random());
  dir.Write("in", data);
  platform::InFile in;
  ASSERT_EQ(in.Open(dir / "in"), 0);
  std::vector<std::vector<std::string>> parts;
  for (unsigned part = 1; in.Position() < in.Size(); ++part) {
    EncodeRequest r = SingleFile("in");
    r.multiPart = true;
    r.linesPerPart = 95;
    r.partNumber = part;
    r.partCount = 3;
    r.boundary = "myboundary";
    Encoded e = EncodeInto(in, dir, "p" + std::to_string(part), r);
    ASSERT_EQ(e.result, 0);
    EXPECT_EQ(e.lines[2], ">-=This file is part #" + std::to_string(part) + " of #3=-<");
    EXPECT_EQ(e.lines[4], "--myboundary");
    EXPECT_EQ(e.lines.back(), "--myboundary--");
    parts.push_back(std::vector<std::string>(e.lines.begin() + 10, e.lines.end() - 2));
  }
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].size(), 95u);
  EXPECT_EQ(parts[1].size(), 95u);
  for (const auto& part : {parts[0], parts[1]}) {
    for (const std::string& line : part) EXPECT_EQ(line.find('='), std::string::npos);
  }
  const uint8_t last = static_cast<uint8_t>(data.back());
  std::string lastLine = {armortxt::kBase64Alphabet[last >> 2], armortxt::kBase64Alphabet[(last & 3) << 4],
                          '=', '='};
  EXPECT_EQ(parts[2], std::vector<std::string>{lastLine});
}

}  // namespace
