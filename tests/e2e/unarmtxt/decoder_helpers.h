// Shared pieces of the decoder's end-to-end tests: checking the decoder's banner,
// and writing encoded texts the way other programs lay them out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lines.h"
#include "pty_harness.h"
#include "workdir.h"

namespace dec {

constexpr int kWaitMs = 10000;

inline e2e::PtyOptions DecoderOnPty(const testkit::Workdir& wd, std::vector<std::string> args) {
  e2e::PtyOptions o;
  o.argv = {testkit::KitBinary("unarmtxt")};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = wd.path;
  return o;
}

// What follows the banner's four lines, the banner checked on the way.
inline std::vector<std::string> AfterBanner(const testkit::RunResult& r) {
  std::vector<std::string> lines = testkit::SplitLines(r.err);
  EXPECT_GE(lines.size(), 4u) << r.err;
  if (lines.size() < 4) return {};
  EXPECT_EQ(lines[1], "UNARMTXT -- Internet Base-64 Decoder for DOS");
  EXPECT_EQ(lines[2], "Program written by Verrill.");
  return testkit::AfterBanner(r.err);
}

inline bool Have(const std::string& tool) {
  return testkit::RunProgram({{"sh", "-c", "command -v " + tool}}).status == 0;
}

// A MIME part as a hand-written mail would carry it.
inline std::string Part(const std::string& name, const std::string& base64Lines,
                        const std::string& eol = "\r\n") {
  std::string text = "From: someone\nSubject: files\n\n--b\n";
  text += "Content-Type: application/octet-stream; name=\"" + name + "\"" + eol;
  text += "Content-Transfer-Encoding: base64" + eol + eol;
  text += base64Lines + eol + "--b--" + eol;
  return text;
}

// base64 -w WIDTH of bytes, with LF line ends.
inline std::string CoreutilsEncode(const testkit::Workdir& wd, const std::string& bytes,
                                   int width) {
  wd.Write("plain.tmp", bytes);
  testkit::RunResult r =
      testkit::RunProgram({{"base64", "-w", std::to_string(width), "plain.tmp"}, wd.path});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out.substr(0, r.out.size() - 1);  // without its last LF
}

inline std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace dec
