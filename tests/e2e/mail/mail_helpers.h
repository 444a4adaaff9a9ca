// Pieces of the mail tests: reading back what the decoder left in its
// directory and printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "lines.h"
#include "workdir.h"

namespace mailtest {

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

// The console lines after the banner's four. Unlike testkit::AfterBanner it
// drops a CR before each LF and the empty lines at the end.
inline std::vector<std::string> AfterBanner(const std::string& err) {
  std::vector<std::string> lines = testkit::SplitLines(err);
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  if (lines.size() >= 4) lines.erase(lines.begin(), lines.begin() + 4);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

inline bool HavePython() {
  return std::system("python3 -c 'import email, mailbox' >/dev/null 2>&1") == 0;
}

}  // namespace mailtest
