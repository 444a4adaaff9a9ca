// Pieces of the mail tests: running the decoder on a message in a directory
// of its own, and reading back what it left there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "workdir.h"

namespace mailtest {

inline e2e::RunResult Unarmtxt(const std::string& dir, std::vector<std::string> args, int timeoutMs = 60000) {
  e2e::NoTtyOptions o;
  o.argv = {e2e::kitBinary("unarmtxt")};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = dir;
  o.timeoutMs = timeoutMs;
  return e2e::runNoTty(o);
}

// Every regular file under dir, by its path below dir, with its bytes.
inline std::map<std::string, std::string> FilesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream f(entry.path(), std::ios::binary);
    files[std::filesystem::relative(entry.path(), dir).string()] =
        std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  return files;
}

// The console lines after the banner's four.
inline std::vector<std::string> AfterBanner(const std::string& err) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  if (lines.size() >= 4) lines.erase(lines.begin(), lines.begin() + 4);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

inline bool HavePython() { return std::system("python3 -c 'import email, mailbox' >/dev/null 2>&1") == 0; }

}  // namespace mailtest
