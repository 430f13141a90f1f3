// plavec-lab test against a reference solution: the cases a generate line
// stands for, in every report format as their readers read them, and search
// cases that compare decides, hidden ones keeping their counterexample from
// students.
#include <expat.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runProgram.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The path of a tool, or "" where it is missing (a failure under CI).
std::string toolPath(const char* name) {
  Ran found = runBinary("/bin/sh", ".", {"-c", std::string("command -v ") + name});
  std::string path = found.out.substr(0, found.out.find('\n'));
  if (found.status != 0 || path.empty()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << name << " is missing";
    return "";
  }
  return path;
}

// The smallest input where abs-max-preliv.txt's r4 differs from the max that
// abs-max.txt leaves there: r1 - r2 wraps.
const char* const COUNTEREXAMPLE = "1=0,2=-2147483648";

// abs-max.txt as the reference in a folder of its own, the right program,
// its copy with the planted overflow, and a program that loops.
struct Reference {
  TempDir dir;
  explicit Reference(const std::string& cases) {
    std::string examples = PLAVEC_EXAMPLES_DIR;
    dir.write("resitev/abs-max.txt", slurp(examples + "/abs-max.txt"));
    dir.write("right.txt", slurp(examples + "/abs-max.txt"));
    dir.write("preliv.txt", slurp(examples + "/napake/abs-max-preliv.txt"));
    dir.write("loop.txt", "a: sbn r1, -1, 0, a\n");
    dir.write("naloge/c.cases", cases);
  }
  Ran test(std::vector<std::string> front,
           std::vector<std::string> programs = {"right.txt", "preliv.txt", "loop.txt"}) const {
    front.insert(front.begin(), "test");
    front.push_back("naloge/c.cases");
    front.insert(front.end(), programs.begin(), programs.end());
    return runLab(dir, front);
  }
};

// The reference lies beside the cases file's folder, as a teacher keeps it.
const std::string GENERATED =
    "reference ../resitev/abs-max.txt\n"
    "1=5,2=-7 => r4=5 name=\"osnovni\"\n"
    "generate 6 r1=-1000..1000, r2=-1000..1000 => r4 seed=3 points=2\n"
    "1=-3,2=-8 => r4=-3\n";

}  // namespace

