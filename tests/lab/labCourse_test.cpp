// plavec-lab test for a whole course: submissions as folders and lists, cases
// with names, points, hidden expectations, limits and feedback, the scores and
// the class summary, the student's view, and grading in memory.
#include <gtest/gtest.h>

#include <algorithm>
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
            "oddaje/ana.txt,6,6,3,0,0,53,5\n"
            "\n"
            "mean,median,max_points\n"
            "4.00,6.00,6\n"
            "\n"
            "from_percent,to_percent,programs\n"
            "0,10,1\n10,20,0\n20,30,0\n30,40,0\n40,50,0\n50,60,0\n60,70,0\n70,80,0\n80,90,0\n"
            "90,100,2\n");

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
            "   90-100 %  ######################################## 1\n");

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
    std::string mean, median;
  } rows[] = {
      {{"oddaje/ana.txt", "oddaje/bojan"}, "3.50", "3.50"},  // 6 and 1 points
      {{"oddaje", "slab.txt"}, "1.75", "0.50"},              // 6, 1, 0 and 0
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
    std::string summary = with({"--summary"}), csv = with({"--summary", "--csv"}),
                markdown = with({"--markdown"});
    EXPECT_NE(summary.find(text + "\n"), std::string::npos) << summary;
    EXPECT_NE(csv.find("\nmean,median,max_points\n" + row.mean + "," + row.median + ",6\n"),
              std::string::npos)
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
// that copies one to a checked register (r3 = r1 here), nor the case's limit;
// each keeps the verdict that the text gives.
TEST(LabCourse, HiddenCasesShowNoInputInAnyForm) {
  Course c;
  c.dir.write("copy.txt", "sbn r9, 0, r1\nsbn r3, 0, r9\n");
  c.dir.write("hidden.cases", "1=47114711 => r3=-30303030 hidden limit=86428642\n");
  struct Row {
    std::string program, verdict;
  } programs[] = {
      {"copy.txt", "r3 ni pravilen"},
      {"oddaje/cene.txt", "program se nikoli ne konca"},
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
      args.insert(args.end(), {"hidden.cases", row.program});
      SCOPED_TRACE(testing::PrintToString(args));
      Ran student = runLab(c.dir, args);
      EXPECT_EQ(student.status, 1) << student.err;
      for (const char* secret : {"47114711", "30303030", "86428642"})
        EXPECT_EQ(student.out.find(secret), std::string::npos) << secret << "\n" << student.out;
      EXPECT_NE(student.out.find(row.verdict), std::string::npos) << student.out;
    }
  // The teacher's JSON has them all: the program does copy the input.
  std::string teacher =
      runLab(c.dir, {"test", "--json", "hidden.cases", "copy.txt", "oddaje/cene.txt"}).out;
  for (const char* secret : {"\"actual\":47114711", "-30303030", "\"limit\":86428642"})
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
  for (int mb = 16; mb <= 176; mb += 32) {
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
    std::string folder, output;
  } rows[] = {
      {"prazno", "Pricakovan je en program, oddanih je 0 (programi so datoteke .txt in .sbn)."},
      {"dva",
       "Pricakovan je en program, oddanih je 3: dva/README.txt, dva/a.txt, "
       "dva/c\\x0A\\x1B[2J.sbn."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    Ran g = runLab(c.dir, {"test", "--gradescope", "-", "course.cases", row.folder});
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
