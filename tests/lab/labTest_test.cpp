// plavec-lab test end to end: grading, the strict cases file, the report
// formats read back by parsers, and the same report whatever the threads do.
#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lab/analysis/Grading.h"
#include "lab/commands.h"
#include "lab/common/CasesFile.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"
#include "lab/formats/JsonWriter.h"
#include "lab/formats/reportFormats.h"
#include "runProgram.h"

namespace {

// The average program with cases that pass, fail, loop and take too long.
struct Course {
  TempDir dir;
  // Builds the shared folder with three programs and one cases file, which the tests then name
  // relative to that folder. The average program is copied from the examples, so changing that
  // example's step count or registers changes the results expected here.
  Course() {
    std::ifstream avg(std::string(PLAVEC_EXAMPLES_DIR) + "/sbn-povprecje.txt");
    std::ostringstream s;
    s << avg.rdbuf();
    dir.write("avg.txt", s.str());
    // The jump depends on the sign of the result: -1 - 0 is -1, which is negative, so the
    // instruction goes back to itself on each pass and changes nothing after the first.
    dir.write("loop.txt", "a: sbn r1, -1, 0, a\n");
    // An instruction needs three operands. This one has two, so the program is refused while
    // loading and its cases are never run.
    dir.write("bad.txt", "sbn r1, r2\n");
    dir.write("avg.cases",
              "# average of five numbers: r6 is the mean, r7 the sum\n"
              "1=100,2=101,3=123,4=456,5=576  =>  r6=271 r7=1356  steps<=1000\n"
              "\n"
              "1-5=0 => r6=0 r7=0   # all zero\n"
              "1=7 => r7=8023\n"
              "1=100,2=101,3=123,4=456,5=576 => r6=270\n"
              "1=100,2=101,3=123,4=456,5=576 => steps<=800\n");
  }
};

// Binary mode keeps the bytes as they are on disk. A file that does not open gives an empty
// string, which readJunit then reports as not well formed.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a JUnit reader sees in a report: the counts of the elements, and every
// suite whose tests/failures/errors attributes disagree with its children.
struct Junit {
  // Stays false unless expat accepts the whole document. Tests look at this first, since the
  // counts of a document cut short mean nothing.
  bool wellFormed = false;
  std::string error;
  // Totals over the whole report, compared at the end with the attributes of the outermost
  // element.
  int cases = 0, failures = 0, errors = 0;
  // Suite names are in document order. A class name is added just when it differs from the one
  // before, so a run of cases of one program leaves one entry. An empty mismatches list means that
  // attributes and contents agree.
  std::vector<std::string> suiteNames, classnames, mismatches;
  // The suite being read: its attributes and what it holds.
  std::map<std::string, std::string> suite;
  // Restarted at each opening suite tag and compared at the closing one.
  int suiteCases = 0, suiteFailures = 0, suiteErrors = 0;
  // Attributes of the testsuites element, kept until the parse is over because the totals are
  // known only then.
  std::map<std::string, std::string> top;
};

// Reads the report as a stream, with no tree. The opening-tag handler gathers attributes and
// counts, the closing-tag handler checks a finished suite, and the totals are checked after the
// parse. Disagreements are collected rather than asserted, so that the caller can show them all at
// once.
Junit readJunit(const std::string& xml) {
  Junit k;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  // The handlers are C function pointers, so the lambdas can capture nothing and reach the result
  // through this pointer. It points to a local, which outlives the parser freed below.
  XML_SetUserData(parser, &k);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** atts) {
        Junit& j = *static_cast<Junit*>(data);
        std::map<std::string, std::string> a;
        // Expat passes attributes as one array of alternating names and values that ends with a
        // null pointer, hence the step of two.
        for (int i = 0; atts[i] != nullptr; i += 2) a[atts[i]] = atts[i + 1];
        std::string n = name;
        if (n == "testsuites") j.top = a;
        if (n == "testsuite") {
          // The closing-tag handler gets the element's name alone, so the attributes must be kept
          // from here for the comparison.
          j.suite = a;
          j.suiteNames.push_back(a["name"]);
          j.suiteCases = j.suiteFailures = j.suiteErrors = 0;
          // Here it matters only that the attribute is present. The values of tests, failures and
          // errors are compared when the suite closes; those of skipped and time are not compared.
          for (const char* key : {"tests", "failures", "errors", "skipped", "time"})
            if (a.count(key) == 0) j.mismatches.push_back(a["name"] + ": no " + key);
        }
        if (n == "testcase") {
          ++j.cases;
          ++j.suiteCases;
          // Common JUnit readers split a class name at its dots into package and class, so a file
          // name such as avg.txt has to arrive without its dot, as avg_txt.
          if (a["classname"].find('.') != std::string::npos)
            j.mismatches.push_back("a dot in " + a["classname"]);
          if (a.count("time") == 0) j.mismatches.push_back("a case with no time");
          if (j.classnames.empty() || j.classnames.back() != a["classname"])
            j.classnames.push_back(a["classname"]);
        }
        // The comparison adds 0 or 1. Elements are counted, not cases, so two failure elements in
        // one case would count as two and show up against the attribute.
        j.failures += n == "failure";
        j.suiteFailures += n == "failure";
        j.errors += n == "error";
        j.suiteErrors += n == "error";
      },
      [](void* data, const XML_Char* name) {
        Junit& j = *static_cast<Junit*>(data);
        // Closing tags of cases, failures and properties pass through here too; a suite's counts
        // are complete at its own closing tag.
        if (std::string(name) != "testsuite") return;
        // Compares as text, so the attribute must be written exactly as the plain number. A
        // missing attribute reads as empty and is reported as a mismatch as well.
        auto check = [&](const char* key, int count) {
          if (j.suite[key] != std::to_string(count))
            j.mismatches.push_back(j.suite["name"] + ": " + key + "=\"" + j.suite[key] +
                                   "\", holds " + std::to_string(count));
        };
        check("tests", j.suiteCases);
        check("failures", j.suiteFailures);
        check("errors", j.suiteErrors);
      });
  // The final 1 says that no more input follows; without it an unclosed element at the end would
  // not be an error.
  k.wellFormed = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  // The error has to be read before the parser is freed on the next line.
  if (!k.wellFormed) k.error = XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  // The same check for the outermost element, against totals over its suites. A report without
  // that element leaves the map empty and gives three mismatches.
  if (k.top["tests"] != std::to_string(k.cases)) k.mismatches.push_back("testsuites tests");
  if (k.top["failures"] != std::to_string(k.failures))
    k.mismatches.push_back("testsuites failures");
  if (k.top["errors"] != std::to_string(k.errors)) k.mismatches.push_back("testsuites errors");
  return k;
}

}  // namespace

