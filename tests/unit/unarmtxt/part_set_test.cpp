/*
 * Checks how the parts of a split file are recognised, put in order and measured, and the messages
 * given when they don't fit. ReadPartLine turns a marker line into a number and a count; CheckPart
 * weighs it against a PartSet that remembers what joined before; CheckPartSize then compares the
 * bytes, and CheckSetEnd looks for parts that never came. PartVerdictLine words each verdict, with
 * an empty text when there is nothing to say. PartLineWatch sits between a line source and the
 * mail reader and picks up the marker as lines pass through.
 */
#include "part_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes.h"
#include "mime_reader.h"

namespace {

using unarmtxt::PartLine;
using unarmtxt::ReadPartLine;

// A part line has to fill its line apart from blanks around it, match in upper and lower case, and
// carry both "#" signs. The number runs from 1 to the count, and the count goes no higher than 99,
// so "#3 of #2" and "#1 of #100" are refused outright.
TEST(ReadPartLine, TheKitsLineOnly) {
  struct Case {
    const char* line;
    unsigned number;  // 0: not a part line
    unsigned count;
  };
  const Case cases[] = {
      {">-=This file is part #1 of #3=-<", 1, 3},
      {">-=This file is part #99 of #99=-<", 99, 99},
      {"  >-=This file is part #2 of #3=-<  ", 2, 3},  // blanks a mail may add
      {">-=This file is part #3 of #2=-<", 0, 0},      // no set has it
      {">-=This file is part #0 of #2=-<", 0, 0},
      {">-=This file is part #1 of #0=-<", 0, 0},
      {">-=This file is part #1 of #100=-<", 0, 0},
      {">-=This file is part #1 of #3=-< and more", 0, 0},
      {">-=this file is part #1 of #3=-<", 0, 0},
      {">-=This file is part # of #3=-<", 0, 0},
      {">-=This file is part #1 of 3=-<", 0, 0},
      {">-=This file is part #1234 of #3=-<", 0, 0},
      {">-=Encoded using Verrill's Base-64 Encoder=-<", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    std::optional<PartLine> part = ReadPartLine(c.line);
    EXPECT_EQ(part.has_value(), c.number != 0) << c.line;
    // A mismatch was recorded above without ending the test, so an empty optional has to be kept
    // from the lines below.
    if (!part || c.number == 0) continue;
    EXPECT_EQ(part->number, c.number) << c.line;
    EXPECT_EQ(part->count, c.count) << c.line;
  }
}

struct Part {
  const char* partName;  // the file of the part
  unsigned number;       // 0: no part line
  unsigned count;
  const char* fileName;  // the name in its header
};

struct SetCase {
  const char* what;
  std::vector<Part> parts;
  size_t joined;     // parts that join before the check stops the set
  std::string line;  // empty: the set is whole (or has no part lines)
};

// Joins the parts one after another as the decoder does, and says what stopped it.
void RunSet(const SetCase& c) {
  // Carried through the whole run: each CheckPart call judges a part by what the earlier calls
  // left in the set.
  unarmtxt::PartSet set;
  size_t joined = 0;
  std::string line;
  for (const Part& p : c.parts) {
    std::optional<PartLine> part;
    // Left empty when the table has 0, since "no part line" is a case of its own and not part
    // number 0.
    if (p.number != 0) part = PartLine{p.number, p.count};
    unarmtxt::PartVerdict v = unarmtxt::CheckPart(set, part, p.fileName);
    if (v.check != unarmtxt::PartCheck::Joins) {
      // The part's own file name goes into the message only here; CheckPart decides without it.
      // The refused part isn't counted in `joined`.
      line = unarmtxt::PartVerdictLine(v, p.partName);
      break;
    }
    ++joined;
  }
  // The end of the set is looked at only if no part was refused. A missing last part can show up
  // nowhere else, because the parts that did come were all in order.
  if (line.empty() && joined == c.parts.size()) {
    line = unarmtxt::PartVerdictLine(unarmtxt::CheckSetEnd(set), "");
  }
  EXPECT_EQ(joined, c.joined) << c.what;
  EXPECT_EQ(line, c.line) << c.what;
}

// The first part settles the rules. If it has a part line, each later one needs the next number,
// the same count and the same file name: after #1 of #3, a #3 is refused because #2 is missing,
// even though #2 follows. If the first part has none, later part lines are held only to their
// place in the join, so #2 may come second under another name, but #1 may not.
TEST(CheckPart, SetsAsTheyCome) {
  const SetCase cases[] = {
      {"a whole set",
       {{"p01.64", 1, 3, "p.jpg"}, {"p02.64", 2, 3, "p.jpg"}, {"p03.64", 3, 3, "p.jpg"}},
       3,
       ""},
      {"a set of one", {{"p01.64", 1, 1, "p.jpg"}}, 1, ""},
      {"no part lines: joined as they come", {{"a.64", 0, 0, "x"}, {"b.64", 0, 0, "y"}}, 2, ""},
      {"a middle part missing",
       {{"photo01.64", 1, 3, "photo.jpg"}, {"photo03.64", 3, 3, "photo.jpg"}},
       1,
       "Part #2 of #3 is missing: \"photo03.64\" is part #3."},
      {"the first part missing",
       {{"p02.64", 2, 2, "p.jpg"}},
       0,
       "Part #1 of #2 is missing: \"p02.64\" is part #2."},
      {"the last part missing",
       {{"p01.64", 1, 3, "p.jpg"}, {"p02.64", 2, 3, "p.jpg"}},
       2,
       "Part #3 of #3 is missing: no more files fit the search pattern."},
      {"a part twice",
       {{"p01.64", 1, 3, "p.jpg"}, {"p02.64", 2, 3, "p.jpg"}, {"p02b.64", 2, 3, "p.jpg"}},
       2,
       "\"p02b.64\" is part #2 of #3 again."},
      {"out of order",
       {{"a.64", 1, 3, "p.jpg"}, {"b.64", 3, 3, "p.jpg"}, {"c.64", 2, 3, "p.jpg"}},
       1,
       "Part #2 of #3 is missing: \"b.64\" is part #3."},
      {"another count",
       {{"p01.64", 1, 3, "p.jpg"}, {"q02.64", 2, 4, "p.jpg"}},
       1,
       "\"q02.64\" is from another set: it is part #2 of #4, not of #3."},
      {"another file",
       {{"p01.64", 1, 2, "p.jpg"}, {"q02.64", 2, 2, "q.jpg"}},
       1,
       "\"q02.64\" is from another set: it holds \"q.jpg\", not \"p.jpg\"."},
      {"a part without a part line in a marked set",
       {{"p01.64", 1, 2, "p.jpg"}, {"z.64", 0, 0, "p.jpg"}},
       1,
       "\"z.64\" is from another set: it has no part line."},
      {"an unmarked first part: a later part line need only give its place",
       {{"z.64", 0, 0, "p.jpg"}, {"p02.64", 2, 2, "q.jpg"}},
       2,
       ""},
      {"the whole file's text first, then the set's first part",
       {{"photo.64", 0, 0, "photo.jpg"},
        {"photo01.64", 1, 8, "photo.jpg"},
        {"photo02.64", 2, 8, "photo.jpg"}},
       1,
       "\"photo01.64\" is part #1 of #8, not #2 of the join: the first file read has no part "
       "line."},
      {"an unmarked first part, then a part line further on than its place",
       {{"a.64", 0, 0, "p.jpg"}, {"b.64", 0, 0, "p.jpg"}, {"p04.64", 4, 4, "p.jpg"}},
       2,
       "\"p04.64\" is part #4 of #4, not #3 of the join: the first file read has no part line."},
      {"an unmarked first part, later ones at their places",
       {{"p01.64", 0, 0, "p.jpg"}, {"p02.64", 2, 3, "p.jpg"}, {"p03.64", 3, 3, "p.jpg"}},
       3,
       ""},
  };
  // RunSet puts `what` in its failure messages, which tells the cases apart, and carries on to the
  // next case after a failure.
  for (const SetCase& c : cases) RunSet(c);
}

// The watch sees the lines that the header scan reads, and only the first
// part line among them counts.
// A marked set's parts each hold the same bytes but the last, which holds no
// more: a part that held fewer lost some on the way.
TEST(CheckPartSize, APartThatHoldsLessThanItsSetsIsCutShort) {
  struct Case {
    const char* why;
    unsigned count;  // 0: a set without part lines
    std::vector<uint64_t> bytes;
    std::string said;  // at the last part given; empty: it joins
  };
  // The first part sets the measure. With 540 and then 300 of three, the second isn't the last and
  // so is itself short. With 300 and then 540 of two, the last part may not hold more than the
  // others, so the blame falls on the first. A last part of 100 after two of 540 is as it should
  // be.
  const Case cases[] = {
      {"a whole set", 3, {540, 540, 100}, ""},
      {"the last part as long as the others", 2, {540, 540}, ""},
      {"a part between cut short",
       3,
       {540, 300},
       "Part #2 of #3 is cut short: it holds 300 bytes where part #1 holds 540."},
      {"the last part longer: the first is the short one",
       2,
       {300, 540},
       "Part #1 of #2 is cut short: it holds 300 bytes where part #2 holds 540."},
      {"a set of one part", 1, {100}, ""},
      {"another program's set is not measured", 0, {540, 300, 900}, ""},
  };
  for (const Case& c : cases) {
    unarmtxt::PartSet set;
    std::string said;
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      std::optional<unarmtxt::PartLine> line;
      // Numbered in the order given, so the place is right each time and the size alone can be at
      // fault.
      if (c.count != 0) line = unarmtxt::PartLine{static_cast<unsigned>(i + 1), c.count};
      // CheckPart comes first for each part, as it enters the part in the set that CheckPartSize
      // then measures against.
      ASSERT_EQ(unarmtxt::CheckPart(set, line, "p.jpg").check, unarmtxt::PartCheck::Joins) << c.why;
      // Overwritten on each pass, so the comparison after the loop is about the last part in the
      // list.
      said = unarmtxt::PartVerdictLine(unarmtxt::CheckPartSize(set, c.bytes[i]), "");
    }
    EXPECT_EQ(said, c.said) << c.why;
  }
}

TEST(PartLineWatch, SeesThePartLineBeforeTheHeader) {
  struct Case {
    std::vector<std::string> text;
    // In the last case two part lines come before the header, and the first, #1, must be the one
    // that is kept.
    unsigned number;  // 0: none seen
  };
  const Case cases[] = {
      {{">-=Encoded using Verrill's Base-64 Encoder=-<",
        ">-=File was created on Friday, January 3, 1997=-<", ">-=This file is part #2 of #3=-<", "",
        "--=====", "Content-Disposition: attachment; filename=\"p.jpg\"", "", "TWFu"},
       2},
      {{"--=====", "Content-Disposition: attachment; filename=\"p.jpg\"", "", "TWFu"}, 0},
      {{">-=This file is part #1 of #2=-<", ">-=This file is part #2 of #2=-<", "name=p.jpg", "",
        "TWFu"},
       1},
  };
  for (const Case& c : cases) {
    unarmtxt_test::TableLines lines(c.text);
    using Watch = unarmtxt::PartLineWatch<unarmtxt_test::TableLines>;
    Watch watch{lines, std::nullopt};
    std::vector<std::string> said;
    const unarmtxt::MessageSink say{&said};
    // The reader gets the watch in place of the lines, so what it reads while looking for the
    // header passes through the watch.
    unarmtxt::MailReader<Watch> reader(watch, say);
    const unarmtxt::MailFile found = reader.Next(true);
    EXPECT_EQ(found.outcome, unarmtxt::MailFile::Outcome::Found) << c.text[0];
    EXPECT_EQ(found.name, "p.jpg");
    EXPECT_EQ(watch.seen.has_value(), c.number != 0) << c.text[0];
    if (watch.seen) {
      EXPECT_EQ(watch.seen->number, c.number) << c.text[0];
    }
    unarmtxt_test::MemorySink sink;
    // Decoding goes on with the same reader after the header. "TWFu" is Base64 for "Man", so a
    // watch that lost or repeated a line would show up here.
    EXPECT_EQ(reader.Decode(found, found.name, sink, say).result, unarmtxt::kSuccess);
    EXPECT_EQ(sink.bytes, "Man") << "the reader left the text at its data";
  }
}

}  // namespace

