#include "platform/pathsplit.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
  const char* path;
  const char* directory;
  const char* name;
  const char* extension;
};

TEST(SplitPath, PiecesAreKeptWhole) {
  const SplitCase cases[] = {
      {"report.doc", "", "report", ".doc"},
      {"data/report.doc", "data/", "report", ".doc"},
      {"/a/b/c", "/a/b/", "c", ""},
      {"photos.tar.gz", "", "photos", ".tar.gz"},  // the first full stop starts the extension
      {"averyveryverylongname.extension", "", "averyveryverylongname", ".extension"},
      {".env", "", ".env", ""},  // a leading dot is part of the name
      {".env.local", "", ".env", ".local"},
      {"..x.y", "", "..x", ".y"},
      {"..", "", "..", ""},
      {"dir/.env", "dir/", ".env", ""},
      {"Report.DOC", "", "Report", ".DOC"},
      {"dir.d/file", "dir.d/", "file", ""},
      {"dir/", "dir/", "", ""},
      {"", "", "", ""},
      {"c:\\dos\\x.txt", "", "c:\\dos\\x", ".txt"},  // only "/" separates here
  };
  for (const SplitCase& c : cases) {
    platform::PathPieces p = platform::SplitPath(c.path);
    EXPECT_EQ(p.directory, c.directory) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.extension, c.extension) << c.path;
  }
}

}  // namespace
