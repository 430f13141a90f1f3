// plavec-lab test end to end: grading, the strict cases file, the report
// formats read back by parsers, and the same report whatever the threads do.
#include <expat.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lab/common/CasesFile.h"
#include "lab/formats/reportFormats.h"
#include "runProgram.h"

namespace {

// The average program with cases that pass, fail, loop and take too long.
struct Course {
  TempDir dir;
  Course() {
    std::ifstream avg(std::string(PLAVEC_EXAMPLES_DIR) + "/sbn-povprecje.txt");
    std::ostringstream s;
    s << avg.rdbuf();
    dir.write("avg.txt", s.str());
    dir.write("loop.txt", "a: sbn r1, -1, 0, a\n");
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

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(LabTest, GradesAndReports) {
  Course c;
  Ran ran = runLab(c.dir, {"test", "avg.cases", "avg.txt", "loop.txt", "bad.txt"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "");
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
            "bad.txt: program se ne nalozi: Napaka v vrstici 1: manjka tretji operand.\n"
            "bad.txt: 0 od 5 primerov pravilnih\n");

  c.dir.write("pass.cases", "1=6,2=7 => r3=42\n => r3=4016016\n");
  ran = runBinary(PLAVEC_LAB_BINARY, PLAVEC_EXAMPLES_DIR,
                  {"test", c.dir.path + "/pass.cases", "mnozenje.txt"});
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(ran.out, "mnozenje.txt: 2 od 2 primerov pravilnih\n");

  c.dir.write("slow.cases", "1=200000 => r3=0\n");
  ran = runLab(c.dir, {"test", "--limit", "1000", "slow.cases", "avg.txt"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.out.find("program se ne konca v 1000 korakih"), std::string::npos) << ran.out;
}

TEST(LabTest, CasesFileIsCheckedStrictly) {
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
  ran = runLab(c.dir, {"test", ".", "avg.txt"});  // a folder
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "Ne morem odpreti datoteke \".\".\n");

  // Accepted: a byte-order mark, CR LF, a list of nothing, no expectation, extremes.
  std::vector<TestCase> cases;
  std::string error;
  ASSERT_TRUE(
      readCases("\xef\xbb\xbf => \r\n-=1=>r256=1 R1=-2147483648 steps<=0\r\n", "f", cases, error))
      << error;
  ASSERT_EQ(cases.size(), 2u);
  EXPECT_EQ(cases[0].list, "");
  EXPECT_TRUE(cases[0].registers.empty());
  EXPECT_EQ(cases[1].line, 2);
  EXPECT_EQ(cases[1].list, "-=1");
  ASSERT_EQ(cases[1].registers.size(), 2u);
  EXPECT_EQ(cases[1].registers[1].reg, 1);
  EXPECT_EQ(cases[1].registers[1].value, -2147483647 - 1);
  EXPECT_EQ(cases[1].maxSteps, 0);
}

TEST(LabTest, SameReportWhateverTheThreads) {
  Course c;
  std::string cases;
  for (int i = 0; i < 300; ++i)
    cases += "1=" + std::to_string(i) + ",2-5=" + std::to_string(i % 7) +
             " => r6=" + std::to_string((i + 4 * (i % 7)) / 5) + (i % 10 == 0 ? " r7=0" : "") +
             "\n";
  c.dir.write("many.cases", cases);
  for (const char* format : {"--json", "--csv", "--tap", "--json"}) {
    Ran one = runLab(c.dir, {"test", "--jobs", "1", format, "many.cases", "avg.txt", "loop.txt",
                             "bad.txt", "avg.txt"});
    Ran eight = runLab(c.dir, {"test", "--jobs", "8", format, "many.cases", "avg.txt", "loop.txt",
                               "bad.txt", "avg.txt"});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, eight.out) << format;
  }
}

TEST(LabTest, FormatsReadBack) {
  Course c;
  std::vector<std::string> args = {"avg.cases", "avg.txt", "loop.txt", "bad.txt"};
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
  EXPECT_EQ(avg["cases"][0], (nlohmann::json{{"line", 2},
                                             {"passed", true},
                                             {"outcome", "ends"},
                                             {"steps", 823},
                                             {"failures", nlohmann::json::array()}}));
  EXPECT_EQ(avg["cases"][4]["failures"][0], "823 korakov, dovoljeno najvec 800");
  EXPECT_EQ(j["programs"][1]["cases"][0]["outcome"], "loops");
  EXPECT_EQ(j["programs"][2]["loaded"], false);
  EXPECT_EQ(j["programs"][2]["error"], "Napaka v vrstici 1: manjka tretji operand.");

  std::istringstream csv(with({"--csv"}).out);
  std::vector<std::string> rows;
  for (std::string row; std::getline(csv, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 1u + 15u);
  EXPECT_EQ(rows[0], "program,line,passed,outcome,steps");
  EXPECT_EQ(rows[1], "avg.txt,2,true,ends,823");
  EXPECT_EQ(rows[6], "loop.txt,2,false,loops,2");
  EXPECT_EQ(rows[11], "bad.txt,2,false,error,0");

  std::istringstream tap(with({"--tap"}).out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(tap, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TAP version 13");
  EXPECT_EQ(lines[1], "1..15");
  int ok = 0, notOk = 0;
  for (const std::string& line : lines) {
    ok += line.rfind("ok ", 0) == 0;
    notOk += line.rfind("not ok ", 0) == 0;
  }
  EXPECT_EQ(ok, 3);
  EXPECT_EQ(notOk, 12);

  // JUnit: well-formed XML, one suite per program, one case per line.
  Ran ran = with({"--junit", "report.xml"});
  EXPECT_EQ(ran.status, 1);
  std::string xml = slurp(c.dir.path + "/report.xml");
  struct Counts {
    int suites = 0, cases = 0, failures = 0;
    std::vector<std::string> suiteNames;
  } counts;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &counts);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** atts) {
    Counts& k = *static_cast<Counts*>(data);
    std::string n = name;
    if (n == "testsuite") {
      ++k.suites;
      for (int i = 0; atts[i] != nullptr; i += 2)
        if (std::string(atts[i]) == "name") k.suiteNames.push_back(atts[i + 1]);
    }
    k.cases += n == "testcase";
    k.failures += n == "failure";
  });
  EXPECT_EQ(XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1), XML_STATUS_OK)
      << XML_ErrorString(XML_GetErrorCode(parser)) << "\n"
      << xml;
  XML_ParserFree(parser);
  EXPECT_EQ(counts.suites, 3);
  EXPECT_EQ(counts.cases, 15);
  EXPECT_EQ(counts.failures, 12);
  EXPECT_EQ(counts.suiteNames, (std::vector<std::string>{"avg.txt", "loop.txt", "bad.txt"}));
}

TEST(ReportFormats, EscapeWhatComesFromFiles) {
  EXPECT_EQ(xmlText("<b>&\"x'"), "&lt;b&gt;&amp;&quot;x&apos;");
  EXPECT_EQ(xmlText(std::string("a\x01"
                                "b\xff"
                                "c\xc4\x8d",
                                7)),
            "a?b?c\xc4\x8d");
  EXPECT_EQ(csvField("plain.txt"), "plain.txt");
  EXPECT_EQ(csvField("a,b\"c"), "\"a,b\"\"c\"");
  EXPECT_EQ(tapText("x # y\nz"), "x \\# y z");
  EXPECT_EQ(yamlString("say \"hi\"\\\n"), "\"say \\\"hi\\\"\\\\\\x0a\"");
  EXPECT_EQ(validUtf8("\xed\xa0\x80ok\xf4\x90\x80\x80"), "???ok????");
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