namespace {

// Lines that an engine passes over from the buffer are never read by the
// watch: while it watches, the buffer ends before a possible part line.
TEST(PartLineWatch, HandsOutNoBufferedPartLineWhileWatching) {
  const std::string part = ">-=This file is part #1 of #2=-<";
  struct Case {
    std::vector<std::string> lines;
    bool watching;
    size_t ahead;  // bytes handed out
    const char* why;
  };
  // Each line counts with its line end: "abc" is 4 bytes and "TWFu" 5. In the first case the part
  // line has two blanks in front, and the buffer must end before those blanks, at the start of the
  // line, so that the line is later read whole.
  const std::vector<Case> cases = {
      {{"abc", "  " + part, "TWFu"}, true, 4, "up to the line the part line is on"},
      {{part, "TWFu"}, true, 0, "a part line first: nothing"},
      {{"abc", part, "TWFu"}, false, 4 + part.size() + 1 + 5, "not watching: the whole buffer"},
      {{"abc", "def"}, true, 8, "no part line: the whole buffer"},
  };
  for (const Case& c : cases) {
    unarmtxt_test::BufferedText text(c.lines, 1 << 20);
    // The flag is given outright here; when it is off, the watch has no reason to hold anything
    // back and passes on the whole buffer, part line included.
    unarmtxt::PartLineWatch<unarmtxt_test::BufferedText> watch{text, std::nullopt, c.watching};
    EXPECT_EQ(watch.Ahead().size(), c.ahead) << c.why;
  }
}

}  // namespace