// Generated cases are ordinary cases: the reference's values expected,
// hidden by default, the same for the same seed, and told apart by their
// titles in every format.
TEST(LabReference, GeneratedCasesGradedInEveryFormat) {
  Reference r(GENERATED);
  nlohmann::json j = nlohmann::json::parse(r.test({"--json"}).out);
  ASSERT_EQ(j["programs"].size(), 3u);
  const nlohmann::json& right = j["programs"][0];
  EXPECT_EQ(right["passed"], 8);
  EXPECT_EQ(right["points"], 14);
  ASSERT_EQ(right["cases"].size(), 8u);
  EXPECT_EQ(right["cases"][0]["name"], "osnovni");
  EXPECT_EQ(right["cases"][7]["line"], 4);
  std::vector<std::string> lists;
  for (int k = 1; k <= 6; ++k) {
    const nlohmann::json& c = right["cases"][k];
    std::string name = c["name"];
    std::string head = "vrstica 3, generirani " + std::to_string(k) + "/6 [";
    ASSERT_EQ(name.rfind(head, 0), 0u) << name;
    lists.push_back(name.substr(head.size(), name.size() - head.size() - 1));
    EXPECT_EQ(c["hidden"], true);
    EXPECT_EQ(c["max_points"], 2);
  }
  EXPECT_EQ(std::set<std::string>(lists.begin(), lists.end()).size(), 6u);
  // The expected values are the reference's: a program that leaves r1 in r4
  // fails exactly the generated points where r2 is the larger.
  r.dir.write("first.txt", "sbn r5, 0, r1\nsbn r4, 0, r5\n");
  int larger = 0;
  nlohmann::json first = nlohmann::json::parse(r.test({"--json"}, {"first.txt"}).out);
  for (int k = 1; k <= 6; ++k) {
    int r1 = 0, r2 = 0;
    ASSERT_EQ(std::sscanf(lists[k - 1].c_str(), "1=%d,2=%d", &r1, &r2), 2) << lists[k - 1];
    const nlohmann::json& c = first["programs"][0]["cases"][k];
    EXPECT_EQ(c["passed"], r1 >= r2) << lists[k - 1];
    larger += r1 < r2;
    if (r1 < r2) {
      EXPECT_EQ(c["problems"][0],
                (nlohmann::json{
                    {"kind", "register"}, {"register", "r4"}, {"expected", r2}, {"actual", r1}}));
    }
  }
  EXPECT_GT(larger, 0);
  EXPECT_LT(larger, 6);
  // The same seed draws the same points; another draws others.
  EXPECT_EQ(nlohmann::json::parse(r.test({"--json"}).out)["programs"][0]["cases"], right["cases"]);
  Reference other(std::string(GENERATED).replace(GENERATED.find("seed=3"), 6, "seed=4"));
  nlohmann::json j4 = nlohmann::json::parse(other.test({"--json"}).out);
  EXPECT_NE(j4["programs"][0]["cases"][1]["name"], right["cases"][1]["name"]);

  // A student sees which generated case failed, but none of its inputs.
  for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
           {}, {"--json"}, {"--csv"}, {"--tap"}, {"--markdown"}, {"--junit", "-"}}) {
    std::vector<std::string> args = {"--student"};
    args.insert(args.end(), form.begin(), form.end());
    Ran student = r.test(args, {"loop.txt"});
    SCOPED_TRACE(testing::PrintToString(form) + "\n" + student.out);
    EXPECT_EQ(student.status, 1);
    EXPECT_NE(student.out.find("vrstica 3, generirani 6/6"), std::string::npos);
    for (const std::string& list : lists) EXPECT_EQ(student.out.find(list), std::string::npos);
  }

  // CSV as Python's csv module reads it: one row a case, every row as wide.
  Ran csv = r.test({"--csv"});
  r.dir.write("report.csv", csv.out);
  Ran py = runBinary("python3", r.dir.path,
                     {"-c",
                      "import csv, json, sys\n"
                      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                      "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                      "report.csv"});
  if (py.status == 0) {
    nlohmann::json rows = nlohmann::json::parse(py.out);
    ASSERT_EQ(rows.size(), 1u + 3 * 8);
    for (const nlohmann::json& row : rows) EXPECT_EQ(row.size(), rows[0].size()) << row;
    EXPECT_EQ(rows[3][5], "vrstica 3, generirani 2/6 [" + lists[1] + "]");
    EXPECT_EQ(rows[3][8], "2");  // max_points
  } else {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << "python3 is missing";
  }

  // TAP: a test point a case, the loop failing all eight.
  std::string tap = r.test({"--tap"}).out;
  EXPECT_EQ(tap.rfind("TAP version 13\n1..24\n", 0), 0u) << tap;
  EXPECT_NE(tap.find("not ok 24 - loop.txt vrstica 4 [1=-3,2=-8]\n"), std::string::npos) << tap;
  EXPECT_NE(tap.find("ok 3 - right.txt vrstica 3, generirani 2/6 [" + lists[1] + "]\n"),
            std::string::npos)
      << tap;

  // JUnit against the schema of its readers.
  EXPECT_EQ(r.test({"--junit", "report.xml"}).status, 1);
  std::string xml = slurp(r.dir.path + "/report.xml");
  EXPECT_NE(xml.find("name=\"vrstica 3, generirani 6/6 [" + lists[5] + "]\""), std::string::npos)
      << xml;
  if (std::string xmllint = toolPath("xmllint"); !xmllint.empty()) {
    Ran valid = runBinary(xmllint, r.dir.path,
                          {"--noout", "--schema",
                           std::string(PLAVEC_SOURCE_DIR) + "/tests/lab/junit.xsd", "report.xml"});
    EXPECT_EQ(valid.status, 0) << valid.err << xml;
  }

  // Markdown as a renderer makes it: the loop's eight failures as items.
  std::string md = r.test({"--markdown"}).out;
  if (std::string cmark = toolPath("cmark-gfm"); !cmark.empty()) {
    std::string html = runBinary(cmark, r.dir.path, {"--unsafe", "-e", "table"}, nullptr, &md).out;
    EXPECT_NE(
        html.find("<li>vrstica 3, generirani 1/6 [" + lists[0] + "]: program se nikoli ne konca"),
        std::string::npos)
        << html;
  }

  // Gradescope's results.json, valid against the format's schema.
  Ran g = r.test({"--gradescope", "results.json"}, {"preliv.txt"});
  nlohmann::json results = nlohmann::json::parse(slurp(r.dir.path + "/results.json"));
  ASSERT_GE(results["tests"].size(), 8u);
  EXPECT_EQ(results["tests"][2]["name"], "vrstica 3, generirani 2/6");
  EXPECT_EQ(results["tests"][2]["max_score"], 2);
  Ran schema =
      runBinary("python3", r.dir.path,
                {"-c",
                 "import json, sys\n"
                 "try:\n"
                 "    import jsonschema\n"
                 "except ImportError:\n"
                 "    sys.exit(77)\n"
                 "with open(sys.argv[1]) as f: schema = json.load(f)\n"
                 "with open('results.json') as f: results = json.load(f)\n"
                 "jsonschema.Draft7Validator(schema).validate(results)\n",
                 std::string(PLAVEC_EXAMPLES_DIR) + "/grading/gradescope/results.schema.json"});
  if (schema.status == 77 || schema.status == 127) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true")
      ADD_FAILURE() << "python3-jsonschema is missing";
  } else {
    EXPECT_EQ(schema.status, 0) << schema.err;
  }
}