TEST(LabTest, GradesAndReports) {
  Course c;
  Ran ran = runLab(c.dir, {"test", "avg.cases", "avg.txt", "loop.txt", "bad.txt"});
  // Status 1 means that grading ran and something did not pass; 0 means that everything passed,
  // and 2 is used in the tests below for input or options that cannot be used.
  EXPECT_EQ(ran.status, 1);
  // The reason a program does not load goes to the error output, while the program keeps its place
  // in the report with 0 of 5. Its cases still count in the total: 3 + 0 + 0 of 15.
  EXPECT_EQ(ran.err, "bad.txt: program se ne nalozi: Napaka v vrstici 1: manjka tretji operand.\n");
  EXPECT_EQ(ran.out,
            "avg.txt: 3 od 5 primerov pravilnih\n"
            "  vrstica 6 [1=100,2=101,3=123,4=456,5=576]: r6 je 271, pricakovano 270\n"
            "  vrstica 7 [1=100,2=101,3=123,4=456,5=576]: 823 korakov, dovoljeno najvec 800\n"
            "loop.txt: 0 od 5 primerov pravilnih\n"
            "  vrstica 2 [1=100,2=101,3=123,4=456,5=576]: program se nikoli ne konca (zanka od "
            "koraka 1, dolzina 1)\n"
            "  vrstica 4 [1-5=0]: program se nikoli ne konca (zanka od koraka 1, dolzina 1)\n"
            "  vrstica 5 [1=7]: program se nikoli ne konca (zanka od koraka 1, dolzina 1)\n"
            "  vrstica 6 [1=100,2=101,3=123,4=456,5=576]: program se nikoli ne konca (zanka od "
            "koraka 1, dolzina 1)\n"
            "  vrstica 7 [1=100,2=101,3=123,4=456,5=576]: program se nikoli ne konca (zanka od "
            "koraka 1, dolzina 1)\n"
            "bad.txt: 0 od 5 primerov pravilnih\n"
            "Skupaj: 0 od 3 programov z vsemi primeri pravilnimi, 3 od 15 primerov pravilnih\n");

  // The first case multiplies 6 by 7. The second gives no registers, and 4016016 is 2004 x 2004,
  // in keeping with the start value seen in the average cases. With one program the report has no
  // total line.
  c.dir.write("pass.cases", "1=6,2=7 => r3=42\n => r3=4016016\n");
  // The command runs in the examples folder so that the program is shown by its bare name; the
  // cases file therefore needs its path in front.
  ran = runBinary(PLAVEC_LAB_BINARY, PLAVEC_EXAMPLES_DIR,
                  {"test", c.dir.path + "/pass.cases", "mnozenje.txt"});
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(ran.out, "mnozenje.txt: 2 od 2 primerov pravilnih\n");

  // With a first number this large the average takes more than 1000 steps without repeating a
  // state, so the message must name the step limit and not claim an endless loop.
  c.dir.write("slow.cases", "1=200000 => r3=0\n");
  ran = runLab(c.dir, {"test", "--limit", "1000", "slow.cases", "avg.txt"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.out.find("program se ne konca v 1000 korakih"), std::string::npos) << ran.out;
}

// The start that the messages for malformed bonus lines share; a row adds the offending line in
// quotes. A bonus line of the right form with a number out of range gets a message of its own
// instead.
const std::string BONUS_FORMS =
    "neveljavna nagrada (bonus steps<=N points=P, bonus size<=N points=P ali bonus check "
    "points=P)";

TEST(LabTest, CasesFileIsCheckedStrictly) {
  // A faulty line and the message expected after the file name and line number. Where a range is
  // checked, the value lies just outside it: registers 0 and 257 around 1..256, 2147483648 one
  // above the 32-bit maximum, 100001 instructions one above 100000.
  struct Row {
    std::string line, message;
  } rows[] = {
      {"1=5", "manjka \"=>\": \"1=5\"."},
      {"r1=5 => r2=3", "neveljaven element seznama zacetnih vrednosti: \"r1=5\"."},
      {"1=5,2 => r2=3", "neveljaven element seznama zacetnih vrednosti: \"2\"."},
      {"1=5 => r2=x", "neveljavno pricakovanje: \"r2=x\"."},
      {"1=5 => 2=3", "neveljavno pricakovanje: \"2=3\"."},
      {"1=5 => r2", "neveljavno pricakovanje: \"r2\"."},
      {"1=5 => steps<5", "neveljavno pricakovanje: \"steps<5\"."},
      {"1=5 => r0=1", "register zunaj 1..256: \"r0=1\"."},
      {"1=5 => r257=1", "register zunaj 1..256: \"r257=1\"."},
      {"1=5 => r1=2147483648", "vrednost zunaj 32-bitnega obsega: \"r1=2147483648\"."},
      {"1=5 => r1=-2147483649", "vrednost zunaj 32-bitnega obsega: \"r1=-2147483649\"."},
      {"1=5 => steps<=1 steps<=2", "vec kot en \"steps<=\": \"steps<=2\"."},
      {"1=5 => steps<=-1", "stevilo korakov zunaj 0..1000000000000: \"steps<=-1\"."},
      // A bonus line: the measure, then its points, nothing else.
      {"bonus", BONUS_FORMS + ": \"bonus\"."},
      {"bonus steps<=5", BONUS_FORMS + ": \"bonus steps<=5\"."},
      {"bonus points=1 check", BONUS_FORMS + ": \"bonus points=1 check\"."},
      {"bonus speed<=5 points=1", BONUS_FORMS + ": \"bonus speed<=5 points=1\"."},
      {"bonus check points=1 hidden", BONUS_FORMS + ": \"bonus check points=1 hidden\"."},
      {"bonus steps<5 points=1", BONUS_FORMS + ": \"bonus steps<5 points=1\"."},
      {"bonus size<=x points=1", BONUS_FORMS + ": \"bonus size<=x points=1\"."},
      {"bonus size<=100001 points=1",
       "stevilo ukazov zunaj 0..100000: \"bonus size<=100001 points=1\"."},
      {"bonus steps<=-1 points=1",
       "stevilo korakov zunaj 0..1000000000000: \"bonus steps<=-1 points=1\"."},
      {"bonus check points=1000001", "tocke zunaj 0..1000000: \"bonus check points=1000001\"."},
      {"bonusx => r1=1", "neveljaven element seznama zacetnih vrednosti: \"bonusx\"."},
  };
  Course c;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    c.dir.write("x.cases", "# first line\n1=1 => r1=1\n" + row.line + "\n1=1 => r1=1\n");
    Ran ran = runLab(c.dir, {"test", "x.cases", "avg.txt"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "x.cases:3: " + row.message + "\n");
  }
  Ran ran = runLab(c.dir, {"test", "none.cases", "avg.txt"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "Ne morem odpreti datoteke \"none.cases\".\n");
  // On Linux a folder may open as a stream and fail only when read, so it is worth its own check
  // that the answer is the message for a file that cannot be opened, and not an empty list of
  // cases.
  ran = runLab(c.dir, {"test", ".", "avg.txt"});  // a folder
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "Ne morem odpreti datoteke \".\".\n");

  // Accepted: a byte-order mark, CR LF, a list of nothing, no expectation, extremes.
  std::vector<TestCase> cases;
  std::string error;
  // Calls the parser directly, as the command's output would not show how the fields were stored.
  // The first line has neither list nor expectation, and the second puts the arrow against its
  // neighbours and the register in a capital R.
  ASSERT_TRUE(
      readCases("\xef\xbb\xbf => \r\n-=1=>r256=1 R1=-2147483648 steps<=0\r\n", "f", cases, error))
      << error;
  ASSERT_EQ(cases.size(), 2u);
  EXPECT_EQ(cases[0].list, "");
  EXPECT_TRUE(cases[0].registers.empty());
  // Lines are numbered from 1, and CR LF counts as one line end.
  EXPECT_EQ(cases[1].line, 2);
  EXPECT_EQ(cases[1].list, "-=1");
  ASSERT_EQ(cases[1].registers.size(), 2u);
  // Expectations keep the order in which they were written: r256 first, then r1.
  EXPECT_EQ(cases[1].registers[1].reg, 1);
  // The lowest 32-bit value is written as a difference because 2147483648 does not fit an int, so
  // a plain minus in front would give a wider type.
  EXPECT_EQ(cases[1].registers[1].value, -2147483647 - 1);
  // Zero is a limit like another, at the lower end of the range that the table above checks with
  // -1.
  EXPECT_EQ(cases[1].maxSteps, 0);

  // Bonus lines, among the cases, in blanks of any kind and with a comment.
  std::vector<Bonus> bonuses;
  // Emptied so that the count below is that of this call alone.
  cases.clear();
  ASSERT_TRUE(
      readCases("bonus steps<=0 points=0\n1=1 => r1=1\n\tbonus\tsize<=100000 "
                "points=1000000 # most\nbonus check points=3\r\n",
                "f", cases, error, &bonuses))
      << error;
  EXPECT_EQ(cases.size(), 1u);
  ASSERT_EQ(bonuses.size(), 3u);
  EXPECT_EQ(bonuses[0].measure, Bonus::Measure::Steps);
  EXPECT_EQ(bonuses[1].measure, Bonus::Measure::Size);
  // The highest threshold and the highest number of points are accepted here; the table above
  // refuses both when they are one larger.
  EXPECT_EQ(bonuses[1].atMost, 100000);
  EXPECT_EQ(bonuses[1].points, 1000000);
  EXPECT_EQ(bonuses[1].line, 3);
  EXPECT_EQ(bonuses[2].measure, Bonus::Measure::Check);
  EXPECT_EQ(bonuses[2].points, 3);
}

// A file name is shown at a terminal as the lab shows outside text there, so
// that a line end in it cannot start a line that looks like a result, nor an
// escape byte reach the terminal; TAP, a line-based text, keeps its own.
TEST(LabTest, FileNamesCannotForgeLines) {
  Course c;
  // The name begins like a perfect result, ends that line, and goes on with a terminal sequence
  // that sets the window title. The literal is split before b.txt because b is a hexadecimal digit
  // and would otherwise be read as part of the \x07 escape.
  const std::string forged =
      "ana.txt: 5 od 5 primerov pravilnih\n\x1b]0;x\x07"
      "b.txt";
  // What a terminal may see: each control byte as four visible characters, so the name stays on
  // one line.
  const std::string shown = "ana.txt: 5 od 5 primerov pravilnih\\x0A\\x1B]0;x\\x07b.txt";
  c.dir.write(forged, "a: sbn r1, -1, 0, a\n");
  c.dir.write("bad" + forged, "sbn r1, r2\n");
  // Creates a folder with a line end in its name and no program in it, for the message about an
  // empty folder below.
  c.dir.write("empty\n/notes.md", "");
  auto lines = [](const std::string& text) {
    std::vector<std::string> all;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  };
  // A line end is let through, since the output has its own; a forged one is caught by the checks
  // of whole lines. The conversion to unsigned matters because a plain char may be negative for
  // bytes from 0x80 up, which would make UTF-8 letters look like control bytes.
  auto noControls = [](const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char ch) {
      unsigned char u = static_cast<unsigned char>(ch);
      return (u < 0x20 && ch != '\n') || u == 0x7f;
    });
  };

  Ran text = runLab(c.dir, {"test", "avg.cases", forged, "avg.txt"});
  EXPECT_TRUE(noControls(text.out));
  // Keeps the lines that are not indented, which are the result lines and the total. If the name
  // were printed raw, its first part would appear here as a row of its own claiming 5 of 5.
  std::vector<std::string> rows;
  for (const std::string& line : lines(text.out))
    if (line.rfind("  ", 0) != 0) rows.push_back(line);
  EXPECT_EQ(rows, (std::vector<std::string>{
                      shown + ": 0 od 5 primerov pravilnih", "avg.txt: 3 od 5 primerov pravilnih",
                      "Skupaj: 0 od 2 programov z vsemi primeri pravilnimi, 3 od 10 primerov "
                      "pravilnih"}));

  Ran summary = runLab(c.dir, {"test", "--summary", "avg.cases", forged, "avg.txt"});
  EXPECT_TRUE(noControls(summary.out));
  std::vector<std::string> table = lines(summary.out);
  ASSERT_GE(table.size(), 3u);
  // Searching backwards from position 0 can match only at the very start, so this is a test of the
  // prefix. The blank after the name shows that the cell ends there.
  EXPECT_EQ(table[1].rfind(shown + " ", 0), 0u) << table[1];
  EXPECT_EQ(table[2].rfind("avg.txt ", 0), 0u) << table[2];
  // The columns line up.
  EXPECT_EQ(table[0].size(), table[1].size());
  // Sizes are in bytes, which equals the width on screen here because the escaped names are plain
  // ASCII.
  EXPECT_EQ(table[1].size(), table[2].size());

  Ran tap = runLab(c.dir, {"test", "--tap", "avg.cases", forged});
  EXPECT_TRUE(noControls(tap.out));
  // Each line must be the version, the plan, a result or an indented detail. A name that broke its
  // line would leave a remainder that is none of these.
  for (const std::string& line : lines(tap.out)) {
    bool known = line.rfind("TAP version", 0) == 0 || line.rfind("1..", 0) == 0 ||
                 line.rfind("ok ", 0) == 0 || line.rfind("not ok ", 0) == 0 ||
                 line.rfind("  ", 0) == 0;
    EXPECT_TRUE(known) << line;
  }

  // Arguments and the exact error output. The rows take a hostile name through the places where a
  // message can quote one: a program, a cases file, a folder and the report file to be written.
  struct Row {
    std::vector<std::string> args;
    std::string err;
  } messages[] = {
      {{"test", "avg.cases", "bad" + forged},
       "bad" + shown + ": program se ne nalozi: Napaka v vrstici 1: manjka tretji operand.\n"},
      {{"test", "avg.cases", "missing" + forged},
       "Ne morem odpreti datoteke \"missing" + shown + "\".\n"},
      {{"test", "missing" + forged, "avg.txt"},
       "Ne morem odpreti datoteke \"missing" + shown + "\".\n"},
      {{"test", "avg.cases", "empty\n"}, "V mapi \"empty\\x0A\" ni programov (.txt, .sbn).\n"},
      {{"test", "--junit", "no\n/r.xml", "avg.cases", "avg.txt"},
       "Ne morem pisati datoteke \"no\\x0A/r.xml\".\n"},
      {{"report", "-o", "no\n/r.html", "avg.txt"},
       "Ne morem pisati datoteke \"no\\x0A/r.html\".\n"},
  };
  for (const Row& row : messages) {
    SCOPED_TRACE(row.err);
    EXPECT_EQ(runLab(c.dir, row.args).err, row.err);
  }
  c.dir.write("named.cases", "1=1 => r1=x\n");
  std::string cases =
      "x\n"
      "\x1b.cases";
  // The file is written under a plain name and then renamed, so the cases file itself has a line
  // end and an escape byte in its name. The message must show both escaped and still give the line
  // number after them.
  std::rename((c.dir.path + "/named.cases").c_str(), (c.dir.path + "/" + cases).c_str());
  EXPECT_EQ(runLab(c.dir, {"test", cases, "avg.txt"}).err,
            "x\\x0A\\x1B.cases:1: neveljavno pricakovanje: \"r1=x\".\n");
}

