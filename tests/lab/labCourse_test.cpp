// plavec-lab test for a whole course: submissions as folders and lists, cases
// with names, points, hidden expectations, limits and feedback, the scores and
// the class summary, the student's view, and grading in memory.
#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lab/analysis/Grading.h"
#include "lab/commands.h"
#include "lab/common/CasesFile.h"
#include "runProgram.h"

namespace {

// r3 = r1 * r2 for r2 >= 0: r3 -= r4 r2 times, where the case gives r3 = 0
// and r4 = -r1.
const char* const MUL =
    "zanka: sbn r2, r2, 1\nsbn r9, r2, 0, konec\nsbn r3, r3, r4\n"
    "sbn r9, -1, 0, zanka\nkonec: sbn r9, 0, 0\n";

// A course of three submissions in a folder (and what is no submission there),
// graded on three cases.
struct Course {
  TempDir dir;
  Course() {
    dir.write("oddaje/ana.txt", MUL);
    dir.write("oddaje/bojan/resitev.sbn", "sbn r3, 0, 0\n");  // always 0
    dir.write("oddaje/.skrito.txt", "sbn r3, 0, 0\n");
    dir.write("oddaje/opombe.md", "not a program\n");
    dir.write("oddaje/cene.txt", "a: sbn r1, -1, 0, a\n");  // never ends
    dir.write("course.cases",
              "1=6,2=7,3=0,4=-6 => r3=42 name=\"sest krat sedem\" points=2\n"
              "1=5,2=0,3=0,4=-5 => r3=0   # times zero\n"
              "1=3,2=4,3=0,4=-3 => r3=12 hidden points=3 feedback=\"Ali zanka tece r2-krat?\"\n");
  }
};

}  // namespace