// A search case passes where compare finds no difference in the box and
// fails with the shrunk counterexample, then what differs there: r4 for the
// planted overflow, the endless loop for a program that never ends.
TEST(LabReference, SearchCasePassesAndFails) {
  Reference r(
      "reference ../resitev/abs-max.txt\n"
      "search r1=*, r2=* => r4 points=5\n"
      "search r1=-100..100, r2=-100..100 => r4 name=\"majhni\"\n");
  Ran ran = r.test({"--json"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  nlohmann::json j = nlohmann::json::parse(ran.out);
  const nlohmann::json &right = j["programs"][0], &preliv = j["programs"][1],
                       &loop = j["programs"][2];
  EXPECT_EQ(right["passed"], 2);
  EXPECT_EQ(right["points"], 6);
  EXPECT_EQ(right["cases"][0]["name"], "iskanje r1=*, r2=* => r4");
  // The overflow is out of the small box's reach.
  EXPECT_EQ(preliv["cases"][1]["passed"], true);
  EXPECT_EQ(preliv["points"], 1);
  EXPECT_EQ(
      preliv["cases"][0]["problems"],
      (nlohmann::json{
          {{"kind", "differs"}, {"input", COUNTEREXAMPLE}, {"reference_ends", true}},
          {{"kind", "register"}, {"register", "r4"}, {"expected", 0}, {"actual", -2147483648LL}}}));
  EXPECT_EQ(preliv["cases"][0]["failures"][0],
            std::string("razlika z referencno resitvijo pri ") + COUNTEREXAMPLE);
  EXPECT_EQ(loop["cases"][1]["outcome"], "loops");
  EXPECT_EQ(loop["cases"][1]["problems"][1]["kind"], "loops");
  EXPECT_EQ(loop["cases"][1]["failures"][0], "razlika z referencno resitvijo pri 1=0,2=0");

  // The counterexample in every other format, and a line that runs it.
  std::string text = r.test({}, {"preliv.txt"}).out;
  EXPECT_NE(
      text.find(std::string("  iskanje r1=*, r2=* => r4: razlika z referencno resitvijo pri ") +
                COUNTEREXAMPLE + "; r4 je -2147483648, pricakovano 0\n"),
      std::string::npos)
      << text;
  for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
           {"--csv"}, {"--tap"}, {"--markdown"}, {"--junit", "-"}, {"--gradescope", "-"}}) {
    Ran one = r.test(form, {"preliv.txt"});
    EXPECT_NE(one.out.find(COUNTEREXAMPLE), std::string::npos)
        << testing::PrintToString(form) << "\n"
        << one.out;
  }
  Ran shown = runLab(r.dir, {"run", "preliv.txt", COUNTEREXAMPLE});
  EXPECT_NE(shown.out.find("-2147483648"), std::string::npos) << shown.out;

  // A program that ends where the reference loops differs there too.
  r.dir.write("resitev/zanka.txt", "a: sbn r9, r1, 0, a\n");  // loops while r1 < 0
  r.dir.write("konec.txt", "sbn r9, r1, 0\n");
  r.dir.write("naloge/z.cases", "reference ../resitev/zanka.txt\nsearch r1=-5..5 => r9\n");
  nlohmann::json z =
      nlohmann::json::parse(runLab(r.dir, {"test", "--json", "naloge/z.cases", "konec.txt"}).out);
  EXPECT_EQ(z["programs"][0]["cases"][0]["problems"],
            (nlohmann::json{{{"kind", "differs"}, {"input", "1=-1"}, {"reference_ends", false}}}));
  EXPECT_EQ(z["programs"][0]["cases"][0]["failures"][0],
            "razlika z referencno resitvijo pri 1=-1 (referencna resitev se tam ne konca)");
}