TEST(LabTest, SameReportWhateverTheThreads) {
  Course c;
  std::string cases;
  // Register 1 is i and registers 2 to 5 are i % 7, so the mean is (i + 4 * (i % 7)) / 5. For i =
  // 10 that is (10 + 12) / 5 = 4, which is right, but every tenth case also expects a sum of 0
  // where it is 22. Only i = 0 meets that, so 29 of the 300 cases fail for the average program.
  for (int i = 0; i < 300; ++i)
    cases += "1=" + std::to_string(i) + ",2-5=" + std::to_string(i % 7) +
             " => r6=" + std::to_string((i + 4 * (i % 7)) / 5) + (i % 10 == 0 ? " r7=0" : "") +
             "\n";
  c.dir.write("many.cases", cases);
  // JSON is in the list twice, which gives a difference that depends on timing a second chance to
  // show.
  for (const char* format : {"--json", "--csv", "--tap", "--json"}) {
    // The average program is named first and last, so results must follow the order of the
    // arguments even where two of them are the same file.
    Ran one = runLab(c.dir, {"test", "--jobs", "1", format, "many.cases", "avg.txt", "loop.txt",
                             "bad.txt", "avg.txt"});
    Ran eight = runLab(c.dir, {"test", "--jobs", "8", format, "many.cases", "avg.txt", "loop.txt",
                               "bad.txt", "avg.txt"});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, eight.out) << format;
  }
}

