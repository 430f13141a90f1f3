// The example programs over the inputs each promises, and the command lines
// that the README, the examples' README and the manual page show: each must
// run and print what the text says it prints.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runProgram.h"

namespace {

// A final line end is left out before searching backwards, so "a\nb\n" gives end 3, finds the line
// end at 1 and returns "b". For a lone "\n" the search finds that same character, and the start >=
// end test then gives an empty result instead of a start past the end.
std::string lastLine(const std::string& text) {
  if (text.empty()) return "";
  size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
  size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  start = start == std::string::npos || start >= end ? 0 : start + 1;
  return text.substr(start, end - start);
}

// The registers part of the last trace line.
std::string finalRegisters(const std::string& out) {
  std::string line = lastLine(out);
  // The registers start at column 70 of a trace line, after the padded instruction text. The cut
  // keeps the blank before the first register, so expected values begin with a space. A line of 70
  // characters or fewer has no registers part.
  return line.size() > 70 ? line.substr(70) : "";
}

// Splits on white space alone and knows no shell quoting: a documented command must not need
// quotes, as they would reach the program as part of the argument.
std::vector<std::string> words(const std::string& commandLine) {
  std::istringstream in(commandLine);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// A file that cannot be opened gives no lines rather than an error, so callers count the examples
// they checked.
std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool endsWith(const std::string& s, const std::string& tail) {
  // The size test must come first: with a longer tail the unsigned subtraction would wrap and
  // compare would throw.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Each row gives starting registers, the registers to print and their expected final text. Later
// items in a list override earlier ones: "1-5=199999,5=3" leaves r5 = 3, so the sum is 4 * 199999
// + 3 = 799999 and the whole part of its fifth is 159999. Rows of abs-max.txt that start r1 at
// -2147483648 print only r4, since the absolute value of r1 does not fit in 32 bits.
TEST(Examples, FinalRegisters) {
  struct Row {
    const char* program;
    std::string values, print, want;
  } rows[] = {
      {"sbn-povprecje.txt", "1=100,2=101,3=123,4=456,5=576", "1-5,6=povp,7=vsota",
       " r1=100 r2=101 r3=123 r4=456 r5=576 povp=271 vsota=1356"},
      {"sbn-povprecje.txt", "1-5=0", "6=povp,7=vsota", " povp=0 vsota=0"},
      {"sbn-povprecje.txt", "1=4,2-5=0", "6=povp,7=vsota,9", " povp=0 vsota=4 r9=4"},
      {"sbn-povprecje.txt", "1-5=199999,5=3", "6=povp,7=vsota", " povp=159999 vsota=799999"},
      {"sbn-povprecje.txt", "1=999999,2-5=0", "6=povp,7=vsota", " povp=199999 vsota=999999"},
      {"mnozenje.txt", "1=6,2=7", "1-3", " r1=6 r2=7 r3=42"},
      {"mnozenje.txt", "1=9,2=0", "3", " r3=0"},
      {"mnozenje.txt", "1=-5,2=333000", "3", " r3=-1665000"},
      {"mnozenje.txt", "1=65536,2=65536", "3", " r3=0"},  // wraps modulo 2^32
      {"mnozenje.txt", "1=-2147483648,2=333000", "3", " r3=0"},
      {"mnozenje.txt", "1=2147483647,2=333000", "3", " r3=-333000"},
      {"mnozenje.txt", "1=-2147483648,2=0", "3", " r3=0"},
      {"mnozenje.txt", "1=2147483647,2=0", "3", " r3=0"},
      {"deljenje.txt", "1=100,2=7", "3-4", " r3=14 r4=2"},
      {"deljenje.txt", "1=0,2=5", "3-4", " r3=0 r4=0"},
      {"deljenje.txt", "1=6,2=6", "3-4", " r3=1 r4=0"},
      {"deljenje.txt", "1=2147483647,2=7000", "3-4", " r3=306783 r4=2647"},
      {"deljenje.txt", "1=999000,2=3", "3-4", " r3=333000 r4=0"},
      {"deljenje.txt", "1=0,2=1", "3-4", " r3=0 r4=0"},
      {"deljenje.txt", "1=333000,2=1", "3-4", " r3=333000 r4=0"},
      {"deljenje.txt", "1=0,2=2147483647", "3-4", " r3=0 r4=0"},
      {"deljenje.txt", "1=2147483647,2=2147483647", "3-4", " r3=1 r4=0"},
      {"deljenje.txt", "1=2147483647,2=6450", "3-4", " r3=332943 r4=1297"},
      {"nsd.txt", "1=84,2=36", "3", " r3=12"},
      {"nsd.txt", "1=1,2=1", "3", " r3=1"},
      {"nsd.txt", "1=1,2=250000", "3", " r3=1"},
      {"nsd.txt", "1=250000,2=1", "3", " r3=1"},  // exactly 1,000,000 steps
      {"nsd.txt", "1=250000,2=250000", "3", " r3=250000"},
      {"nsd.txt", "1=249998,2=7", "3", " r3=7"},
      {"fibonacci.txt", "1=0", "2", " r2=0"},
      {"fibonacci.txt", "1=1", "2", " r2=1"},
      {"fibonacci.txt", "1=10", "2", " r2=55"},
      {"fibonacci.txt", "1=46", "2", " r2=1836311903"},
      {"abs-max.txt", "1=-5,2=3", "3-4", " r3=5 r4=3"},
      {"abs-max.txt", "1=7,2=-3", "3-4", " r3=7 r4=7"},
      {"abs-max.txt", "1=-8,2=-3", "3-4", " r3=8 r4=-3"},
      {"abs-max.txt", "1=4,2=4", "3-4", " r3=4 r4=4"},
      {"abs-max.txt", "1=0,2=-1", "3-4", " r3=0 r4=0"},
      {"abs-max.txt", "1=-2147483647,2=2147483647", "3-4", " r3=2147483647 r4=2147483647"},
      {"abs-max.txt", "1=2147483647,2=-2147483648", "3-4", " r3=2147483647 r4=2147483647"},
      {"abs-max.txt", "1=-2147483648,2=-1", "4", " r4=-1"},
      {"abs-max.txt", "1=-2147483647,2=-2147483648", "3-4", " r3=2147483647 r4=-2147483647"},
      {"abs-max.txt", "1=2147483647,2=2147483647", "3-4", " r3=2147483647 r4=2147483647"},
      {"abs-max.txt", "1=-2147483648,2=-2147483648", "4", " r4=-2147483648"},
      {"abs-max.txt", "1=-2147483648,2=2147483647", "4", " r4=2147483647"},
      {"odstevanje.txt", "1=1", "1", " r1=0"},
      {"odstevanje.txt", "1=500000", "1", " r1=0"},
      // The idioms of the README.
      {"idiomi/skok.txt", "1=3,2=10", "1-2", " r1=-1 r2=7"},
      {"idiomi/skok.txt", "1=0,2=0", "1-2", " r1=-1 r2=0"},
      {"idiomi/kopiranje.txt", "1=-7", "1-2", " r1=-7 r2=-7"},
      {"idiomi/kopiranje.txt", "1=-2147483648", "1-2", " r1=-2147483648 r2=-2147483648"},
      {"idiomi/sestevanje.txt", "1=5,2=-9", "3", " r3=-4"},
      {"idiomi/sestevanje.txt", "1=2147483647,2=1", "3", " r3=-2147483648"},
      {"idiomi/negacija.txt", "1=5", "2", " r2=-5"},
      {"idiomi/negacija.txt", "1=-2147483648", "2", " r2=-2147483648"},
      {"idiomi/konec.txt", "1=3", "2", " r2=3"},
      {"idiomi/konec.txt", "1=-3", "2", " r2=2004"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.program) + " " + row.values);
    // The examples folder is the working directory, so the program names in the rows are relative
    // to it.
    Ran ran = runProgram(PLAVEC_EXAMPLES_DIR, {row.program, row.values, row.print});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(finalRegisters(ran.out), row.want);
    // A run cut off by the step limit also exits with status 0, so its message is looked for
    // separately.
    EXPECT_EQ(ran.out.find("Program se ne konca"), std::string::npos);
  }
}

// The comparison idiom against the truth on every pair of edge values, where
// a plain subtraction lies.
TEST(Examples, ComparisonIdiomHoldsAtTheEdges) {
  // The values are 64-bit so that a < b below is the true order. In 32 bits -2147483648 - 1 wraps
  // to 2147483647, whose sign would claim that the first number is the larger.
  const int64_t values[] = {-2147483648LL, -2147483647, -2, -1, 0, 1, 2, 2147483646, 2147483647};
  for (int64_t a : values)
    for (int64_t b : values) {
      std::string list = "1=" + std::to_string(a) + ",2=" + std::to_string(b);
      SCOPED_TRACE(list);
      Ran ran = runProgram(PLAVEC_EXAMPLES_DIR, {"idiomi/primerjava.txt", list, "3"});
      EXPECT_EQ(finalRegisters(ran.out), a < b ? " r3=1" : " r3=0");
    }
}

// In Markdown: an indented "plavec ..." line, then either a line saying
// "ends with `TEXT`" (the last line of the output ends with TEXT) or one saying
// "prints", followed by the whole output, indented.
TEST(Examples, MarkdownCommandLinesDoWhatTheTextSays) {
  int checked = 0;
  for (const char* doc : {"README.md", "examples/README.md"}) {
    std::vector<std::string> lines = linesOf(std::string(PLAVEC_SOURCE_DIR) + "/" + doc);
    for (size_t i = 0; i < lines.size(); ++i) {
      // Searching backwards from position 0 can match only there, which makes this a test for the
      // prefix.
      if (lines[i].rfind("    plavec ", 0) != 0) continue;
      SCOPED_TRACE(std::string(doc) + ": " + lines[i]);
      std::vector<std::string> args = words(lines[i]);
      // The word "plavec" is dropped because runProgram takes only the arguments.
      args.erase(args.begin());
      // Commands from both documents run in the source root, so the paths they show must be
      // relative to it, even in examples/README.md.
      Ran ran = runProgram(PLAVEC_SOURCE_DIR, args);
      EXPECT_EQ(ran.status, 0);
      size_t j = i + 1;
      while (j < lines.size() && lines[j].empty()) ++j;
      // A command with nothing after it stops the test here, before lines[j] could be read past
      // the end.
      ASSERT_LT(j, lines.size());
      std::smatch m;
      // The phrase may stand anywhere in the line, and the text between the backticks is captured
      // without them.
      if (std::regex_search(lines[j], m, std::regex("ends with `([^`]*)`"))) {
        EXPECT_TRUE(endsWith(lastLine(ran.out), m[1].str())) << lastLine(ran.out);
      } else {
        // A description that is neither form fails here, so an example cannot go unchecked because
        // of its wording.
        ASSERT_EQ(lines[j], "prints");
        std::string want;
        // The block runs to the first line that is neither empty nor indented. Empty lines are
        // skipped, so output containing empty lines cannot be documented this way. Only the four
        // columns of Markdown indent are removed, and deeper indentation counts as output.
        for (++j; j < lines.size() && (lines[j].empty() || lines[j].rfind("    ", 0) == 0); ++j)
          if (!lines[j].empty()) want += lines[j].substr(4) + "\n";
        EXPECT_EQ(ran.out, want);
      }
      ++checked;
    }
  }
  // Without a minimum, a change of layout that matched no command would let the test pass having
  // run nothing.
  EXPECT_GE(checked, 8);
}

// In the manual page: a "plavec ..." line inside .EX/.EE, then
// '.BR "TEXT" .', which the last line of the output ends with.
TEST(Examples, ManualExamplesDoWhatTheTextSays) {
  std::vector<std::string> lines = linesOf(std::string(PLAVEC_SOURCE_DIR) + "/doc/plavec.1");
  int checked = 0;
  // Written as i + 1 < size because size - 1 would wrap for an empty list.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".EX" || lines[i + 1].rfind("plavec ", 0) != 0) continue;
    // The manual page writes a hyphen as \-, so 1\-5 must become 1-5 before it is passed as an
    // argument.
    std::string command = std::regex_replace(lines[i + 1], std::regex(R"(\\-)"), "-");
    SCOPED_TRACE(command);
    std::vector<std::string> args = words(command);
    args.erase(args.begin());
    Ran ran = runProgram(PLAVEC_SOURCE_DIR, args);
    EXPECT_EQ(ran.status, 0);
    size_t j = i + 2;
    std::smatch m;
    // The search does not stop at .EE, so every example needs its own .BR line before the next
    // example, or it would be compared with that one's text.
    while (j < lines.size() && !std::regex_match(lines[j], m, std::regex(R"re(\.BR "(.*)" \.)re")))
      ++j;
    ASSERT_LT(j, lines.size());
    // The expected text is escaped in the same way, and a negative register value would not match
    // without this.
    std::string want = std::regex_replace(m[1].str(), std::regex(R"(\\-)"), "-");
    EXPECT_TRUE(endsWith(lastLine(ran.out), want)) << lastLine(ran.out);
    ++checked;
  }
  EXPECT_GE(checked, 2);
}