// A hidden search case tells a student that it failed, never where: the
// counterexample stays out of every format that --student writes.
TEST(LabReference, HiddenSearchCaseKeepsItsCounterexample) {
  Reference r(
      "reference ../resitev/abs-max.txt\n"
      "search r1=*, r2=* => r4 hidden name=\"vsi vhodi\"\n");
  for (const std::vector<std::string>& form :
       std::vector<std::vector<std::string>>{{},
                                             {"--json"},
                                             {"--csv"},
                                             {"--tap"},
                                             {"--markdown"},
                                             {"--junit", "-"},
                                             {"--gradescope", "-"}}) {
    std::vector<std::string> args = {"--student"};
    args.insert(args.end(), form.begin(), form.end());
    Ran student = r.test(args, {"preliv.txt"});
    SCOPED_TRACE(testing::PrintToString(form) + "\n" + student.out);
    EXPECT_EQ(student.status, 1) << student.err;
    EXPECT_NE(student.out.find("razlika z referencno resitvijo"), std::string::npos);
    EXPECT_EQ(student.out.find("2147483648"), std::string::npos);
  }
  // The teacher's report has it.
  EXPECT_NE(r.test({}, {"preliv.txt"}).out.find(COUNTEREXAMPLE), std::string::npos);
}

// The reference lines are read as strictly as the others: each mistake is
// refused with the line and what is wrong, before any program runs.
TEST(LabReference, MalformedLinesAreRefused) {
  const std::string ref = "reference ../resitev/abs-max.txt\n";
  struct Row {
    std::string cases, message;
  } rows[] = {
      {ref + "generate 0 r1=1..2 => r4", ":2: stevilo primerov zunaj 1..100000: \"0\"."},
      {ref + "generate pet r1=1..2 => r4", ":2: neveljavno stevilo primerov: \"pet\"."},
      {ref + "generate 5 r1=1..2 r4", ":2: manjka \"=>\": \"5 r1=1..2 r4\"."},
      {ref + "generate 5 => r4", ":2: manjka obmocje vhodov: \"5 => r4\"."},
      {ref + "search => r4", ":2: manjka obmocje vhodov: \"=> r4\"."},
      {ref + "search r1=5..1 => r4", ":2: Prazno obmocje vhoda"},
      {ref + "search r1=1..2, r1=3 => r4", ":2: Vhod r1 je v seznamu vhodov dvakrat."},
      {ref + "search r1=1..2 =>", ":2: "},
      {ref + "search r1=1..2 => r4 seed=3", ":2: Neveljaven element seznama izhodov"},
      {ref + "search r1=1..2 => r4 visible", ":2: Neveljaven element seznama izhodov"},
      {ref + "generate 5 r1=1..2 => r4 seed=-1", ":2: seme zunaj 0..4294967295: \"seed=-1\"."},
      {ref + "generate 5 r1=1..2 => r4 points=1 points=2", ":2: vec kot en \"points=\""},
      {ref + "search r1=1..2 => r4 name=\"a", ":2: narekovaj ni zaprt"},
      {"reference\n", ":1: neveljavna pot do referencne resitve (reference POT)"},
      {ref + ref, ":2: vec kot ena vrstica \"reference\""},
      {"1=1 => r4=1\nsearch r1=1..2 => r4\n", ":2: manjka vrstica \"reference POT\""},
      {"reference ../right.txt\nreference ../resitev/abs-max.txt\n", ":2: vec kot ena"},
      {"reference ../nic.txt\nsearch r1=1 => r4\n", ":1: referencna resitev se ne nalozi: "},
      {"reference ../loop.txt\ngenerate 2 r1=1..2 => r4 limit=50\n",
       ":2: referencna resitev se pri 1="},
  };
  for (const Row& row : rows) {
    Reference r(row.cases);
    Ran ran = r.test({}, {"right.txt"});
    SCOPED_TRACE(row.cases);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find("naloge/c.cases" + row.message), std::string::npos) << ran.err;
  }
}
