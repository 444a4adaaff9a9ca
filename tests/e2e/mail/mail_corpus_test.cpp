// Every message of the corpus: the files and bytes unarmtxt brings back are
// the ones Python's email package extracts from the same message.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "mail_helpers.h"
#include "process.h"

namespace {

using mailtest::FilesIn;

struct Corpus {
  testkit::Workdir dir;
  std::map<std::string, std::string> status;  // case -> "made" or "skipped: why"
  bool made = false;
};

Corpus* g_corpus = nullptr;

class MailCorpus : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    g_corpus = new Corpus;
    if (!mailtest::HavePython()) return;
    std::string command = std::string("python3 ") + MAIL_TEST_DIR + "/make_corpus.py " +
                          g_corpus->dir.path + "/corpus > " + g_corpus->dir.path + "/make.log 2>&1";
    if (std::system(command.c_str()) != 0) return;
    std::ifstream manifest(g_corpus->dir.path + "/corpus/manifest.txt");
    std::string line;
    while (std::getline(manifest, line)) {
      size_t blank = line.find(' ');
      g_corpus->status[line.substr(0, blank)] = line.substr(blank + 1);
    }
    g_corpus->made = true;
  }
  static void TearDownTestSuite() {
    delete g_corpus;
    g_corpus = nullptr;
  }
};

std::string MessagePath(const std::string& name) {
  for (const char* ext : {".eml", ".mbox"}) {
    std::string path = g_corpus->dir.path + "/corpus/" + name + ext;
    if (std::ifstream(path).good()) return path;
  }
  return {};
}

TEST_P(MailCorpus, GivesWhatPythonsEmailExtracts) {
  if (!mailtest::HavePython()) GTEST_SKIP() << "python3 with its email package is not installed";
  ASSERT_TRUE(g_corpus->made) << "the corpus could not be made: " << g_corpus->dir.Read("make.log");
  const std::string name = GetParam();
  auto it = g_corpus->status.find(name);
  ASSERT_NE(it, g_corpus->status.end()) << name << " is not in the manifest";
  if (it->second != "made") GTEST_SKIP() << name << ": " << it->second;
  const std::string message = MessagePath(name);
  ASSERT_FALSE(message.empty()) << name;

  testkit::Workdir ours;
  testkit::RunResult r = testkit::RunKit("unarmtxt", ours.path, {message});
  EXPECT_FALSE(r.timedOut) << name;
  EXPECT_EQ(r.status, 0) << name << "\n" << r.err;

  testkit::Workdir theirs;
  std::string command = std::string("python3 ") + MAIL_TEST_DIR + "/python_extract.py '" + message +
                        "' '" + theirs.path + "/x'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  auto expected = FilesIn(theirs.path + "/x");
  auto got = FilesIn(ours.path);
  EXPECT_FALSE(expected.empty()) << name << ": Python found no file";
  std::vector<std::string> expectedNames, gotNames;
  for (auto& [file, bytes] : expected) expectedNames.push_back(file);
  for (auto& [file, bytes] : got) gotNames.push_back(file);
  EXPECT_EQ(gotNames, expectedNames) << name << "\n" << r.err;
  for (auto& [file, bytes] : expected) {
    auto mine = got.find(file);
    if (mine == got.end()) continue;
    EXPECT_TRUE(mine->second == bytes)
        << name << ": " << file << " differs (" << mine->second.size() << " bytes, " << bytes.size()
        << " expected)";
  }
  auto lines = mailtest::AfterBanner(r.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "No more filename strings found in file.") << name;
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.rfind("Creating file: \"", 0) == 0; }),
      static_cast<long>(expected.size()))
      << name << "\n"
      << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Clients, MailCorpus,
    ::testing::Values("python_names_lf", "python_names_crlf", "python_html_inline_lf",
                      "python_html_inline_crlf", "python_rfc822", "mutt_attachments",
                      "snail_attachments", "mailutils_attachments", "mime_construct_attachments",
                      "swaks_attachment", "mpack_attachment", "perl_email_mime", "nmh_mhbuild",
                      "several_messages", "outlook_folded_2047", "apple_mail_2231", "html_meta",
                      "two_same_name"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