TEST(LabCourse, CasesCarryNamePointsHiddenLimitFeedback) {
  std::vector<TestCase> cases;
  std::string error;
  ASSERT_TRUE(
      readCases("1=1 => r1=1 name=\"a # b \\\"c\\\"\" points=0 hidden limit=7 "
                "feedback=kratko   # a # comment\n"
                "=> name=ime\n"
                "1=2 => r2=3 # only r2 # \"\n",
                "f", cases, error))
      << error;
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_EQ(cases[0].name, "a # b \"c\"");
  EXPECT_EQ(cases[0].points, 0);
  EXPECT_TRUE(cases[0].hidden);
  EXPECT_EQ(cases[0].limit, 7);
  EXPECT_EQ(cases[0].feedback, "kratko");
  EXPECT_EQ(caseTitle(cases[0]), "a # b \"c\"");
  EXPECT_EQ(cases[1].points, 1);
  EXPECT_FALSE(cases[1].hidden);
  EXPECT_EQ(caseTitle(cases[1]), "ime");
  EXPECT_EQ(caseTitle(cases[2]), "vrstica 3 [1=2]");
  ASSERT_EQ(cases[2].registers.size(), 1u);

  struct Row {
    std::string line, message;
  } rows[] = {
      {"1=5 => r1=", "neveljavno pricakovanje: \"r1=\"."},
      {"1=5 => r=1", "neveljavno pricakovanje: \"r=1\"."},
      {"1=5 => points=x", "neveljavne tocke: \"points=x\"."},
      {"1=5 => points=", "neveljavne tocke: \"points=\"."},
      {"1=5 => points=1000001", "tocke zunaj 0..1000000: \"points=1000001\"."},
      {"1=5 => points=1 points=2", "vec kot en \"points=\": \"points=2\"."},
      {"1=5 => hidden hidden", "vec kot en \"hidden\": \"hidden\"."},
      {"1=5 => name=a name=b", "vec kot en \"name=\": \"name=b\"."},
      {"1=5 => feedback=a feedback=b", "vec kot en \"feedback=\": \"feedback=b\"."},
      {"1=5 => limit=-1", "omejitev korakov zunaj 0..1000000000000: \"limit=-1\"."},
      {"1=5 => limit=x", "neveljavna omejitev korakov: \"limit=x\"."},
      {"1=5 => limit=1 limit=2", "vec kot en \"limit=\": \"limit=2\"."},
      {"1=5 => name=\"abc", "narekovaj ni zaprt: \"name=\"abc\"."},
      {"1=5 => name=\"a\"b", "neveljavno ime: \"name=\"a\"b\"."},
      {"1=5 => name=a\"b\"", "neveljavno ime: \"name=a\"b\"\"."},
      {"1=5 => r1=1 # a # b => r2=2", ""},  // the comment starts at the first '#'
      {std::string("1=2\0,3=7 => r4=7", 16), "znak NUL: \"1=2\\x00,3=7 => r4=7\"."},
      {std::string("1=2 => r4=7 #\0", 14), "znak NUL: \"1=2 => r4=7 #\\x00\"."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    cases.clear();
    bool ok = readCases("1=1 => r1=1\n\n" + row.line + "\n", "x.cases", cases, error);
    EXPECT_EQ(ok, row.message.empty());
    if (!ok) {
      EXPECT_EQ(error, "x.cases:3: " + row.message);
    }
  }
}

TEST(LabCourse, GradesFoldersListsAndFiles) {
  Course c;
  Ran ran = runLab(c.dir, {"test", "course.cases", "oddaje"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.out,
            "oddaje/ana.txt: 3 od 3 primerov pravilnih, 6 od 6 tock\n"
            "oddaje/bojan/resitev.sbn: 1 od 3 primerov pravilnih, 1 od 6 tock\n"
            "  sest krat sedem: r3 je 0, pricakovano 42\n"
            "  vrstica 3 [1=3,2=4,3=0,4=-3]: r3 je 0, pricakovano 12\n"
            "    Ali zanka tece r2-krat?\n"
            "oddaje/cene.txt: 0 od 3 primerov pravilnih, 0 od 6 tock\n"
            "  sest krat sedem: program se nikoli ne konca (zanka od koraka 1, dolzina 1)\n"
            "  vrstica 2 [1=5,2=0,3=0,4=-5]: program se nikoli ne konca (zanka od koraka 1, "
            "dolzina 1)\n"
            "  vrstica 3 [1=3,2=4,3=0,4=-3]: program se nikoli ne konca (zanka od koraka 1, "
            "dolzina 1)\n"
            "    Ali zanka tece r2-krat?\n"
            "izpusceno: oddaje/opombe.md (ni program: koncnica ni ena od .txt, .sbn)\n"
            "Skupaj: 1 od 3 programov z vsemi primeri pravilnimi, 4 od 9 primerov pravilnih, 7 "
            "od 18 tock\n");

  // A list of paths on standard input, mixed with a path on the command line.
  std::string list = "oddaje/cene.txt\r\n\noddaje/ana.txt\n";
  Ran listed = runBinary(PLAVEC_LAB_BINARY, c.dir.path,
                         {"test", "--summary", "--csv", "course.cases", "-", "oddaje/ana.txt"},
                         nullptr, &list);
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_EQ(listed.out,
            "program,points,max_points,passed,failed,errors,steps,instructions\n"
            "oddaje/cene.txt,0,6,0,3,0,6,1\n"
            "oddaje/ana.txt,6,6,3,0,0,53,5\n"
            "oddaje/ana.txt,6,6,3,0,0,53,5\n");

  // Trouble: every message on standard error, status 2, the others still graded.
  struct Row {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"course.cases", "oddaje/ana.txt", "none.txt"}, "Ne morem odpreti datoteke \"none.txt\".\n"},
      {{"course.cases", "oddaje/ana.txt", "prazno"},
       "V mapi \"prazno\" ni programov (.txt, .sbn).\n"},
      {{"empty.cases", "oddaje/ana.txt"}, "empty.cases: ni primerov.\n"},
      {{"--json", "--junit", "-", "course.cases", "oddaje/ana.txt"},
       "plavec-lab: na standardni izhod gre lahko le ena oblika porocila.\n"},
  };
  c.dir.write("prazno/opombe.md", "");
  c.dir.write("empty.cases", "# nothing yet\n\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.err);
    std::vector<std::string> args = {"test"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    Ran r = runLab(c.dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, row.err);
    if (row.args[0] == "course.cases") {
      EXPECT_EQ(r.out.rfind("oddaje/ana.txt: 3 od 3 primerov pravilnih", 0), 0u) << r.out;
    }
  }
}

TEST(LabCourse, SummaryHasMeanMedianAndHistogram) {
  Course c;
  Ran ran = runLab(c.dir, {"test", "--summary", "course.cases", "oddaje"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            "program                     tocke   najvec  pravilnih  napacnih   napak      korakov "
            " ukazov\n"
            "oddaje/ana.txt                  6        6          3         0       0           53 "
            "      5\n"
            "oddaje/bojan/resitev.sbn        1        6          1         2       0            3 "
            "      1\n"
            "oddaje/cene.txt                 0        6          0         3       0            6 "
            "      1\n"
            "\n"
            "Povprecje: 2.33 od 6 tock, mediana: 1.00\n"
            "Porazdelitev tock:\n"
            "    0- 10 %  ######################################## 1\n"
            "   10- 20 %  ######################################## 1\n"
            "   20- 30 %   0\n"
            "   30- 40 %   0\n"
            "   40- 50 %   0\n"
            "   50- 60 %   0\n"
            "   60- 70 %   0\n"
            "   70- 80 %   0\n"
            "   80- 90 %   0\n"
            "   90-100 %  ######################################## 1\n"
            "\n"
            "Opombe:\n"
            "  izpusceno: oddaje/opombe.md (ni program: koncnica ni ena od .txt, .sbn)\n");

  Ran md = runLab(c.dir, {"test", "--markdown", "course.cases", "oddaje"});
  EXPECT_NE(md.out.find("| oddaje/ana.txt | 6 / 6 | 3 | 0 | 0 |\n"), std::string::npos) << md.out;
  EXPECT_NE(md.out.find("<details><summary>oddaje/cene.txt: 0 od 3 primerov pravilnih"),
            std::string::npos);
  EXPECT_NE(md.out.find("Povprecje: 2.33 od 6 tock, mediana: 1.00."), std::string::npos);
}

// The summary's columns line up as a terminal shows them, whatever the names'
// characters: č, š and ž take one column each, and a byte that is no UTF-8
// the four of its escape.
TEST(LabCourse, SummaryAlignsNamesByCharacters) {
  Course c;
  c.dir.write(
      "oddaje/\xc4\x8c"
      "ebeli\xc4\x8d \xc5\xa0pela \xc5\xbdnidar\xc5\xa1i\xc4\x8d.txt",
      MUL);
  c.dir.write("oddaje/n\xff.txt", MUL);
  Ran ran = runLab(c.dir, {"test", "--summary", "course.cases", "oddaje"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  auto characters = [](const std::string& line) {
    return std::count_if(line.begin(), line.end(),
                         [](char ch) { return (static_cast<unsigned char>(ch) & 0xc0) != 0x80; });
  };
  std::istringstream in(ran.out);
  std::vector<std::string> table;
  for (std::string line; std::getline(in, line) && !line.empty();) table.push_back(line);
  ASSERT_EQ(table.size(), 6u) << ran.out;
  EXPECT_NE(ran.out.find("\noddaje/n\\xFF.txt "), std::string::npos) << ran.out;
  for (const std::string& line : table) EXPECT_EQ(characters(line), characters(table[0])) << line;
}

// In Markdown a fold's title is raw HTML, so a name there is escaped for HTML
// (a backslash would show); a case's name that starts a list item's line
// starts no heading, quote, list or code block.
TEST(LabCourse, MarkdownNamesStayText) {
  Course c;
  c.dir.write("Rok Korosec_10740_assignsubmission_file_/a&b <i>.txt", "sbn r3, 0, 0\n");
  struct Row {
    std::string name, item;
  } rows[] = {
      {"# 1 osnovni", "\\# 1 osnovni"},
      {"> citat", "&gt; citat"},
      {"- alineja", "\\- alineja"},
      {"+ plus", "\\+ plus"},
      {"= x", "\\= x"},
      {"12. prvi", "12\\. prvi"},
      {"3) drugi", "3\\) drugi"},
      {"    koda", "&#32;   koda"},
      {"* zvezda", "\\* zvezda"},
      {"2024 leto", "2024 leto"},
  };
  std::string cases;
  for (const Row& row : rows) cases += "1=1 => r3=42 name=\"" + row.name + "\"\n";
  c.dir.write("names.cases", cases);
  Ran md = runLab(
      c.dir, {"test", "--markdown", "names.cases", "Rok Korosec_10740_assignsubmission_file_"});
  EXPECT_EQ(md.status, 1) << md.err;
  EXPECT_NE(md.out.find("\n<details><summary>Rok Korosec_10740_assignsubmission_file_/a&amp;b "
                        "&lt;i&gt;.txt: 0 od 10 primerov pravilnih</summary>\n"),
            std::string::npos)
      << md.out;
  for (const Row& row : rows)
    EXPECT_NE(md.out.find("\n- " + row.item + ": r3 je 0, pricakovano 42\n"), std::string::npos)
        << row.name << "\n"
        << md.out;
}

// The median of an even number of programs is the mean of the middle two, in
// every form that shows it; a program that does not load keeps its details
// block in Markdown, with the loader's message.
TEST(LabCourse, EvenCountsAndProgramsThatDoNotLoad) {
  Course c;
  c.dir.write("slab.txt", "sbn r1\n");
  struct Row {
    std::vector<std::string> programs;
    std::string students, mean, median;
  } rows[] = {
      {{"oddaje/ana.txt", "oddaje/bojan"}, "2", "3.50", "3.50"},  // 6 and 1 points
      {{"oddaje", "slab.txt"}, "4", "1.75", "0.50"},              // 6, 1, 0 and 0
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.programs[0]);
    auto with = [&](std::vector<std::string> args) {
      args.insert(args.begin(), "test");
      args.push_back("course.cases");
      args.insert(args.end(), row.programs.begin(), row.programs.end());
      Ran ran = runLab(c.dir, args);
      EXPECT_EQ(ran.status, 1) << ran.err;
      return ran.out;
    };
    std::string text = "Povprecje: " + row.mean + " od 6 tock, mediana: " + row.median;
    std::string summary = with({"--summary"}), csv = with({"--class-csv", "-"}),
                markdown = with({"--markdown"});
    EXPECT_NE(summary.find(text + "\n"), std::string::npos) << summary;
    EXPECT_EQ(csv.substr(csv.find('\n') + 1).rfind(
                  row.students + ",6," + row.mean + "," + row.median + ",",
                  0),
              0u)
        << csv;
    EXPECT_NE(markdown.find(text + ".\n"), std::string::npos) << markdown;
  }
  Ran md = runLab(c.dir, {"test", "--markdown", "course.cases", "oddaje", "slab.txt"});
  EXPECT_NE(md.out.find("\n<details><summary>slab.txt: 0 od 3 primerov pravilnih, 0 od 6 tock"
                        "</summary>\n\n- Napaka v vrstici 1: manjka drugi operand.\n\n</details>\n"),
            std::string::npos)
      << md.out;
}

// For students a hidden case shows neither its list nor its expected values,
// in any form; the teacher's forms show everything.
TEST(LabCourse, HiddenCasesKeepTheirExpectedValuesFromStudents) {
  Course c;
  for (const char* form : {"--json", "--csv", "--tap", "--markdown"}) {
    SCOPED_TRACE(form);
    Ran student = runLab(c.dir, {"test", "--student", form, "course.cases", "oddaje/bojan"});
    EXPECT_EQ(student.status, 1);
    EXPECT_EQ(student.out.find("12"), std::string::npos) << student.out;
    EXPECT_EQ(student.out.find("1=3"), std::string::npos) << student.out;
    EXPECT_NE(student.out.find("r3 ni pravilen"), std::string::npos) << student.out;
    Ran teacher = runLab(c.dir, {"test", form, "course.cases", "oddaje/bojan"});
    EXPECT_NE(teacher.out.find("pricakovano 12"), std::string::npos) << teacher.out;
  }
}

// Nor does any form show what a hidden case's inputs are through a program
// that copies one to a checked register (r3 = r1 here) or that counts one
// down (its steps, or the limit it reaches), nor the case's limit; each keeps
// the verdict that the text gives.
TEST(LabCourse, HiddenCasesShowNoInputInAnyForm) {
  Course c;
  c.dir.write("copy.txt", "sbn r9, 0, r1\nsbn r3, 0, r9\n");
  c.dir.write("count.txt", "z: sbn r1, r1, 1, konec\nsbn r9, 0, 1, z\nkonec: sbn r9, 0, 0\n");
  c.dir.write("hidden.cases", "1=47114711 => r3=-30303030 hidden limit=86428642\n");
  // 2 * 3583 + 2 steps to count 3583 down; 7777 of 9999 do not end in 7777.
  c.dir.write("counted.cases", "1=3583 => r3=1 hidden\n1=9999 => r3=1 hidden limit=7777\n");
  struct Row {
    std::string cases, program, verdict;
    std::vector<std::string> secrets;
  } programs[] = {
      {"hidden.cases", "copy.txt", "r3 ni pravilen", {"47114711", "30303030", "86428642"}},
      {"hidden.cases", "oddaje/cene.txt", "program se nikoli ne konca",
       {"47114711", "30303030", "86428642"}},
      {"counted.cases", "count.txt", "program se ne konca v dovoljenem stevilu korakov",
       {"3583", "7168", "9999", "7777"}},
  };
  const std::vector<std::vector<std::string>> forms = {{},
                                                       {"--json"},
                                                       {"--csv"},
                                                       {"--tap"},
                                                       {"--markdown"},
                                                       {"--junit", "-"},
                                                       {"--gradescope", "-"}};
  for (const Row& row : programs)
    for (const std::vector<std::string>& form : forms) {
      std::vector<std::string> args = {"test", "--student"};
      args.insert(args.end(), form.begin(), form.end());
      args.insert(args.end(), {row.cases, row.program});
      SCOPED_TRACE(testing::PrintToString(args));
      Ran student = runLab(c.dir, args);
      EXPECT_EQ(student.status, 1) << student.err;
      for (const std::string& secret : row.secrets)
        EXPECT_EQ(student.out.find(secret), std::string::npos) << secret << "\n" << student.out;
      EXPECT_NE(student.out.find(row.verdict), std::string::npos) << student.out;
    }
  // The teacher's JSON has them all: the programs do copy and count the input.
  std::string teacher =
      runLab(c.dir, {"test", "--json", "hidden.cases", "copy.txt", "oddaje/cene.txt"}).out;
  for (const char* secret : {"\"actual\":47114711", "-30303030", "\"limit\":86428642"})
    EXPECT_NE(teacher.find(secret), std::string::npos) << secret << "\n" << teacher;
  teacher = runLab(c.dir, {"test", "--json", "counted.cases", "count.txt"}).out;
  for (const char* secret : {"\"steps\":7168", "\"limit\":7777"})
    EXPECT_NE(teacher.find(secret), std::string::npos) << secret << "\n" << teacher;
}

// The JSON that --json prints, for sources in memory, without a thread.
TEST(LabCourse, GradesInMemory) {
  Course c;
  std::string json, error;
  ASSERT_TRUE(testJson(
      "1=6,2=7,3=0,4=-6 => r3=42 name=\"sest krat sedem\" points=2\n",
      {{"ana", std::string(MUL)}, {"prazen", std::string()}, {"napacen", std::string("sbn r1\n")}},
      1000000, json, error))
      << error;
  nlohmann::json j = nlohmann::json::parse(json);
  EXPECT_EQ(j["programs"][0]["path"], "ana");
  EXPECT_EQ(j["programs"][0]["points"], 2);
  EXPECT_EQ(j["programs"][1]["cases"][0]["problems"][0]["actual"], 0);  // as the list left it
  EXPECT_EQ(j["programs"][2]["loaded"], false);
  EXPECT_EQ(j["programs"][2]["error"], "Napaka v vrstici 1: manjka drugi operand.");

  c.dir.write("one.cases", "1=6,2=7,3=0,4=-6 => r3=42 name=\"sest krat sedem\" points=2\n");
  c.dir.write("ana", MUL);
  Ran ran = runLab(c.dir, {"test", "--json", "one.cases", "ana"});
  EXPECT_EQ(nlohmann::json::parse(ran.out)["programs"][0], j["programs"][0]);

  EXPECT_FALSE(testJson("", {}, 1000, json, error));
  EXPECT_EQ(error, "primeri: ni primerov.");
  EXPECT_FALSE(testJson("1=5\n", {}, 1000, json, error));
  EXPECT_EQ(error, "primeri:1: manjka \"=>\": \"1=5\".");
}

// Where the system gives fewer threads than asked for, the course is graded
// on those it gives, with the same report.
TEST(LabCourse, FewerThreadsWhereNoMoreCanBeHad) {
#ifdef PLAVEC_ASAN
  GTEST_SKIP() << "AddressSanitizer cannot start under a low address-space limit";
#endif
  Course c;
  std::string many;
  for (int i = 0; i < 2000; ++i)
    many += "1=" + std::to_string(i) + ",2=3,3=0,4=-" + std::to_string(i) +
            " => r3=" + std::to_string(3 * i) + "\n";
  c.dir.write("course.cases", many);
  Ran plain = runLab(c.dir, {"test", "--jobs", "1", "--json", "course.cases", "oddaje"});
  int graded = 0;
  for (int mb : {96, 160, 256, 512}) {
    SCOPED_TRACE(mb);
    std::string script = "ulimit -v " + std::to_string(mb * 1024) + "; exec '" +
                         std::string(PLAVEC_LAB_BINARY) +
                         "' test --jobs 1024 --json course.cases oddaje";
    if (!startsUnder(mb, c.dir.path)) continue;  // too little for the loader
    Ran ran = runBinary("/bin/sh", c.dir.path, {"-c", script});
    if (ran.err.find("error while loading shared libraries") != std::string::npos) continue;
    if (ran.status == 2) {
      EXPECT_EQ(ran.err, "Premalo pomnilnika.\n");
      continue;
    }
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_EQ(ran.out, plain.out);
    ++graded;
  }
  EXPECT_GT(graded, 0);
}

// Memory running out while the threads load and run a large program ends
// with the message and status 2, never with an abort; with enough memory the
// report is whole.
TEST(LabCourse, OutOfMemoryInAWorkerIsReported) {
#ifdef PLAVEC_ASAN
  GTEST_SKIP() << "AddressSanitizer cannot start under a low address-space limit";
#endif
  TempDir dir;
  std::string big;
  for (int i = 0; i < 100000; ++i) big += "L" + std::to_string(i) + ": sbn r1, r1, 1\n";
  dir.write("big.txt", big);
  dir.write("small.txt", "sbn r1, r1, 1\n");
  std::string cases;
  for (int i = 0; i < 64; ++i) cases += "1=" + std::to_string(i) + " => r1=-100000\n";
  dir.write("big.cases", cases);
  int reported = 0, graded = 0;
  // Up to the first limit under which it grades: where that lies moves with
  // the malloc arenas the two workers happen to get (64 MB of address space
  // each, made only when they contend), so with the machine's load.
  for (int mb = 16; mb <= 1040 && graded == 0; mb += 32) {
    SCOPED_TRACE(mb);
    std::string script = "ulimit -v " + std::to_string(mb * 1024) + "; exec '" +
                         std::string(PLAVEC_LAB_BINARY) +
                         "' test --jobs 2 --json big.cases big.txt small.txt big.txt";
    if (!startsUnder(mb, dir.path)) continue;  // too little for the loader
    Ran ran = runBinary("/bin/sh", dir.path, {"-c", script});
    if (ran.err.find("error while loading shared libraries") != std::string::npos) continue;
    if (ran.status == 2) {
      EXPECT_EQ(ran.err, "Premalo pomnilnika.\n");
      ++reported;
    } else {
      EXPECT_EQ(ran.status, 1) << ran.err;
      EXPECT_EQ(nlohmann::json::parse(ran.out)["programs"].size(), 3u);
      ++graded;
    }
  }
  EXPECT_GT(reported, 0);
  EXPECT_GT(graded, 0);
}

// A program file counts whatever the case of its extension, so no submission
// drops out of a class report; Gradescope, given none or several, says which
// files count and names those it got, as a terminal is shown them.
TEST(LabCourse, NoSubmissionIsLostToItsExtension) {
  Course c;
  c.dir.write("oddaje/dana/Naloga.TXT", "sbn r3, 0, 0\n");
  c.dir.write("oddaje/eva.Sbn", MUL);
  Ran ran = runLab(c.dir, {"test", "--summary", "--csv", "course.cases", "oddaje"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  for (const char* name : {"oddaje/dana/Naloga.TXT,1,6", "oddaje/eva.Sbn,6,6"})
    EXPECT_NE(ran.out.find(std::string("\n") + name), std::string::npos) << ran.out;

  c.dir.write("prazno/opombe.md", "");
  c.dir.write("dva/a.txt", MUL);
  c.dir.write("dva/README.txt", "");
  c.dir.write("dva/c\n\x1b[2J.sbn", MUL);
  struct Row {
    std::vector<std::string> ext;
    std::string folder, output;
  } rows[] = {
      {{},
       "prazno",
       "Pricakovan je en program, oddanih je 0 (programi so datoteke .txt in .sbn).\n"
       "izpusceno: prazno/opombe.md (ni program: koncnica ni ena od .txt, .sbn)"},
      // The files that count are those --ext gives.
      {{"--ext", ".s", "--ext", "asm"},
       "prazno",
       "Pricakovan je en program, oddanih je 0 (programi so datoteke .s in .asm).\n"
       "izpusceno: prazno/opombe.md (ni program: koncnica ni ena od .s, .asm)"},
      {{"--ext", "md"}, "dva",
       "Pricakovan je en program, oddanih je 0 (programi so datoteke .md).\n"
       "izpusceno: dva/README.txt (ni program: koncnica ni ena od .md)\n"
       "izpusceno: dva/a.txt (ni program: koncnica ni ena od .md)\n"
       "izpusceno: dva/c\\x0A\\x1B[2J.sbn (ni program: koncnica ni ena od .md)"},
      {{},
       "dva",
       "Pricakovan je en program, oddanih je 2: dva/a.txt, dva/c\\x0A\\x1B[2J.sbn.\n"
       "izpusceno: dva/README.txt (ni program: nobena vrstica ni ukaz sbn)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder + " " + testing::PrintToString(row.ext));
    std::vector<std::string> args = {"test", "--gradescope", "-"};
    args.insert(args.end(), row.ext.begin(), row.ext.end());
    args.insert(args.end(), {"course.cases", row.folder});
    Ran g = runLab(c.dir, args);
    EXPECT_EQ(g.status, 2);
    nlohmann::json j = nlohmann::json::parse(g.out);
    EXPECT_EQ(j["score"], 0);
    EXPECT_EQ(j["output"], row.output);
  }
}

// A source saved with a byte-order mark is refused as the simulator refuses
// it, and the message says why, with the mark's bytes written out.
TEST(LabCourse, ASourceWithAByteOrderMarkIsRefusedAndTheMarkNamed) {
  Course c;
  const std::string bom = "\xef\xbb\xbf";
  c.dir.write("bom.txt", bom + MUL);
  EXPECT_EQ(runProgram(c.dir.path, {"bom.txt"}).out,
            "Neustrezna labela v vrstici 1: \"" + bom + "zanka\".\n");
  const std::string message =
      "Neustrezna labela v vrstici 1: \"\\xEF\\xBB\\xBFzanka\". Datoteka se zacne z oznako "
      "BOM (bajti EF BB BF), ki jo doda urejevalnik za UTF-8; shrani jo kot navadno besedilo "
      "brez nje.";
  Ran text = runLab(c.dir, {"test", "course.cases", "bom.txt"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "bom.txt: program se ne nalozi: " + message + "\n");
  Ran json = runLab(c.dir, {"test", "--json", "course.cases", "bom.txt"});
  EXPECT_EQ(nlohmann::json::parse(json.out)["programs"][0]["error"], message);
  Ran g = runLab(c.dir, {"test", "--gradescope", "-", "course.cases", "bom.txt"});
  EXPECT_EQ(g.status, 1);
  nlohmann::json j = nlohmann::json::parse(g.out);
  EXPECT_EQ(j["score"], 0);
  EXPECT_NE(j["output"].get<std::string>().find("\n" + message), std::string::npos) << j;

  std::string out, error;
  ASSERT_TRUE(testJson("1=1 => r1=1\n", {{"bom", bom + "sbn r1, 0, 0\n"}}, 1000, out, error));
  std::string inMemory = nlohmann::json::parse(out)["programs"][0]["error"];
  EXPECT_EQ(inMemory.find(bom), std::string::npos) << inMemory;
  EXPECT_NE(inMemory.find("\\xEF\\xBB\\xBFsbn\". Datoteka se zacne z oznako BOM"),
            std::string::npos)
      << inMemory;
}

// --hidden-visibility sets what Gradescope shows, so it goes only with
// --gradescope.
TEST(LabCourse, HiddenVisibilityNeedsGradescope) {
  Course c;
  Ran alone = runLab(c.dir, {"test", "--hidden-visibility", "hidden", "course.cases", "oddaje"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err,
            "plavec-lab: moznost --hidden-visibility potrebuje moznost --gradescope.\n"
            "Za pomoc: plavec-lab test --help\n");
  Ran with = runLab(c.dir, {"test", "--gradescope", "-", "--hidden-visibility", "hidden",
                            "course.cases", "oddaje/ana.txt"});
  EXPECT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(nlohmann::json::parse(with.out)["tests"][2]["visibility"], "hidden");
}

namespace {

// The course fixtures: one folder as each of two learning platforms lays out
// its download, each with its roster.
const std::string PLATFORMS = std::string(PLAVEC_SOURCE_DIR) + "/tests/lab/platforms";

Ran inPlatforms(std::vector<std::string> args) {
  args.insert(args.begin(), "test");
  return runBinary(PLAVEC_LAB_BINARY, PLATFORMS, args);
}

// The rows of a CSV file as Python's csv module reads them, as a gradebook's
// import would: false (and the test skipped, or failed under CI) where there
// is no python3.
bool pythonCsv(const std::string& dir, const std::string& file, nlohmann::json& rows) {
  Ran py = runBinary("python3", dir,
                     {"-c",
                      "import csv, json, sys\n"
                      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                      "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                      file});
  if (py.status != 0) return false;
  rows = nlohmann::json::parse(py.out);
  return true;
}

bool noPython() {
  const char* ci = std::getenv("CI");
  return ci == nullptr || std::string(ci) != "true";
}

// XML's text and attributes by element, as expat reads them; false for XML
// that is not well formed.
struct XmlParts {
  std::vector<std::string> systemOut, errorTypes, suiteNames;
  std::string text;
  bool inSystemOut = false;
};
bool readXml(const std::string& xml, XmlParts& parts) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &parts);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** atts) {
        XmlParts& x = *static_cast<XmlParts*>(data);
        std::string n = name;
        for (int i = 0; atts[i] != nullptr; i += 2) {
          if (n == "error" && std::string(atts[i]) == "type") x.errorTypes.push_back(atts[i + 1]);
          if (n == "testsuite" && std::string(atts[i]) == "name")
            x.suiteNames.push_back(atts[i + 1]);
        }
        x.inSystemOut = n == "system-out";
        x.text.clear();
      },
      [](void* data, const XML_Char* name) {
        XmlParts& x = *static_cast<XmlParts*>(data);
        if (std::string(name) == "system-out") x.systemOut.push_back(x.text);
        x.inSystemOut = false;
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
    XmlParts& x = *static_cast<XmlParts*>(data);
    if (x.inSystemOut) x.text.append(s, static_cast<size_t>(len));
  });
  bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

const char* const ANA = "moodle/Ana Novak_1001_assignsubmission_file_";
const char* const BOJAN = "moodle/Bojan Kos_1002_assignsubmission_file_";
const char* const CVETKA = "moodle/Cvetka Zupan_1003_assignsubmission_file_";
const char* const DARKO = "moodle/Darko Horvat_1004_assignsubmission_file_";
const char* const EVA = "moodle/Eva Krajnc_1005_assignsubmission_file_";

}  // namespace

// A course as one platform downloads it ("Name_ID_assignsubmission_file_/"),
// with a roster: every student on it has a row, in the roster's order, the
// one with only a PNG and the one with no folder with 0 and "ni oddaje"; a
// README beside a program and the draft that --pick passes over are named
// with why, and count for nothing.
TEST(LabCourse, ARosterGivesEveryStudentARow) {
  const std::vector<std::string> course = {"--roster", "moodle.csv", "--pick", "*.sbn",
                                           "mnozenje.cases", "moodle"};
  auto with = [&](std::vector<std::string> form) {
    form.insert(form.end(), course.begin(), course.end());
    Ran ran = inPlatforms(form);
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_EQ(ran.err, std::string(EVA) +
                           "/naloga.txt: program se ne nalozi: Napaka v vrstici 2: manjka "
                           "tretji operand.\n");
    return ran.out;
  };
  const std::string s = std::string(" (ni program: koncnica ni ena od .txt, .sbn)\n");
  EXPECT_EQ(with({}),
            "Ana Novak (1001), " + std::string(ANA) +
                "/naloga.txt: 3 od 3 primerov pravilnih, 4 od 4 tock\n"
                "Bojan Kos (1002), " + BOJAN +
                "/Naloga.TXT: 3 od 3 primerov pravilnih, 4 od 4 tock\n"
                "  izpusceno: " + BOJAN +
                "/README.txt (ni program: nobena vrstica ni ukaz sbn)\n"
                "Cvetka Zupan (1003): 0 od 3 primerov pravilnih, 0 od 4 tock\n"
                "  ni oddaje\n"
                "  izpusceno: " + CVETKA + "/zaslon.png" + s +
                "Darko Horvat (1004), " + DARKO +
                "/resitev.sbn: 3 od 3 primerov pravilnih, 4 od 4 tock\n"
                "  izpusceno: " + DARKO + "/osnutek.txt (ne ustreza --pick *.sbn)\n"
                "Eva Krajnc (1005), " + EVA +
                "/naloga.txt: 0 od 3 primerov pravilnih, 0 od 4 tock\n"
                "\xc5\xbd" "an Ko\xc5\xa1ir (1006): 0 od 3 primerov pravilnih, 0 od 4 tock\n"
                "  ni oddaje\n"
                "Skupaj: 3 od 6 studentov z vsemi primeri pravilnimi, 9 od 18 primerov "
                "pravilnih, 12 od 24 tock\n");

  nlohmann::json j = nlohmann::json::parse(with({"--json"}));
  const nlohmann::json& programs = j["programs"];
  ASSERT_EQ(programs.size(), 6u);
  const char* ids[] = {"1001", "1002", "1003", "1004", "1005", "1006"};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(programs[i]["id"], ids[i]);
    bool missing = i == 2 || i == 5;
    EXPECT_EQ(programs[i]["submitted"], !missing);
    if (!missing) continue;
    EXPECT_EQ(programs[i]["error"], "ni oddaje");
    EXPECT_EQ(programs[i]["points"], 0);
    EXPECT_EQ(programs[i]["errors"], 3);
    for (const nlohmann::json& c : programs[i]["cases"]) {
      EXPECT_EQ(c["status"], "error");
      EXPECT_EQ(c["failures"], nlohmann::json::array({"ni oddaje"}));
      EXPECT_EQ(c["problems"][0]["kind"], "missing");
    }
  }
  EXPECT_EQ(programs[1]["path"], std::string(BOJAN) + "/Naloga.TXT");
  EXPECT_EQ(programs[1]["left_out"],
            nlohmann::json::parse("[{\"path\": \"" + std::string(BOJAN) +
                                  "/README.txt\", \"reason\": \"ni program: nobena vrstica ni "
                                  "ukaz sbn\"}]"));
  EXPECT_EQ(programs[5]["student"], "\xc5\xbd" "an Ko\xc5\xa1ir");
  EXPECT_EQ(j["totals"]["mean"], 2.0);  // 12 points over 6 students
  EXPECT_EQ(j["left_out"], nlohmann::json::array());

  std::string csv = with({"--csv"});
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 6 * 3) << csv;
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "program,line,passed,outcome,steps,name,status,points,max_points,register,expected,"
            "actual,max_steps,limit,reason,id,student");
  EXPECT_NE(csv.find("\n" + std::string(CVETKA) + ",2,false,error,0,sest krat sedem,error,0,1,,,,,,"
                     "ni oddaje,1003,Cvetka Zupan\n"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\n,4,false,error,0,negativno,error,0,2,,,,,,ni oddaje,1006,"
                     "\xc5\xbd" "an Ko\xc5\xa1ir\n"),
            std::string::npos)
      << csv;

  std::string tap = with({"--tap"});
  EXPECT_NE(tap.find("\nnot ok 7 - Cvetka Zupan (1003) sest krat sedem\n"), std::string::npos)
      << tap;
  EXPECT_NE(tap.find("\n# izpusceno: " + std::string(DARKO) + "/osnutek.txt (ne ustreza --pick "
                     "*.sbn)\nnot ok 13 - Eva Krajnc (1005), "),
            std::string::npos)
      << tap;

  XmlParts x;
  ASSERT_TRUE(readXml(with({"--junit", "-"}), x));
  EXPECT_EQ(x.suiteNames.size(), 6u);
  EXPECT_EQ(x.suiteNames[2], "Cvetka Zupan (1003)");
  EXPECT_EQ(std::count(x.errorTypes.begin(), x.errorTypes.end(), "missing"), 6);
  EXPECT_EQ(std::count(x.errorTypes.begin(), x.errorTypes.end(), "load"), 3);
  EXPECT_EQ(x.systemOut, (std::vector<std::string>{
                             "izpusceno: " + std::string(BOJAN) +
                                 "/README.txt (ni program: nobena vrstica ni ukaz sbn)\n",
                             "izpusceno: " + std::string(CVETKA) + "/zaslon.png" + s,
                             "izpusceno: " + std::string(DARKO) +
                                 "/osnutek.txt (ne ustreza --pick *.sbn)\n"}));

  std::string md = with({"--markdown"});
  EXPECT_NE(md.find("\n| Cvetka Zupan (1003) | 0 / 4 | 0 | 0 | 3 |\n"), std::string::npos) << md;
  EXPECT_NE(md.find("\n<details><summary>Cvetka Zupan (1003): 0 od 3 primerov pravilnih, 0 od 4 "
                    "tock</summary>\n\n- ni oddaje\n"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("\nIzpuscene datoteke:\n\n- moodle/Bojan Kos\\_1002\\_assignsubmission\\_file"
                    "\\_/README.txt: ni program: nobena vrstica ni ukaz sbn\n"),
            std::string::npos)
      << md;

  std::string summary = with({"--summary"});
  EXPECT_NE(summary.find("\nOpombe:\n  Cvetka Zupan (1003): ni oddaje\n"
                         "  \xc5\xbd" "an Ko\xc5\xa1ir (1006): ni oddaje\n"
                         "  izpusceno: " + std::string(BOJAN) + "/README.txt"),
            std::string::npos)
      << summary;

  // Gradescope grades one student's folder: the README is no second program.
  Ran g = inPlatforms({"--gradescope", "-", "mnozenje.cases", BOJAN});
  EXPECT_EQ(g.status, 0) << g.err;
  nlohmann::json results = nlohmann::json::parse(g.out);
  EXPECT_EQ(results["score"], 4);
  EXPECT_EQ(results["output"], std::string(BOJAN) +
                                   "/Naloga.TXT: 3 od 3 primerov pravilnih, 4 od 4 tock\n"
                                   "izpusceno: " + BOJAN +
                                   "/README.txt (ni program: nobena vrstica ni ukaz sbn)");
}

// With a roster the class's figures count its students, the two who handed
// in nothing among them: the total and each case's pass rate say "studentov",
// the statistics give "ni oddaje" as how they failed, and the leaderboard
// ranks only the programs that pass.
TEST(LabCourse, ARosterCountsStudentsInTheClassFigures) {
  Ran text = inPlatforms({"--roster", "moodle.csv", "--pick", "*.sbn", "--stats", "--leaderboard",
                          "steps", "mnozenje.cases", "moodle"});
  EXPECT_EQ(text.status, 1) << text.err;
  std::string out = text.out.substr(text.out.find("Skupaj: "));
  EXPECT_EQ(out.substr(0, out.find("\n\nLestvica")),
            "Skupaj: 3 od 6 studentov z vsemi primeri pravilnimi, 9 od 18 primerov pravilnih, "
            "12 od 24 tock\n"
            "\nPrimeri v razredu:\n"
            "  sest krat sedem: 3 od 6 studentov pravilno (50 %)\n"
            "    neuspesni: ni oddaje 2, program se ne nalozi 1\n"
            "  krat nic: 3 od 6 studentov pravilno (50 %)\n"
            "    neuspesni: ni oddaje 2, program se ne nalozi 1\n"
            "  negativno: 3 od 6 studentov pravilno (50 %)\n"
            "    neuspesni: ni oddaje 2, program se ne nalozi 1");
  // Each place says whose it is, as the report's rows do.
  EXPECT_NE(out.find("\n    1. Ana Novak (1001), " + std::string(ANA) + "/naloga.txt: 45 korakov\n"),
            std::string::npos)
      << out;
  std::string md = inPlatforms({"--markdown", "--roster", "moodle.csv", "--pick", "*.sbn",
                                "--leaderboard", "size", "mnozenje.cases", "moodle"})
                       .out;
  EXPECT_NE(md.find("| 1 | Darko Horvat (1004), "), std::string::npos) << md;
  nlohmann::json j = nlohmann::json::parse(
      inPlatforms({"--json", "--roster", "moodle.csv", "--pick", "*.sbn", "--stats",
                   "--leaderboard", "size", "mnozenje.cases", "moodle"})
          .out);
  for (const nlohmann::json& s : j["statistics"]) {
    EXPECT_EQ(s["programs"], 6);
    EXPECT_EQ(s["failing"]["missing"], 2);
  }
  EXPECT_EQ(j["leaderboard"]["places"].size(), 3u);
}

// The other layout, a folder "Last, First/" a student: the roster matches
// them by name, or by its folder column where the name is no help; a folder
// of no student on the roster is left out, named.
TEST(LabCourse, ARosterMatchesFoldersByNameOrItsFolderColumn) {
  Ran ran = inPlatforms({"--json", "--roster", "imena.csv", "mnozenje.cases", "imena"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  nlohmann::json j = nlohmann::json::parse(ran.out);
  std::vector<std::string> rows;
  for (const nlohmann::json& p : j["programs"])
    rows.push_back(p["id"].get<std::string>() + " " + p["path"].get<std::string>() + " " +
                   p["points"].dump());
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "ana.novak@sola.si imena/Novak, Ana/oddaja.txt 4",
                      "bojan.kos@sola.si imena/Kos, Bojan/oddaja.txt 0",
                      "cvetka.zupan@sola.si imena/Zupan, Cvetka 0",
                      "eva.krajnc@sola.si imena/Krajnc Eva (2)/oddaja.sbn 4",
                  }));
  EXPECT_EQ(j["programs"][1]["left_out"][0]["reason"], "ni program: koncnica ni ena od .txt, .sbn");
  EXPECT_EQ(j["programs"][2]["error"], "ni oddaje");
  EXPECT_EQ(j["left_out"], nlohmann::json::parse("[{\"path\": \"imena/Horvat, Darko\", "
                                                 "\"reason\": \"ni na seznamu studentov\"}]"));
  Ran text = inPlatforms({"--roster", "imena.csv", "mnozenje.cases", "imena"});
  EXPECT_NE(text.out.find("\nizpusceno: imena/Horvat, Darko (ni na seznamu studentov)\nSkupaj: "),
            std::string::npos)
      << text.out;

  // Every form names the student with no program and why; those that list
  // what is nobody's, the folder of no student on the roster.
  struct Form {
    std::vector<std::string> args;
    std::string student;
    bool listsTheCourse;
  } forms[] = {
      {{}, "Cvetka Zupan (cvetka.zupan@sola.si): 0 od 3", true},
      {{"--json"}, "\"id\":\"cvetka.zupan@sola.si\"", true},
      {{"--csv"}, ",ni oddaje,cvetka.zupan@sola.si,Cvetka Zupan\n", false},
      {{"--tap"}, " - Cvetka Zupan (cvetka.zupan@sola.si) sest krat sedem\n", true},
      {{"--markdown"}, "| Cvetka Zupan (cvetka.zupan@sola.si) | 0 / 4 |", true},
      {{"--summary"}, "  Cvetka Zupan (cvetka.zupan@sola.si): ni oddaje\n", true},
      {{"--junit", "-"}, "<error message=\"ni oddaje\" type=\"missing\">", false},
      {{"--summary", "--csv"},
       "imena/Zupan, Cvetka\",0,4,0,0,3,0,0,cvetka.zupan@sola.si,Cvetka Zupan\n", false},
  };
  for (const Form& form : forms) {
    std::vector<std::string> args = form.args;
    args.insert(args.end(), {"--roster", "imena.csv", "mnozenje.cases", "imena"});
    SCOPED_TRACE(testing::PrintToString(args));
    Ran graded = inPlatforms(args);
    EXPECT_EQ(graded.status, 1) << graded.err;
    EXPECT_NE(graded.out.find(form.student), std::string::npos) << graded.out;
    EXPECT_EQ(graded.out.find("imena/Horvat, Darko") != std::string::npos, form.listsTheCourse)
        << graded.out;
  }
}

// The tables a spreadsheet or a gradebook imports are one table each, as
// Python's csv module reads them: a header, then one row a student with as
// many fields; the class's figures are a table of their own.
TEST(LabCourse, TablesForAGradebookAreOneTableEach) {
  TempDir out;
  Ran ran = inPlatforms({"--summary", "--csv", "--gradebook", out.path + "/ocene.csv",
                         "--class-csv", out.path + "/razred.csv", "--roster", "moodle.csv",
                         "--pick", "*.sbn", "mnozenje.cases", "moodle"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  out.write("povzetek.csv", ran.out);
  nlohmann::json summary, gradebook, figures;
  if (!pythonCsv(out.path, "povzetek.csv", summary)) {
    if (noPython()) GTEST_SKIP() << "python3 is missing: the CSV cannot be read as Python reads it";
    FAIL() << "python3 is missing";
  }
  ASSERT_TRUE(pythonCsv(out.path, "ocene.csv", gradebook));
  ASSERT_TRUE(pythonCsv(out.path, "razred.csv", figures));
  ASSERT_EQ(summary.size(), 7u) << summary;
  for (const nlohmann::json& row : summary) EXPECT_EQ(row.size(), summary[0].size()) << row;
  // With a roster each row says whose it is: Zan handed in nothing, not
  // even a folder, so his row has no path.
  EXPECT_EQ(summary[0], nlohmann::json::parse(R"(["program", "points", "max_points", "passed",
      "failed", "errors", "steps", "instructions", "id", "student"])"));
  EXPECT_EQ(summary[3], nlohmann::json::parse("[\"" + std::string(CVETKA) +
                                              "\", \"0\", \"4\", \"0\", \"0\", \"3\", \"0\", "
                                              "\"0\", \"1003\", \"Cvetka Zupan\"]"));
  EXPECT_EQ(summary[6], nlohmann::json::parse(R"(["", "0", "4", "0", "0", "3", "0", "0", "1006",
      "\u017dan Ko\u0161ir"])"));
  EXPECT_EQ(gradebook, nlohmann::json::parse(R"([
      ["id", "name", "points", "max_points", "percent"],
      ["1001", "Ana Novak", "4", "4", "100.00"],
      ["1002", "Bojan Kos", "4", "4", "100.00"],
      ["1003", "Cvetka Zupan", "0", "4", "0.00"],
      ["1004", "Darko Horvat", "4", "4", "100.00"],
      ["1005", "Eva Krajnc", "0", "4", "0.00"],
      ["1006", "\u017dan Ko\u0161ir", "0", "4", "0.00"]])"));
  EXPECT_EQ(figures, nlohmann::json::parse(R"([
      ["students", "max_points", "mean", "median", "p0_10", "p10_20", "p20_30", "p30_40",
       "p40_50", "p50_60", "p60_70", "p70_80", "p80_90", "p90_100"],
      ["6", "4", "2.00", "2.00", "3", "0", "0", "0", "0", "0", "0", "0", "0", "3"]])"));

  // Without a roster the id is what the folder's name gives, and a name
  // gives none the folder's name stands for both.
  TempDir dir;
  dir.write("oddaje/Ana Novak_77_assignsubmission_file_/a.txt", MUL);
  dir.write("oddaje/novakana_78_900_naloga.txt", MUL);
  dir.write("oddaje/Kos, Bojan/a.txt", MUL);
  dir.write("oddaje/cene, \"c\".txt", MUL);
  dir.write("course.cases", "1=6,2=7,3=0,4=-6 => r3=42\n");
  Ran plain = runLab(dir, {"test", "--gradebook", "-", "course.cases", "oddaje"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out,
            "id,name,points,max_points,percent\n"
            "77,Ana Novak,1,1,100.00\n"
            "Bojan Kos,Bojan Kos,1,1,100.00\n"
            "\"cene, \"\"c\"\"\",\"cene, \"\"c\"\"\",1,1,100.00\n"
            "78,novakana,1,1,100.00\n");
}

// One program a student: a README.txt beside the program is no second one
// and drags no figure down; with two programs and no rule the student gets
// none, both named, with status 2; --pick takes a glob or the newest, in the
// order given; --ext sets what a program is.
TEST(LabCourse, OneProgramPerStudentAndTheRulesThatPickIt) {
  Course c;
  c.dir.write("oddaje/dana/naloga.txt", MUL);
  c.dir.write("oddaje/dana/README.txt", "Resitev mnozi: r3 = r1 * r2.\n\nDana\n");
  Ran summary = runLab(c.dir, {"test", "--summary", "course.cases", "oddaje"});
  EXPECT_EQ(summary.status, 1) << summary.err;
  EXPECT_EQ(summary.err, "");
  EXPECT_NE(summary.out.find("\noddaje/dana/naloga.txt "), std::string::npos) << summary.out;
  EXPECT_EQ(summary.out.find("\noddaje/dana/README.txt "), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("Povprecje: 3.25 od 6 tock, mediana: 3.50\n"), std::string::npos)
      << summary.out;  // 6, 1, 0 and 6
  EXPECT_NE(summary.out.find("  izpusceno: oddaje/dana/README.txt (ni program: nobena vrstica ni "
                             "ukaz sbn)\n"),
            std::string::npos)
      << summary.out;

  // Nor is such a file a program when it is alone: the student has none, and
  // the course's own notes beside the students' folders are nobody's. A
  // program with faults in its operands is a program all the same.
  TempDir notes;
  notes.write("course.cases", "1=6,2=7,3=0,4=-6 => r3=42\n");
  notes.write("oddaje/PREBERI.txt", "Rok za oddajo: petek.\n");
  notes.write("oddaje/fran/opis.txt", "Nisem uspel.\n");
  notes.write("oddaje/gal/naloga.txt", "sbn r1\n");
  Ran alone = runLab(notes, {"test", "course.cases", "oddaje"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out,
            "oddaje/fran: 0 od 1 primera pravilnih\n"
            "  ni oddaje\n"
            "  izpusceno: oddaje/fran/opis.txt (ni program: nobena vrstica ni ukaz sbn)\n"
            "oddaje/gal/naloga.txt: 0 od 1 primera pravilnih\n"
            "izpusceno: oddaje/PREBERI.txt (ni program: nobena vrstica ni ukaz sbn)\n"
            "Skupaj: 0 od 2 programov z vsemi primeri pravilnimi, 0 od 2 primerov pravilnih\n");
  EXPECT_EQ(alone.err,
            "oddaje/gal/naloga.txt: program se ne nalozi: Napaka v vrstici 1: manjka drugi "
            "operand.\n");

  // Two programs: which are they, and which rule takes one.
  TempDir dir;
  dir.write("course.cases", "1=6,2=7,3=0,4=-6 => r3=42\n");
  dir.write("oddaje/eva/prva.txt", "sbn r3, 0, 0\n");
  dir.write("oddaje/eva/druga.sbn", MUL);
  namespace fs = std::filesystem;
  // The .txt is the newer, by an hour.
  fs::last_write_time(dir.path + "/oddaje/eva/prva.txt",
                      fs::last_write_time(dir.path + "/oddaje/eva/druga.sbn") +
                          std::chrono::hours(1));
  struct Row {
    std::vector<std::string> rules;
    std::string out;
  } rows[] = {
      {{},
       "oddaje/eva: 0 od 1 primera pravilnih\n"
       "  ni oddaje: vec programov (oddaje/eva/druga.sbn, oddaje/eva/prva.txt), izberi enega z "
       "--pick\n"},
      {{"--pick", "*.SBN"},
       "oddaje/eva/druga.sbn: 1 od 1 primera pravilnih\n"
       "  izpusceno: oddaje/eva/prva.txt (ne ustreza --pick *.SBN)\n"},
      {{"--pick", "newest"},
       "oddaje/eva/prva.txt: 0 od 1 primera pravilnih\n"
       "  izpusceno: oddaje/eva/druga.sbn (ni najnovejsi (--pick newest))\n"
       "  vrstica 1 [1=6,2=7,3=0,4=-6]: r3 je 0, pricakovano 42\n"},
      {{"--pick", "naloga.txt", "--pick", "newest"},  // the first matches none: the next decides
       "oddaje/eva/prva.txt: 0 od 1 primera pravilnih\n"
       "  izpusceno: oddaje/eva/druga.sbn (ni najnovejsi (--pick newest))\n"
       "  vrstica 1 [1=6,2=7,3=0,4=-6]: r3 je 0, pricakovano 42\n"},
      {{"--pick", "best", "--pick", "*.txt"},  // the rules after it are not needed
       "oddaje/eva/druga.sbn: 1 od 1 primera pravilnih\n"
       "  izpusceno: oddaje/eva/prva.txt (ni najboljsi (--pick best))\n"},
      {{"--ext", "SBN"},
       "oddaje/eva/druga.sbn: 1 od 1 primera pravilnih\n"
       "  izpusceno: oddaje/eva/prva.txt (ni program: koncnica ni ena od .sbn)\n"},
      {{"--ext", ".txt,.sbn,.s", "--pick", "p*"},
       "oddaje/eva/prva.txt: 0 od 1 primera pravilnih\n"
       "  izpusceno: oddaje/eva/druga.sbn (ne ustreza --pick p*)\n"
       "  vrstica 1 [1=6,2=7,3=0,4=-6]: r3 je 0, pricakovano 42\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.rules));
    std::vector<std::string> args = {"test"};
    args.insert(args.end(), row.rules.begin(), row.rules.end());
    args.insert(args.end(), {"course.cases", "oddaje"});
    Ran ran = runLab(dir, args);
    EXPECT_EQ(ran.out, row.out);
    bool told = row.rules.empty();
    EXPECT_EQ(ran.status, told ? 2 : ran.out.find(" 1 od 1") != std::string::npos ? 0 : 1);
    EXPECT_EQ(ran.err, told ? "oddaje/eva: vec programov (oddaje/eva/druga.sbn, "
                              "oddaje/eva/prva.txt), izberi enega z --pick.\n"
                            : "");
  }
  Ran g = runLab(dir, {"test", "--gradescope", "-", "--pick", "best", "course.cases",
                       "oddaje/eva"});
  EXPECT_EQ(g.status, 0) << g.err;
  EXPECT_EQ(nlohmann::json::parse(g.out)["output"],
            "oddaje/eva/druga.sbn: 1 od 1 primera pravilnih\n"
            "izpusceno: oddaje/eva/prva.txt (ni najboljsi (--pick best))");
  nlohmann::json j =
      nlohmann::json::parse(runLab(dir, {"test", "--json", "course.cases", "oddaje"}).out);
  EXPECT_EQ(j["programs"][0]["submitted"], false);
  EXPECT_EQ(j["programs"][0]["error"], "ni oddaje: vec programov (oddaje/eva/druga.sbn, "
                                       "oddaje/eva/prva.txt), izberi enega z --pick");
}

// --pick best counts the bonuses: of two programs that pass every case, the
// one that earns the size bonus is the student's, whichever comes first.
TEST(LabCourse, PickBestCountsTheBonuses) {
  TempDir dir;
  dir.write("course.cases", "1=6,2=7,3=0,4=-6 => r3=42\nbonus size<=5 points=2\n");
  std::string longer = std::string(MUL) + "sbn r9, 0, 0\n";
  dir.write("oddaje/eva/a.txt", longer);
  dir.write("oddaje/eva/b.txt", MUL);
  Ran ran = runLab(dir, {"test", "--pick", "best", "course.cases", "oddaje"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out,
            "oddaje/eva/b.txt: 1 od 1 primera pravilnih, 3 od 3 tock\n"
            "  izpusceno: oddaje/eva/a.txt (ni najboljsi (--pick best))\n"
            "  nagrada za velikost: 2 od 2 tock (5 ukazov)\n");
}

// Ids: files a platform names after one student (Canvas's "name_id_..._file")
// are one student's; --id-pattern reads another layout's; a roster that
// cannot be read, or a pattern with no group, is an error before anything
// runs.
TEST(LabCourse, IdsFromNamesAndRostersThatCannotBeRead) {
  TempDir dir;
  dir.write("course.cases", "1=6,2=7,3=0,4=-6 => r3=42\n");
  dir.write("ploske/novakana_51_601_naloga.txt", MUL);
  dir.write("ploske/novakana_51_602_README.txt", "Nic posebnega.\n");
  dir.write("ploske/kosbojan_late_52_603_naloga.txt", "sbn r3, 0, 0\n");
  dir.write("roster.csv", "\xef\xbb\xbfid,name\r\n51,Ana Novak\r\n52,\"Kos, Bojan\"\r\n");
  Ran flat = runLab(dir, {"test", "--gradebook", "-", "--roster", "roster.csv", "course.cases",
                          "ploske"});
  EXPECT_EQ(flat.status, 1) << flat.err;
  EXPECT_EQ(flat.out,
            "id,name,points,max_points,percent\n"
            "51,Ana Novak,1,1,100.00\n"
            "52,\"Kos, Bojan\",0,1,0.00\n");

  dir.write("mape/s63210001-ana/a.txt", MUL);
  dir.write("mape/s63210002-bojan/a.txt", MUL);
  dir.write("ids.csv", "63210002,Bojan\n63210001,Ana\n");
  Ran own = runLab(dir, {"test", "--id-pattern", "^s([0-9]+)-", "--roster", "ids.csv",
                         "course.cases", "mape"});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(own.out,
            "Bojan (63210002), mape/s63210002-bojan/a.txt: 1 od 1 primera pravilnih\n"
            "Ana (63210001), mape/s63210001-ana/a.txt: 1 od 1 primera pravilnih\n"
            "Skupaj: 2 od 2 studentov z vsemi primeri pravilnimi, 2 od 2 primerov pravilnih\n");

  struct Row {
    std::string roster, err;
  } rows[] = {
      {"id,name\n51\n", "r.csv:2: vrstica potrebuje id in ime (id,ime[,mapa]).\n"},
      {"51,Ana\n\n51,Bojan\n", "r.csv:3: id \"51\" je ze na seznamu.\n"},
      {"51,\"Ana\n52,Bojan\n", "r.csv:1: narekovaj ni zaprt.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.roster);
    dir.write("r.csv", row.roster);
    Ran bad = runLab(dir, {"test", "--roster", "r.csv", "course.cases", "ploske"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, row.err);
  }
  Ran none = runLab(dir, {"test", "--roster", "nobody.csv", "course.cases", "ploske"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "Ne morem odpreti datoteke \"nobody.csv\".\n");
  Ran group = runLab(dir, {"test", "--id-pattern", "s[0-9]+", "course.cases", "mape"});
  EXPECT_EQ(group.status, 2);
  EXPECT_NE(group.err.find("\"s[0-9]+\": v izrazu ni skupine z oklepaji, ki bi dala id"),
            std::string::npos)
      << group.err;
  Ran broken = runLab(dir, {"test", "--id-pattern", "(", "course.cases", "mape"});
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.err.find("\"(\": izraz ni veljaven"), std::string::npos) << broken.err;
}