// The JSON goes to the output in pieces as its buffer fills: put together, they
// are the document built on a string, byte for byte, across many pieces and
// with cases that pass, fail, loop and do not load, names that need escaping.
TEST(LabTest, JsonInPiecesIsTheJsonOnAString) {
  Course c;
  std::string cases;
  // The cases are built as in the test above, but every third also has a name with escaped quotes
  // and a letter beyond ASCII, and every fourth has feedback. Case 12 has both: its mean is (12 +
  // 20) / 5 = 6.
  for (int i = 0; i < 1500; ++i)
    cases += "1=" + std::to_string(i) + ",2-5=" + std::to_string(i % 7) +
             " => r6=" + std::to_string((i + 4 * (i % 7)) / 5) + (i % 10 == 0 ? " r7=0" : "") +
             (i % 3 == 0 ? " name=\"primer \\\"" + std::to_string(i) + "\\\" \xc4\x8d\"" : "") +
             (i % 4 == 0 ? " feedback=\"preveri vsoto\"" : "") + "\n";
  c.dir.write("many.cases", cases);
  std::vector<Submission> programs;
  for (const char* name : {"avg.txt", "loop.txt", "bad.txt"}) {
    std::ifstream in(c.dir.path + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    // The name is the bare file name, as the command gets it below; a longer path would make the
    // two documents differ.
    programs.push_back({name, text.str()});
  }
  std::string json, error;
  // The limit must equal the one the command uses when no --limit is given, since the report
  // contains it.
  ASSERT_TRUE(testJson(cases, programs, 1000000, json, error)) << error;
  // 4 << 16 is 262144 bytes. If the cases are ever made fewer or shorter, this keeps the test from
  // shrinking to a document that says little about writing in pieces.
  ASSERT_GT(json.size(), size_t{4} << 16);
  Ran ran = runLab(c.dir, {"test", "--json", "many.cases", "avg.txt", "loop.txt", "bad.txt"});
  EXPECT_EQ(ran.status, 1);
  // Compared as a condition, so that a failure prints two sizes and not two documents of hundreds
  // of kilobytes.
  EXPECT_TRUE(ran.out == json) << ran.out.size() << " bytes, on a string " << json.size();
}

TEST(LabTest, FormatsReadBack) {
  Course c;
  std::vector<std::string> args = {"avg.cases", "avg.txt", "loop.txt", "bad.txt"};
  // Puts the word test before the given options and the shared files after them, so that each
  // format grades the same three programs.
  auto with = [&](std::vector<std::string> front) {
    front.insert(front.begin(), "test");
    front.insert(front.end(), args.begin(), args.end());
    return runLab(c.dir, front);
  };

  nlohmann::json j = nlohmann::json::parse(with({"--json"}).out);
  ASSERT_EQ(j["programs"].size(), 3u);
  const nlohmann::json& avg = j["programs"][0];
  EXPECT_EQ(avg["path"], "avg.txt");
  EXPECT_EQ(avg["loaded"], true);
  EXPECT_TRUE(avg["error"].is_null());
  EXPECT_EQ(avg["passed"], 3);
  EXPECT_EQ(avg["failed"], 2);
  // Compares key by key, because a case has further members, such as its status and points, that
  // would make a comparison of whole objects fail.
  for (const char* key : {"line", "passed", "outcome", "steps", "failures"})
    EXPECT_EQ(avg["cases"][0][key], (nlohmann::json{{"line", 2},
                                                    {"passed", true},
                                                    {"outcome", "ends"},
                                                    {"steps", 823},
                                                    {"failures", nlohmann::json::array()}})[key]);
  EXPECT_EQ(avg["cases"][4]["failures"][0], "823 korakov, dovoljeno najvec 800");
  // The same fact as the text in failures, with its numbers as separate fields: 823 steps taken,
  // 800 allowed.
  EXPECT_EQ(avg["cases"][4]["problems"][0],
            (nlohmann::json{{"kind", "steps"}, {"steps", 823}, {"limit", 800}}));
  EXPECT_EQ(avg["cases"][3]["problems"][0],
            (nlohmann::json{
                {"kind", "register"}, {"register", "r6"}, {"expected", 270}, {"actual", 271}}));
  // Step 1 sets r1 to -1 and step 2 leaves the same state again, so the run stops after 2 steps
  // with a loop that starts at step 1 and has length 1.
  EXPECT_EQ(j["programs"][1]["cases"][0]["problems"][0],
            (nlohmann::json{
                {"kind", "loops"}, {"steps", 2}, {"limit", 1000000}, {"from", 1}, {"length", 1}}));
  // A program that does not load still has its cases listed, with the status error rather than
  // failed.
  EXPECT_EQ(j["programs"][2]["cases"][0]["status"], "error");
  EXPECT_EQ(j["totals"]["programs"], 3);
  EXPECT_EQ(j["programs"][1]["cases"][0]["outcome"], "loops");
  EXPECT_EQ(j["programs"][2]["loaded"], false);
  EXPECT_EQ(j["programs"][2]["error"], "Napaka v vrstici 1: manjka tretji operand.");

  std::istringstream csv(with({"--csv"}).out);
  std::vector<std::string> rows;
  // Splitting at line ends is enough here, since no field in these rows contains one.
  for (std::string row; std::getline(csv, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 1u + 15u);
  EXPECT_EQ(rows[0],
            "program,line,passed,outcome,steps,name,status,points,max_points,register,expected,"
            "actual,max_steps,limit,reason");
  // The name is quoted because its list has commas. The three empty fields are the register, the
  // expected and the actual value, which a passed case lacks; 1000 is the case's own step limit
  // and 1000000 the limit of the run.
  EXPECT_EQ(rows[1],
            "avg.txt,2,true,ends,823,\"vrstica 2 [1=100,2=101,3=123,4=456,5=576]\",passed,1,1,,,,"
            "1000,1000000,");
  EXPECT_EQ(rows[4],
            "avg.txt,6,false,ends,823,\"vrstica 6 [1=100,2=101,3=123,4=456,5=576]\","
            "failed,0,1,r6,270,271,,1000000,\"r6 je 271, pricakovano 270\"");
  EXPECT_EQ(rows[6],
            "loop.txt,2,false,loops,2,\"vrstica 2 [1=100,2=101,3=123,4=456,5=576]\","
            "failed,0,1,,,,1000,1000000,\"program se nikoli ne konca (zanka od koraka "
            "1, dolzina 1)\"");
  // Row 11 is the first of the third program, after the header and two times five rows. Nothing
  // was run, so the steps are 0 and the run's limit is empty, while the case's own limit of 1000
  // remains.
  EXPECT_EQ(rows[11],
            "bad.txt,2,false,error,0,\"vrstica 2 [1=100,2=101,3=123,4=456,5=576]\","
            "error,0,1,,,,1000,,program se ne nalozi");

  std::istringstream tap(with({"--tap"}).out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(tap, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TAP version 13");
  EXPECT_EQ(lines[1], "1..15");
  EXPECT_EQ(lines[2].rfind("ok 1 - avg.txt vrstica 2 ", 0), 0u) << lines[2];
  // The last case belongs to the program that does not load, so the output ends with the line that
  // closes its indented details.
  EXPECT_EQ(lines.back(), "  ...");
  int ok = 0, notOk = 0;
  for (const std::string& line : lines) {
    ok += line.rfind("ok ", 0) == 0;
    notOk += line.rfind("not ok ", 0) == 0;
  }
  // TAP knows just two results: the 12 are 2 failures of the average, 5 of the loop and 5 cases
  // that could not be run.
  EXPECT_EQ(ok, 3);
  EXPECT_EQ(notOk, 12);

  // JUnit: well-formed XML, one suite per program, one case per line, and
  // every count in the attributes the count of what the file holds.
  Ran ran = with({"--junit", "report.xml"});
  EXPECT_EQ(ran.status, 1);
  Junit x = readJunit(slurp(c.dir.path + "/report.xml"));
  ASSERT_TRUE(x.wellFormed) << x.error;
  EXPECT_EQ(x.suiteNames, (std::vector<std::string>{"avg.txt", "loop.txt", "bad.txt"}));
  EXPECT_EQ(x.cases, 15);
  EXPECT_EQ(x.failures, 7);  // avg 2, loop 5
  EXPECT_EQ(x.errors, 5);    // bad.txt does not load
  for (const std::string& mismatch : x.mismatches) ADD_FAILURE() << mismatch;
  // Three entries for fifteen cases show that the cases of a program stand together, as a class
  // name that came back later would be listed again.
  EXPECT_EQ(x.classnames, (std::vector<std::string>{"avg_txt", "loop_txt", "bad_txt"}));
  // In the property names below, 4 is the case's place among the five, while its line in the cases
  // file is 6.
  std::string xml = slurp(c.dir.path + "/report.xml");
  // The fields of a failing case in its suite's properties, named by its number.
  EXPECT_NE(xml.find("      <property name=\"case.4.problem.1\" value=\"register\"/>\n"
                     "      <property name=\"case.4.problem.1.register\" value=\"r6\"/>\n"
                     "      <property name=\"case.4.problem.1.expected\" value=\"270\"/>\n"
                     "      <property name=\"case.4.problem.1.actual\" value=\"271\"/>\n"),
            std::string::npos)
      << xml;

  Ran out = with({"--junit", "-"});
  // The XML declaration must be the very first bytes, so nothing of the text report may be printed
  // ahead of it.
  EXPECT_EQ(out.out.rfind("<?xml ", 0), 0u) << out.out;
  Junit y = readJunit(out.out);
  EXPECT_TRUE(y.wellFormed) << y.error;
  EXPECT_EQ(y.cases, 15);
  EXPECT_FALSE(std::ifstream(c.dir.path + "/-").good());  // no file named "-"
}

TEST(ReportFormats, EscapeWhatComesFromFiles) {
  EXPECT_EQ(xmlText("<b>&\"x'"), "&lt;b&gt;&amp;&quot;x&apos;");
  // The literals are split because b and c are hexadecimal digits. A control byte that XML forbids
  // and a byte that is not UTF-8 each turn into one question mark, while the two bytes of the
  // letter at the end stay.
  EXPECT_EQ(xmlText(std::string("a\x01"
                                "b\xff"
                                "c\xc4\x8d",
                                7)),
            "a?b?c\xc4\x8d");
  EXPECT_EQ(csvField("plain.txt"), "plain.txt");
  // A field is quoted just when it needs to be: for a comma, a quote or either kind of line end.
  // Quotes inside are doubled.
  EXPECT_EQ(csvField("a,b\"c"), "\"a,b\"\"c\"");
  EXPECT_EQ(csvField("a\rb"), "\"a\rb\"");
  EXPECT_EQ(csvField("a\nb"), "\"a\nb\"");
  // An unescaped bar would end a table cell and a line end would end the row, so the bar gets a
  // backslash and the line end becomes a blank.
  EXPECT_EQ(markdownText("a|b*c_[d]<e>&`\n"), "a\\|b\\*c\\_\\[d\\]&lt;e&gt;&amp;\\` ");
  EXPECT_EQ(tapText("x # y\nz"), "x \\# y z");
  EXPECT_EQ(yamlString("say \"hi\"\\\n"), "\"say \\\"hi\\\"\\\\\\x0a\"");
  // The first three bytes encode a surrogate and the last four a number above U+10FFFF. Both
  // follow the pattern of UTF-8 but are not valid, and one question mark replaces each byte, not
  // each sequence.
  EXPECT_EQ(validUtf8("\xed\xa0\x80ok\xf4\x90\x80\x80"), "???ok????");
}

// Every byte 0x00-0x1f and 0x7f, and U+FFFE and U+FFFF, through every escaper:
// XML stays well-formed (expat reads it as text and as an attribute), and no
// line-based or terminal format lets a control byte through.
TEST(ReportFormats, ControlBytesThroughEveryEscaper) {
  std::vector<std::string> hostile;
  // The byte is appended as a char, so that a zero byte becomes part of the string instead of
  // ending it.
  for (int c = 0; c < 0x20; ++c) hostile.push_back(std::string("a") + static_cast<char>(c) + "b");
  hostile.push_back(
      "a\x7f"
      "b");
  hostile.push_back(
      "a\xef\xbf\xbe"
      "b");
  hostile.push_back(
      "a\xef\xbf\xbf"
      "b");
  auto controls = [](const std::string& s, const char* allowed) {
    return std::count_if(s.begin(), s.end(), [&](char c) {
      unsigned char u = static_cast<unsigned char>(c);
      return (u < 0x20 || u == 0x7f) && std::strchr(allowed, c) == nullptr;
    });
  };
  for (const std::string& s : hostile) {
    SCOPED_TRACE(testing::PrintToString(s));
    std::string xml = "<r a=\"" + xmlText(s) + "\">" + xmlText(s) + "</r>";
    // A fresh parser for each string, since an expat parser reads one document.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    EXPECT_EQ(XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1), XML_STATUS_OK)
        << XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    EXPECT_EQ(controls(yamlString(s), ""), 0);
    // A tab may stay in the text of these two; the other escapers checked here must change it.
    EXPECT_EQ(controls(tapText(s), "\t"), 0);
    EXPECT_EQ(controls(markdownText(s), "\t"), 0);
    EXPECT_EQ(controls(markdownLineText(s), ""), 0);
    EXPECT_EQ(controls(htmlText(s), ""), 0);
    EXPECT_EQ(controls(terminalText(s), ""), 0);
    // A CSV field keeps line ends inside its quotes, so it is not searched for control bytes. What
    // is asked of it is valid UTF-8, which validUtf8 leaves unchanged.
    EXPECT_EQ(validUtf8(csvField(s)), csvField(s));
  }
  // The bytes C2 9B are a valid character, but one that terminals may take as the start of a
  // control sequence, so they are escaped byte by byte. The letter near the end passes, and the
  // stray FF after it does not.
  EXPECT_EQ(terminalText("\x1b]0;pwned\x07\x1b[2J\xc2\x9b"
                         "1m \xc4\x8d\xff"),
            "\\x1B]0;pwned\\x07\\x1B[2J\\xC2\\x9B1m \xc4\x8d\\xFF");
}

// Every example program passes its own cases.
TEST(LabTest, ExamplesPassTheirCases) {
  int checked = 0;
  for (const char* name :
       {"sbn-povprecje", "mnozenje", "deljenje", "nsd", "fibonacci", "abs-max", "odstevanje"}) {
    SCOPED_TRACE(name);
    Ran ran = runBinary(PLAVEC_LAB_BINARY, PLAVEC_EXAMPLES_DIR,
                        {"test", std::string(name) + ".cases", std::string(name) + ".txt"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    ++checked;
  }
  EXPECT_EQ(checked, 7);
}

// The writer that builds no tree lays a document out as the library's dump(2),
// or on one line as its dump().
TEST(JsonWriter, LaysOutAsTheLibraryDoes) {
  // The ordered kind keeps keys in the order of insertion, as the writer does; the library's
  // default kind sorts them, and the texts would differ.
  nlohmann::ordered_json tree;
  tree["empty object"] = nlohmann::ordered_json::object();
  tree["empty array"] = nlohmann::ordered_json::array();
  // The library turns a list of pairs that begin with strings into an object, so the fourth
  // element is an object with two keys. The one-element list is spelled as an array to leave no
  // doubt about what the braces mean.
  tree["list"] = {-5,
                  18446744073709551615u,
                  nullptr,
                  {{"a\"b", "x\n\x01y\xff"}, {"t", true}},
                  nlohmann::ordered_json::array({false}),
                  2.5,
                  3.0,
                  0.1};
  tree["n"] = nullptr;
  // An indent of -1 is the library's sign for one line without blanks.
  for (auto [layout, indent] :
       {std::pair{JsonWriter::Layout::Indented, 2}, std::pair{JsonWriter::Layout::OneLine, -1}}) {
    SCOPED_TRACE(indent);
    std::string text;
    JsonWriter j(text, layout);
    j.beginObject();
    j.key("empty object");
    j.beginObject();
    j.endObject();
    j.key("empty array");
    j.beginArray();
    j.endArray();
    j.key("list");
    j.beginArray();
    j.value(int64_t{-5});
    // The largest unsigned 64-bit number does not fit the signed type, so both integer types have
    // to be accepted without converting one to the other.
    j.value(uint64_t{18446744073709551615u});
    j.null();
    j.beginObject();
    j.key("a\"b");
    j.value("x\n\x01y\xff");
    j.key("t");
    j.value(true);
    j.endObject();
    j.beginArray();
    j.value(false);
    j.endArray();
    j.value(2.5);
    // A whole number held as a double keeps its .0, as the library writes it.
    j.value(3.0);
    j.value(0.1);
    j.endArray();
    j.key("n");
    j.stringOrNull("");
    j.endObject();
    // The text is read while the writer still exists, so the last endObject must leave it
    // complete. By default the library throws on bytes that are not UTF-8; with replace it writes
    // U+FFFD for the byte FF, and the writer has to do the same.
    EXPECT_EQ(text, tree.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

// Strings are written as the library escapes them, on the quick path for plain
// ASCII and off it; indents deeper than the writer's string of blanks too.
TEST(JsonWriter, StringsAndDeepIndentsAsTheLibraryWritesThem) {
  // Plain ASCII runs from 0x20 to 0x7e. The list has both ends of that range and the neighbours
  // 0x1f and 0x7f just outside it, besides quotes, backslashes, letters of two bytes and bytes
  // that are not UTF-8.
  const char* strings[] = {"", "vrstica 1 [1=0,2-4=0]", "a\"b", "back\\slash", "tab\there",
                           "\x1f", "\x7f", "\x20~", "\xc4\x8d\xc5\xa1", "\xff\xfe", "end\n"};
  nlohmann::ordered_json tree = nlohmann::ordered_json::array();
  nlohmann::ordered_json* at = &tree;
  for (const char* s : strings) at->push_back(s);
  // Moves down into each new array, so the next one goes inside it. The pointer stays good because
  // nothing more is added to an outer array after the step down, which could move its elements.
  for (int depth = 0; depth < 40; ++depth) {
    at->push_back(nlohmann::ordered_json::array());
    at = &at->back();
  }
  // The number lies within 41 arrays, the outer one and 40 more, so its line begins with 82
  // blanks.
  at->push_back(-2147483648LL);
  std::string text;
  // No layout is given, so this also fixes the indented one as the default.
  JsonWriter j(text);
  j.beginArray();
  for (const char* s : strings) j.value(s);
  for (int depth = 0; depth < 40; ++depth) j.beginArray();
  j.value(int64_t{-2147483648LL});
  for (int depth = 0; depth < 40; ++depth) j.endArray();
  j.endArray();
  EXPECT_EQ(text, tree.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Out of memory, test's JSON says so as the text does, with status 2; it never
// aborts (the library's tree of a whole Gradescope results file
// allocated while it was destroyed, and one bad_alloc became std::terminate).
TEST(LabTest, JsonUnderAMemoryLimit) {
#ifdef PLAVEC_ASAN
  GTEST_SKIP() << "AddressSanitizer cannot start under a low address-space limit";
#endif
  TempDir dir;
  // Each of the many cases keeps its list of 41 registers, over 400 bytes,
  // and the text of them all is read whole first: beside what one case needs,
  // the many need 8 MB more at least, whatever the build.
  std::string list, cases;
  for (int r = 2; r <= 41; ++r) list += "," + std::to_string(r) + "=" + std::to_string(r + 1000000);
  // The program changes r3 alone, so both expectations fail in each case: r1 stays i where i + 1
  // is asked, and r2 keeps 1000002 where 7 is asked. That gives the report problems to write and
  // makes 1 the status of a completed run.
  for (int i = 1; i <= 20000; ++i)
    cases += "1=" + std::to_string(i) + list + " => r1=" + std::to_string(i + 1) + " r2=7\n";
  dir.write("many.cases", cases);
  dir.write("one.cases", "1=1" + list + " => r1=2 r2=7\n");
  dir.write("loop.txt", "z: sbn r3, r3, -1, z\n");
  // The limit, in KB, is set in a shell and passes to the program that replaces it, so the status
  // that comes back is the lab's own. One job keeps further thread stacks out of the address space
  // being measured.
  auto under = [&](int64_t kb, const char* casesFile) {
    std::string script = "ulimit -v " + std::to_string(kb) + "; exec '" +
                         std::string(PLAVEC_LAB_BINARY) +
                         "' test --jobs 1 --limit 10 --gradescope - " + casesFile + " loop.txt";
    return runBinary("/bin/sh", dir.path, {"-c", script});
  };
  // The least address space, to a MB, in which the process starts and grades
  // one case: below it the loader or a sanitizer's runtime may fail first.
  int64_t least = 0;
  // Rises by 1 MB and stops at the first limit under which a valid report comes out. Starting the
  // larger runs from there keeps failures of the loader from being taken for failures of the lab.
  for (int64_t mb = 4; mb <= 1024 && least == 0; ++mb) {
    Ran ran = under(mb * 1024, "one.cases");
    if (ran.status == 1 && nlohmann::json::accept(ran.out)) least = mb * 1024;
  }
  ASSERT_GT(least, 0) << "one case never graded under a limit up to 1 GB";
  // From there up, the many cases run out of memory (reading, grading or
  // writing) until the limit lets them through: each run either says so,
  // with status 2, or writes the whole report.
  int reported = 0, written = 0;
  // Rises by 4 MB a run to at most 1 GB above the least, which is 257 runs if none succeeds, and
  // ends with the first complete report.
  for (int64_t kb = least; kb <= least + 1024 * 1024 && written == 0; kb += 4 * 1024) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    Ran ran = under(kb, "many.cases");
    if (ran.status == 2 && ran.err == "Premalo pomnilnika.\n") {
      ++reported;
    } else {
      // Whatever is not the clean message has to be a complete run. A crash or an abort has
      // another status and stops the test here.
      ASSERT_EQ(ran.status, 1) << ran.err;
      EXPECT_TRUE(nlohmann::json::accept(ran.out));
      ++written;
    }
  }
  // Both outcomes must occur: without the first the limit was never tight enough to test anything,
  // and without the second no report was shown to get through.
  EXPECT_GT(reported, 0);
  EXPECT_GT(written, 0);
}

// The example's solution and wrong ones (a wrong register, too slow, endless,
// not loading) graded in every form: each parses, and each says what --json says.
TEST(LabTest, EveryFormAgreesWithTheJson) {
  std::vector<std::string> args = {"examples/odstevanje.cases", "examples/odstevanje.txt",
                                   "tests/lab/course"};
  // The programs are a parameter of their own because the Gradescope form is run for one program
  // at a time, and the others for the whole class.
  auto with = [&](std::vector<std::string> front, const std::vector<std::string>& programs) {
    front.insert(front.begin(), "test");
    front.push_back(args[0]);
    front.insert(front.end(), programs.begin(), programs.end());
    return runBinary(PLAVEC_LAB_BINARY, PLAVEC_SOURCE_DIR, front);
  };
  std::vector<std::string> all(args.begin() + 1, args.end());
  nlohmann::json j = nlohmann::json::parse(with({"--json"}, all).out);
  const nlohmann::json& programs = j["programs"];
  ASSERT_EQ(programs.size(), 5u);
  std::vector<std::string> statuses;  // of every program's every case, in order
  int64_t cases = 0, failed = 0, errors = 0;
  for (const nlohmann::json& p : programs) {
    // Failures and errors apart, as JUnit counts them: each case is one of three.
    int64_t counts[3] = {};
    for (const nlohmann::json& c : p["cases"]) {
      statuses.push_back(c["status"]);
      ++cases;
      failed += c["status"] == "failed";
      errors += c["status"] == "error";
      // Index 0 counts passed cases, 1 failed ones and 2 everything else, so a status of an
      // unknown name would show up as a wrong number of errors.
      ++counts[c["status"] == "passed" ? 0 : c["status"] == "failed" ? 1 : 2];
    }
    EXPECT_EQ(p["passed"], counts[0]) << p;
    EXPECT_EQ(p["failed"], counts[1]) << p;
    EXPECT_EQ(p["errors"], counts[2]) << p;
  }
  // Five programs with three cases each. The three errors are the cases of one program that does
  // not load.
  EXPECT_EQ(cases, 15);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "error"), 3);
  auto lines = [](const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
  };
  // A small CSV reader: commas split outside quotes, and a doubled quote inside quotes stands for
  // one. So a,"b,""c""" gives the two fields a and b,"c". Starting with one empty field makes a
  // comma at the end yield an empty last field.
  auto csvRow = [](const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      char ch = line[i];
      if (quoted && ch == '"' && i + 1 < line.size() && line[i + 1] == '"')
        fields.back() += line[++i];
      else if (ch == '"')
        quoted = !quoted;
      else if (ch == ',' && !quoted)
        fields.emplace_back();
      else
        fields.back() += ch;
    }
    return fields;
  };

  std::string text = with({}, all).out;
  for (const nlohmann::json& p : programs)
    EXPECT_NE(text.find(p["path"].get<std::string>() + ": " +
                        std::to_string(p["passed"].get<int>()) + " od 3 primerov pravilnih\n"),
              std::string::npos)
        << text;

  std::vector<std::string> csv = lines(with({"--csv"}, all).out);
  ASSERT_EQ(csv.size(), 1 + statuses.size());
  for (size_t i = 0; i < statuses.size(); ++i) {
    std::vector<std::string> row = csvRow(csv[i + 1]);
    ASSERT_EQ(row.size(), 15u) << csv[i + 1];
    // Rows go program by program with three cases each, so row 7, counted from 0, is case 1 of
    // program 2.
    const nlohmann::json& c = programs[i / 3]["cases"][i % 3];
    EXPECT_EQ(row[0], programs[i / 3]["path"]);
    EXPECT_EQ(row[6], c["status"]);
    EXPECT_EQ(row[7], std::to_string(c["points"].get<int>()));
  }

  std::vector<std::string> tap = lines(with({"--tap"}, all).out);
  std::vector<std::string> tapStatuses;
  for (const std::string& line : tap) {
    if (line.rfind("ok ", 0) == 0) tapStatuses.push_back("passed");
    // Failed and error are the same in TAP, so the comparison below asks only whether both sides
    // call the case passed.
    if (line.rfind("not ok ", 0) == 0) tapStatuses.push_back("not passed");
  }
  ASSERT_EQ(tapStatuses.size(), statuses.size());
  for (size_t i = 0; i < statuses.size(); ++i)
    EXPECT_EQ(tapStatuses[i] == "passed", statuses[i] == "passed") << i;

  Junit x = readJunit(with({"--junit", "-"}, all).out);
  ASSERT_TRUE(x.wellFormed) << x.error;
  EXPECT_EQ(x.cases, cases);
  EXPECT_EQ(x.failures, failed);
  EXPECT_EQ(x.errors, errors);
  for (const std::string& mismatch : x.mismatches) ADD_FAILURE() << mismatch;

  std::string md = with({"--markdown"}, all).out;
  for (const nlohmann::json& p : programs)
    EXPECT_NE(md.find("| " + p["path"].get<std::string>() + " | " + p["points"].dump() + " / " +
                      p["max_points"].dump() + " | " + p["passed"].dump() + " | " +
                      p["failed"].dump() + " | " +
                      p["errors"].dump() + " |\n"),
              std::string::npos)
        << md;

  std::vector<std::string> summary = lines(with({"--summary"}, all).out);
  std::vector<std::string> summaryCsv = lines(with({"--summary", "--csv"}, all).out);
  ASSERT_GE(summary.size(), 6u);
  ASSERT_GE(summaryCsv.size(), 6u);
  for (size_t i = 0; i < programs.size(); ++i) {
    const nlohmann::json& p = programs[i];
    // The wanted cells in the order of the table's columns. The text form is split at blanks, so
    // this relies on paths without blanks.
    std::vector<std::string> want = {
        p["path"],
        p["points"].dump(),
        p["max_points"].dump(),
        p["passed"].dump(),
        p["failed"].dump(),
        p["errors"].dump(),
        p["steps"].dump(),
        p["instructions"].dump()};
    std::istringstream row(summary[i + 1]);
    std::vector<std::string> words;
    for (std::string w; row >> w;) words.push_back(w);
    EXPECT_EQ(words, want);
    EXPECT_EQ(csvRow(summaryCsv[i + 1]), want);
  }
  char mean[32];
  std::snprintf(mean, sizeof mean, "%.2f", j["totals"]["mean"].get<double>());
  EXPECT_EQ(summaryCsv.size(), programs.size() + 1);  // the class's figures are apart
  std::vector<std::string> classCsv = lines(with({"--class-csv", "-"}, all).out);
  ASSERT_EQ(classCsv.size(), 2u);
  // The third column is the mean, with two decimals. It is formatted here from the JSON number in
  // the same way, so the texts can be compared directly.
  EXPECT_EQ(csvRow(classCsv[1])[2], mean) << classCsv[1];

  for (const nlohmann::json& p : programs) {
    SCOPED_TRACE(p["path"].get<std::string>());
    nlohmann::json g = nlohmann::json::parse(with({"--gradescope", "-"}, {p["path"]}).out);
    EXPECT_EQ(g["score"], p["points"]);
    // A test a case, then, for a program that loads, check's findings worth nothing.
    ASSERT_EQ(g["tests"].size(), p["cases"].size() + (p["loaded"] == true));
    for (size_t i = 0; i < p["cases"].size(); ++i) {
      // In this form a test has passed or failed and nothing else, so a case with an error counts
      // as failed.
      EXPECT_EQ(g["tests"][i]["status"], p["cases"][i]["passed"] == true ? "passed" : "failed");
      EXPECT_EQ(g["tests"][i]["score"], p["cases"][i]["points"]);
    }
    // The findings come last and carry no points, so they can be marked failed without changing
    // the score.
    if (p["loaded"] == true) {
      const nlohmann::json& check = g["tests"].back();
      EXPECT_EQ(check["max_score"], 0);
      EXPECT_EQ(check["status"], p["findings"].empty() ? "passed" : "failed") << check;
    }
  }
}

// The noun after "od" is in the genitive that agrees with the number before
// it: singular after 1, 101, 201 ..., plural after the rest; so it is in every
// line that counts cases, points, programs or students.
TEST(LabTest, CountsAfterOdAgreeWithTheirNumber) {
  struct Row {
    // The last two digits decide: 1, 101 and 201 end in 01 and take the singular, whereas 11, 21
    // and 111 do not.
    int64_t whole;
    const char *cases, *points, *programs, *students;
  } rows[] = {
      {0, "primerov", "tock", "programov", "studentov"},
      {1, "primera", "tocke", "programa", "studenta"},
      {2, "primerov", "tock", "programov", "studentov"},
      {3, "primerov", "tock", "programov", "studentov"},
      {5, "primerov", "tock", "programov", "studentov"},
      {11, "primerov", "tock", "programov", "studentov"},
      {21, "primerov", "tock", "programov", "studentov"},
      {101, "primera", "tocke", "programa", "studenta"},
      {102, "primerov", "tock", "programov", "studentov"},
      {111, "primerov", "tock", "programov", "studentov"},
      {201, "primera", "tocke", "programa", "studenta"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.whole);
    std::string of = "7 od " + std::to_string(row.whole) + " ";
    EXPECT_EQ(outOf("7", row.whole, CASES), of + row.cases);
    EXPECT_EQ(outOf("7", row.whole, POINTS), of + row.points);
    EXPECT_EQ(outOf("7", row.whole, PROGRAMS), of + row.programs);
    EXPECT_EQ(outOf("7", row.whole, STUDENTS), of + row.students);
  }

  TempDir dir;
  // The first program writes r9 alone, so r1 keeps its 5 and the case passes; the second sets r1
  // to 1 - 0 = 1 and fails. The scores 101 and 0 make a total of 101 of 202, with both mean and
  // median at 50.50.
  dir.write("one.cases", "1=5 => r1=5 points=101\n");
  dir.write("a.txt", "sbn r9, 0, 0\n");
  dir.write("b.txt", "sbn r1, 1, 0\n");
  // An empty form adds no option and so gives the plain text report.
  auto run = [&](const char* form) {
    std::vector<std::string> args = {"test", "one.cases", "a.txt", "b.txt"};
    if (*form != 0) args.insert(args.begin() + 1, form);
    return runLab(dir, args).out;
  };
  std::string text = run(""), summary = run("--summary"), markdown = run("--markdown");
  EXPECT_EQ(text.substr(0, text.find('\n')), "a.txt: 1 od 1 primera pravilnih, 101 od 101 tocke");
  EXPECT_NE(text.find("\nSkupaj: 1 od 2 programov z vsemi primeri pravilnimi, 1 od 2 primerov "
                      "pravilnih, 101 od 202 tock\n"),
            std::string::npos)
      << text;
  EXPECT_NE(summary.find("\nPovprecje: 50.50 od 101 tocke, mediana: 50.50\n"), std::string::npos)
      << summary;
  EXPECT_NE(markdown.find("Povprecje: 50.50 od 101 tocke, mediana: 50.50."), std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("<summary>b.txt: 0 od 1 primera pravilnih, 0 od 101 tocke</summary>"),
            std::string::npos)
      << markdown;
}

// The steps in a case's problem agree with their number: "1 korak",
// "v 2 korakih", never "1 korakov"; a hidden case's give none.
TEST(LabTest, StepsInProblemsAgreeWithTheirNumber) {
  struct Row {
    // The nominative has four forms, for 1, 2, 3 to 4, and the rest, chosen by the last two
    // digits: 101 goes with 1, 102 with 2, and 111 with the rest. After "v" there are two, one for
    // 1 and 101 and one for the others.
    int64_t steps;
    const char *steps_, *limit;
  } rows[] = {
      {1, "1 korak", "v 1 koraku"},       {2, "2 koraka", "v 2 korakih"},
      {3, "3 koraki", "v 3 korakih"},     {4, "4 koraki", "v 4 korakih"},
      {5, "5 korakov", "v 5 korakih"},    {101, "101 korak", "v 101 koraku"},
      {102, "102 koraka", "v 102 korakih"}, {111, "111 korakov", "v 111 korakih"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.steps);
    CaseProblem steps;
    steps.kind = CaseProblem::Kind::Steps;
    steps.steps = row.steps;
    steps.limit = 0;
    EXPECT_EQ(problemText(steps, false), std::string(row.steps_) + ", dovoljeno najvec 0");
    // With true, as for a hidden case, the text gives neither the steps taken nor the limit.
    EXPECT_EQ(problemText(steps, true), "prevec korakov");
    CaseProblem limit;
    limit.kind = CaseProblem::Kind::Limit;
    limit.steps = row.steps;
    limit.limit = row.steps;
    EXPECT_EQ(problemText(limit, false), std::string("program se ne konca ") + row.limit);
    EXPECT_EQ(problemText(limit, true), "program se ne konca v dovoljenem stevilu korakov");
  }
}

namespace {

// Where a tool a test needs is, or empty when it is missing: then the test
// skips, except under CI, where it fails.
std::string toolPath(const char* name) {
  // The shell looks the name up on its path. The name goes into the command unquoted, so it must
  // be a plain word, as it is in both calls here.
  Ran found = runBinary("/bin/sh", ".", {"-c", std::string("command -v ") + name});
  std::string path = found.out.substr(0, found.out.find('\n'));
  if (found.status != 0 || path.empty()) {
    const char* ci = std::getenv("CI");
    // A recorded failure outlasts the skip that follows in the caller, so under CI the test counts
    // as failed and not as skipped.
    if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << name << " is missing";
  }
  return found.status == 0 ? path : "";
}

}  // namespace

// The JUnit report, for teachers and for students, loaded, failing, looping,
// with feedback and hidden cases, is valid against the schema of JUnit's
// readers (tests/lab/junit.xsd): no element where that layout has none.
TEST(LabTest, JunitIsValidAgainstTheSchema) {
  std::string xmllint = toolPath("xmllint");
  if (xmllint.empty()) GTEST_SKIP() << "xmllint is missing (scripts/install-deps installs it)";
  TempDir dir;
  std::ifstream avg(std::string(PLAVEC_EXAMPLES_DIR) + "/sbn-povprecje.txt");
  std::ostringstream source;
  source << avg.rdbuf();
  dir.write("oddaje/avg.txt", source.str());
  dir.write("oddaje/loop.txt", "a: sbn r1, -1, 0, a\n");
  // A name with characters that XML reserves, so the suite of a program that does not load needs
  // escaping too.
  dir.write("oddaje/bad & <x>.txt", "sbn r1, r2\n");
  dir.write("avg.cases",
            "1=100,2=101,3=123,4=456,5=576 => r6=271 r7=1356 steps<=1000\n"
            "1=7 => r7=8023 hidden feedback=\"<Sestej> & deli\"\n"
            "1=100,2=101,3=123,4=456,5=576 => r6=270 name=\"# 1 \\\"osnovni\\\"\"\n");
  for (std::vector<std::string> form :
       {std::vector<std::string>{}, std::vector<std::string>{"--student"}}) {
    std::vector<std::string> args = {"test", "--junit", "report.xml"};
    args.insert(args.end(), form.begin(), form.end());
    args.insert(args.end(), {"avg.cases", "oddaje"});
    EXPECT_EQ(runLab(dir, args).status, 1);
    std::string xml = slurp(dir.path + "/report.xml");
    SCOPED_TRACE(xml);
    Ran valid = runBinary(xmllint, dir.path,
                          {"--noout", "--schema",
                           std::string(PLAVEC_SOURCE_DIR) + "/tests/lab/junit.xsd", "report.xml"});
    EXPECT_EQ(valid.status, 0) << valid.err;
    // Makes sure the validated report did contain properties, which are the part most easily
    // missing from both the file and the check.
    EXPECT_NE(xml.find("<properties>"), std::string::npos);
  }
}

// The Markdown summary as a real renderer (cmark-gfm, with raw HTML on, as
// the platforms that show CI summaries render it) makes it: a fold's title
// reads as the path is written, with no backslash of Markdown's escapes, and
// no case's name starts a heading, a list, a quote or code in its item.
TEST(LabTest, MarkdownRendersAsWritten) {
  std::string cmark = toolPath("cmark-gfm");
  if (cmark.empty()) GTEST_SKIP() << "cmark-gfm is missing (scripts/install-deps installs it)";
  TempDir dir;
  // Underscores and asterisks would be read as emphasis in Markdown, and escapes in the wrong
  // place would leave visible backslashes.
  const std::string path = "Rok Korosec_10740_assignsubmission_file_/naloga_*1*.txt";
  // The program leaves r1 at 1 and the cases below expect 2, so each of them fails and its name
  // appears in the list of failures.
  dir.write(path, "sbn r9, 0, 0\n");
  // At the start of a list item these would begin a heading, a numbered list, a bulleted list, a
  // quote, indented code, raw HTML, an underlined heading and a code fence.
  const std::vector<std::string> names = {"# 1 osnovni", "1. prvi",     "- drugi", "> tretji",
                                          "    cetrti",  "<b>peti</b>", "===",     "```"};
  std::string cases;
  for (const std::string& name : names) {
    std::string quoted;
    // Within a quoted name a quote and a backslash need a backslash in front.
    for (char ch : name)
      quoted += ch == '"' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
    cases += "1=1 => r1=2 name=\"" + quoted + "\"\n";
  }
  dir.write("c.cases", cases);
  std::string md = runLab(dir, {"test", "--markdown", "c.cases", path}).out;
  // The --unsafe option lets raw HTML through, without which the fold's summary element would be
  // dropped, and tables are an extension that has to be turned on.
  std::string html = runBinary(cmark, dir.path, {"--unsafe", "-e", "table"}, nullptr, &md).out;
  SCOPED_TRACE(md + "\n" + html);
  EXPECT_NE(html.find("<summary>Rok Korosec_10740_assignsubmission_file_/naloga_*1*.txt: 0 od " +
                      std::to_string(names.size()) + " primerov pravilnih</summary>"),
            std::string::npos);
  for (const char* block : {"<h1", "<h3", "<h4", "<ol", "<blockquote", "<pre", "<code", "<hr"})
    EXPECT_EQ(html.find(block), std::string::npos) << block;
  // If the first and the last place are the same, there is no second heading of this level.
  EXPECT_EQ(html.find("<h2"), html.rfind("<h2"));  // the report's own heading only
  std::vector<std::string> items;
  // Takes the text between the item tags; 4 is the length of the opening one.
  for (size_t at = 0; (at = html.find("<li>", at)) != std::string::npos; at += 4)
    items.push_back(html.substr(at + 4, html.find("</li>", at) - at - 4));
  ASSERT_EQ(items.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    std::string shown = names[i] == "<b>peti</b>" ? "&lt;b&gt;peti&lt;/b&gt;"
                        : names[i] == "> tretji"  ? "&gt; tretji"
                                                  : names[i];
    EXPECT_EQ(items[i].rfind(shown + ": r1 je 1, pricakovano 2", 0), 0u) << items[i];
  }

  // With the statistics and the leaderboard: two sections of their own, each
  // a table, every case's name in a cell of the first.
  md = runLab(dir, {"test", "--markdown", "--stats", "--leaderboard", "steps", "c.cases", path}).out;
  html = runBinary(cmark, dir.path, {"--unsafe", "-e", "table"}, nullptr, &md).out;
  SCOPED_TRACE(html);
  // Captures the page by reference, so it counts in the one rendered last, with the statistics and
  // the leaderboard.
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = html.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(count("<h3>"), 2u);
  EXPECT_NE(html.find("<h3>Primeri v razredu</h3>"), std::string::npos);
  EXPECT_NE(html.find("<h3>Lestvica po korakih</h3>"), std::string::npos);
  // The report's own table and one in each of the two sections.
  EXPECT_EQ(count("<table>"), 3u);
  EXPECT_NE(html.find("<td># 1 osnovni</td>\n<td align=\"right\">0 / 1</td>"), std::string::npos);
}

// A small class: two right programs (one slower and larger), two that copy
// r1 to r3, one that leaves 0 there, one that loops and one that does not
// load, on a visible case and a hidden one.
struct SmallClass {
  TempDir dir;
  // The order is that of the results: slow.txt, at index 6, is looked up by its place below.
  std::vector<std::string> programs = {"right.txt", "copy1.txt", "copy2.txt", "zero.txt",
                                       "loop.txt",  "bad.txt",   "slow.txt",  "same.txt"};
  // The extra lines go after the two cases in the cases file; the bonus test passes its bonus
  // lines this way.
  SmallClass(const std::string& more = "") {
    // With r1 = 5 the first instruction sets r4 to 0 - 5 = -5, and the second sets r3 to 5 - (-5)
    // = 10.
    dir.write("right.txt", "sbn r4, 0, r1\nsbn r3, r1, r4\n");  // r3 = 2 r1
    dir.write("same.txt", "sbn r4, 0, r1\nsbn r3, r1, r4\n");
    // The first instruction changes a register that no case looks at, so the result is right but
    // takes one step and one instruction more.
    dir.write("slow.txt", "sbn r9, 0, 0\nsbn r4, 0, r1\nsbn r3, r1, r4\n");
    dir.write("copy1.txt", "sbn r4, 0, r1\nsbn r3, 0, r4\n");  // r3 = r1
    dir.write("copy2.txt", "sbn r4, 0, r1\nsbn r3, 0, r4\n");
    dir.write("zero.txt", "sbn r3, 0, 0\n");
    dir.write("loop.txt", "a: sbn r1, -1, 0, a\n");
    dir.write("bad.txt", "sbn r1, r2\n");
    // The hidden input 7771 and its double 15542 are unusual numbers, so finding either in a
    // student's report shows that hidden data got out.
    dir.write("c.cases",
              "1=5 => r3=10 name=\"pet\"\n"
              "1=7771 => r3=15542 hidden name=\"skriti\"\n" +
                  more);
  }
  Ran run(std::vector<std::string> front) const {
    front.insert(front.begin(), "test");
    front.push_back("c.cases");
    front.insert(front.end(), programs.begin(), programs.end());
    return runLab(dir, front);
  }
};

// --stats: each case's pass rate, the wrong values most programs left, and
// how the failing runs went, the same in text, JSON and Markdown; for a
// student a hidden case keeps its wrong values (here its input) to itself.
TEST(LabTest, StatisticsPerCase) {
  SmallClass k;
  Ran text = k.run({"--stats"});
  EXPECT_EQ(text.status, 1);
  // Cuts the statistics off from the grades before them. If the heading is missing, the position
  // is out of range, substr throws and the test fails.
  std::string stats = text.out.substr(text.out.find("\nPrimeri v razredu:\n"));
  // 3 of 8 is 37.5 %, shown as 38. The wrong values are ordered by how many programs left them: 5
  // by the two copying programs, 0 by one. The failing programs, 3 + 1 + 1, and the 3 right ones
  // make up the class of 8.
  EXPECT_EQ(stats,
            "\nPrimeri v razredu:\n"
            "  pet: 3 od 8 programov pravilnih (38 %)\n"
            "    najpogostejse napacne vrednosti: r3=5 (2 programa), r3=0 (1 program)\n"
            "    neuspesni: napacne vrednosti 3, neskoncna zanka 1, program se ne nalozi 1\n"
            "  skriti: 3 od 8 programov pravilnih (38 %)\n"
            "    najpogostejse napacne vrednosti: r3=7771 (2 programa), r3=0 (1 program)\n"
            "    neuspesni: napacne vrednosti 3, neskoncna zanka 1, program se ne nalozi 1\n");
  // After the summary as well.
  std::string summary = k.run({"--summary", "--stats"}).out;
  EXPECT_NE(summary.find(stats), std::string::npos) << summary;

  nlohmann::json j = nlohmann::json::parse(k.run({"--json", "--stats"}).out);
  ASSERT_EQ(j["statistics"].size(), 2u) << j;
  const nlohmann::json& pet = j["statistics"][0];
  EXPECT_EQ(pet["name"], "pet");
  EXPECT_EQ(pet["programs"], 8);
  EXPECT_EQ(pet["passed"], 3);
  EXPECT_DOUBLE_EQ(pet["pass_rate"].get<double>(), 3.0 / 8);
  EXPECT_EQ(pet["wrong_values"], nlohmann::json::parse(R"([
    {"register": "r3", "value": 5, "programs": 2}, {"register": "r3", "value": 0, "programs": 1}])"));
  EXPECT_EQ(
      pet["failing"],
      nlohmann::json::parse(R"({"register": 3, "steps": 0, "loops": 1, "limit": 0, "load": 1, "missing": 0, "differs": 0})"));
  EXPECT_EQ(pet["most_common_failure"], "register");
  EXPECT_EQ(j["statistics"][1]["wrong_values"][0]["value"], 7771);
  // Without --stats the JSON is as it was.
  EXPECT_FALSE(nlohmann::json::parse(k.run({"--json"}).out).contains("statistics"));

  std::string md = k.run({"--markdown", "--stats"}).out;
  EXPECT_NE(md.find("| pet | 3 / 8 | 38 % | r3=5 (2), r3=0 (1) | napacne vrednosti 3, neskoncna "
                    "zanka 1, program se ne nalozi 1 |\n"),
            std::string::npos)
      << md;

  // A student sees the hidden case's counts, and nothing its input decides.
  for (std::vector<std::string> form : {std::vector<std::string>{"--stats"},
                                        {"--summary", "--stats"},
                                        {"--json", "--stats"},
                                        {"--markdown", "--stats"}}) {
    form.push_back("--student");
    std::string out = k.run(form).out;
    SCOPED_TRACE(out);
    // Neither the hidden input nor the expected result may appear, and as the copying programs
    // leave the input in r3, their wrong values must be missing as well.
    EXPECT_EQ(out.find("7771"), std::string::npos);
    EXPECT_EQ(out.find("15542"), std::string::npos);
    EXPECT_NE(out.find("skriti"), std::string::npos);
  }
  std::string student = k.run({"--stats", "--student"}).out;
  EXPECT_NE(student.find("  skriti: 3 od 8 programov pravilnih (38 %)\n"
                         "    neuspesni: napacne vrednosti 3"),
            std::string::npos)
      << student;

  // Only the forms that have a place for them take them.
  EXPECT_EQ(k.run({"--stats", "--csv"}).status, 2);
  EXPECT_EQ(k.run({"--stats", "--tap"}).status, 2);
}

// --leaderboard: the programs that pass every case, the fewest steps or
// instructions first, equals on one place; the cases file's bonus lines give
// points by thresholds, the most of each measure that a program meets.
TEST(LabTest, LeaderboardAndBonuses) {
  SmallClass k;
  std::string steps = k.run({"--leaderboard", "steps"}).out;
  // Steps are summed over both cases: two instructions make 4 and three make 6. Equal programs
  // share place 1, and the next one gets place 3.
  EXPECT_NE(steps.find("\nLestvica po korakih (programi z vsemi primeri pravilnimi):\n"
                       "    1. right.txt: 4 koraki\n"
                       "    1. same.txt: 4 koraki\n"
                       "    3. slow.txt: 6 korakov\n"),
            std::string::npos)
      << steps;
  nlohmann::json j = nlohmann::json::parse(k.run({"--json", "--leaderboard", "size"}).out);
  EXPECT_EQ(j["leaderboard"], nlohmann::json::parse(R"({"by": "size", "places": [
    {"place": 1, "path": "right.txt", "value": 2}, {"place": 1, "path": "same.txt", "value": 2},
    {"place": 3, "path": "slow.txt", "value": 3}]})"));
  std::string md = k.run({"--markdown", "--leaderboard", "size"}).out;
  EXPECT_NE(md.find("### Lestvica po velikosti\n\n| mesto | program | ukazov |\n|---:|---|---:|\n"
                    "| 1 | right.txt | 2 |\n| 1 | same.txt | 2 |\n| 3 | slow.txt | 3 |\n"),
            std::string::npos)
      << md;
  EXPECT_EQ(k.run({"--leaderboard", "speed"}).status, 2);

  // Two thresholds for one measure: up to 4 steps give 2 points and up to 6 give 1. They do not
  // add up, so the most a program can get is 2 for its cases + 2 + 1 + 1 = 6.
  SmallClass b(
      "bonus steps<=4 points=2\nbonus steps<=6 points=1\nbonus size<=2 points=1\n"
      "bonus check points=1\n");
  nlohmann::json g = nlohmann::json::parse(b.run({"--json"}).out);
  std::map<std::string, std::pair<int, int>> points;
  for (const nlohmann::json& p : g["programs"]) points[p["path"]] = {p["points"], p["max_points"]};
  EXPECT_EQ(points["right.txt"], std::make_pair(2 + 2 + 1 + 1, 6));
  // 6 steps miss the first threshold and meet the second, for 1 point; 3 instructions are over the
  // size limit of 2, for none; the check adds 1. With the 2 cases that makes 4.
  EXPECT_EQ(points["slow.txt"], std::make_pair(2 + 1 + 0 + 1, 6));
  EXPECT_EQ(points["copy1.txt"], std::make_pair(0, 6));  // no bonus without every case
  EXPECT_EQ(points["bad.txt"], std::make_pair(0, 6));
  EXPECT_EQ(g["programs"][6]["bonus"],
            nlohmann::json::parse(R"({"steps": 1, "size": 0, "check": 1})"));
  std::string text = b.run({}).out;
  EXPECT_NE(text.find("slow.txt: 2 od 2 primerov pravilnih, 4 od 6 tock\n"
                      "  nagrada za korake: 1 od 2 tock (6 korakov)\n"
                      "  nagrada za velikost: 0 od 1 tocke (3 ukazi)\n"
                      "  nagrada za pregled programa: 1 od 1 tocke\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("copy1.txt: 0 od 2 primerov pravilnih, 0 od 6 tock\n"
                      "  pet: r3 je 5, pricakovano 10\n"
                      "  skriti: r3 je 7771, pricakovano 15542\n"
                      "  nagrada za korake: 0 od 2 tock (le za program z vsemi primeri "
                      "pravilnimi)\n"),
            std::string::npos)
      << text;
}

// check's findings (unreachable lines, endless traps) are in the student's
// text report and no other's, and cost points only where a bonus asks for none.
TEST(LabTest, FindingsInTheStudentsReport) {
  TempDir dir;
  dir.write("c.cases", "1=5 => r3=0\n");
  dir.write("dead.txt", "sbn r3, 0, 0\nsbn r9, -1, 0, end\nsbn r8, 0, 0\nend: sbn r7, 0, 0\n");
  dir.write("loop.txt", "a: sbn r1, -1, 0, a\n");
  std::string student = runLab(dir, {"test", "--student", "c.cases", "dead.txt", "loop.txt"}).out;
  EXPECT_NE(student.find("dead.txt: 1 od 1 primera pravilnih\n"
                         "  vrstica 3: opozorilo [unreachable]: do tega ukaza ne vodi nobena pot "
                         "od prvega ukaza\n"),
            std::string::npos)
      << student;
  EXPECT_NE(student.find("  vrstica 1: opozorilo [endless]: "), std::string::npos) << student;
  std::string teacher = runLab(dir, {"test", "c.cases", "dead.txt", "loop.txt"}).out;
  // Without --student the same run must not mention the findings.
  EXPECT_EQ(teacher.find("opozorilo"), std::string::npos) << teacher;
  nlohmann::json j =
      nlohmann::json::parse(runLab(dir, {"test", "--json", "c.cases", "dead.txt"}).out);
  EXPECT_EQ(j["programs"][0]["points"], 1);  // no bonus line: the finding costs nothing
  EXPECT_EQ(j["programs"][0]["findings"], nlohmann::json::parse(R"([{"line": 3, "kind":
    "unreachable", "text": "do tega ukaza ne vodi nobena pot od prvega ukaza"}])"));
}
