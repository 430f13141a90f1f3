// plavec-lab check: each finding on a small program with its line, the
// caret and hint under a source error, and the interface of the examples.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lab/analysis/ProgramCheck.h"
#include "parse/parseProgram.h"
#include "runProgram.h"
#include "testUtil.h"

namespace {

Ran check(const std::string& source, bool json = false) {
  TempDir dir;
  dir.write("p.txt", source);
  std::vector<std::string> args = {"check", "p.txt"};
  if (json) args.push_back("--json");
  return runBinary(PLAVEC_LAB_BINARY, dir.path, args);
}

std::vector<std::string> findingLines(const nlohmann::json& j) {
  std::vector<std::string> out;
  for (const nlohmann::json& f : j["findings"])
    out.push_back(std::to_string(f["line"].get<int>()) + " " + f["kind"].get<std::string>());
  return out;
}

}  // namespace

TEST(LabCheck, FindingsWithTheirLines) {
  struct Row {
    const char* what;
    std::string source;
    std::vector<std::string> findings;
  } rows[] = {
      {"a line after an unconditional jump to the end",
       "sbn r1, 1, 0\nsbn r9, -1, 0, end\nsbn r2, 2, 0\nend: sbn r3, 3, 0\n",
       {"3 unreachable"}},
      {"a label nothing jumps to", "sbn r1, 1, 0\nzanka: sbn r2, 2, 0\n", {"2 unused-label"}},
      {"a jump whose constants are never negative",
       "a: sbn r1, 5, 3, b\nb: sbn r2, 0, 0, a\n",
       {"1 never-jumps", "2 never-jumps"}},
      {"a trap a run can enter and never leave",
       "sbn r9, r1, 0, trap\nsbn r9, -1, 0, end\ntrap: sbn r2, r2, 1\nsbn r9, -1, 0, trap\n"
       "end: sbn r3, 0, 0\n",
       {"3 endless"}},
      {"no path ends at all", "\n\na: sbn r1, r1, 1\nsbn r9, -1, 0, a\n", {"3 no-end"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Ran ran = check(row.source, true);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(findingLines(nlohmann::json::parse(ran.out)), row.findings);
  }

  Ran ran = check(
      "sbn r9, r1, 0, trap\nsbn r9, -1, 0, end\ntrap: sbn r2, r2, 1\nsbn r9, -1, 0, "
      "trap\nend: sbn r3, 0, 0\n");
  EXPECT_NE(ran.out.find("vrstica 3 [endless]: "), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("(vrstice 3, 4)"), std::string::npos) << ran.out;
}

TEST(LabCheck, NothingToFind) {
  // The unconditional jump idiom, a loop with an exit, every example.
  for (const char* source :
       {"a: sbn r1, r1, 1\nsbn r2, 0, r1, a\n", "sbn r9, -1, 0, b\nb: sbn r1, 1, 0\n", ""}) {
    SCOPED_TRACE(source);
    Ran ran = check(source);
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find("Ni najdb.\n"), std::string::npos);
  }
  for (const char* name : {"sbn-povprecje", "mnozenje", "deljenje", "nsd", "fibonacci", "abs-max",
                           "odstevanje", "idiomi/skok", "idiomi/primerjava", "idiomi/konec"}) {
    SCOPED_TRACE(name);
    Ran ran =
        runBinary(PLAVEC_LAB_BINARY, PLAVEC_EXAMPLES_DIR, {"check", std::string(name) + ".txt"});
    EXPECT_EQ(ran.status, 0) << ran.out;
  }
}

TEST(LabCheck, Interface) {
  Ran ran =
      runBinary(PLAVEC_LAB_BINARY, PLAVEC_EXAMPLES_DIR, {"check", "--json", "sbn-povprecje.txt"});
  nlohmann::json j = nlohmann::json::parse(ran.out);
  EXPECT_EQ(j["loaded"], true);
  EXPECT_TRUE(j["error"].is_null());
  EXPECT_EQ(j["inputs"], (nlohmann::json{"r1", "r2", "r3", "r4", "r5"}));
  EXPECT_EQ(j["outputs"], (nlohmann::json{"r6", "r7", "r8", "r9", "r10"}));

  // A scratch register read before it is set, on one path only.
  ran = check("sbn r9, r1, 0, skip\nsbn r5, 0, 0\nskip: sbn r2, r5, 1\n");
  EXPECT_NE(ran.out.find("Vhodi (registri, ki jih program bere, preden jih nastavi): r1, r5\n"),
            std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("Bere in nastavlja: r5."), std::string::npos) << ran.out;
}

TEST(LabCheck, SourceErrorsWithCaretAndHint) {
  struct Row {
    std::string source;
    std::string line;       // the shown line and the caret line
    std::string hintStart;  // empty: no hint
  } rows[] = {
      {"\xef\xbb\xbfsbn r1, 1, 1\n", "???sbn r1, 1, 1\n       ^\n",
       "Datoteka se zacne z oznako BOM"},
      {"sbn r1, 1, 1 ; done\n", "sbn r1, 1, 1 ; done\n              ^\n", "Jezik nima komentarjev"},
      {"sbn r1, 1, 1 // x\n", "sbn r1, 1, 1 // x\n               ^\n", "Jezik nima komentarjev"},
      {"sbn r1, +5, 1\n", "sbn r1, +5, 1\n        ^\n", "Jezik ne pozna znaka +"},
      {"\nzanka:\nsbn r1, 1, 1\n", "zanka:\n      ^\n", "Labela mora stati v isti vrstici"},
      {"sbn r 1, 1, 1\n", "sbn r 1, 1, 1\n     ^\n", "Med r in stevilko registra"},
      {"sbn r1, r300, 1\n", "sbn r1, r300, 1\n            ^\n", "Registri so r1 do r256."},
      {"sbn r1, 5x, 3\n", "sbn r1, 5x, 3\n         ^\n", "Stevilo se konca, kjer se zacne crka"},
      {"sbn r1, 1, 1\nsbn r2, \xc4\x8d, 1\n", "sbn r2, ??, 1\n        ^\n",
       "V vrstici so znaki, ki niso ASCII (prvi v stolpcu 9)"},
      {"sbn r1\n", "sbn r1\n      ^\n", ""},
      {"sbn r1, 1, 1, nikjer\n", "sbn r1, 1, 1, nikjer\n              ^\n", ""},
      {"\tsbn r1, 1, 1 x y\n", "\tsbn r1, 1, 1 x y\n\t               ^\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    Ran ran = check(row.source);
    EXPECT_EQ(ran.status, 2);
    size_t eol = ran.out.find('\n');
    ASSERT_NE(eol, std::string::npos);
    std::string rest = ran.out.substr(eol + 1);
    EXPECT_EQ(rest.substr(0, row.line.size()), row.line);
    std::string hint = rest.substr(std::min(rest.size(), row.line.size()));
    if (row.hintStart.empty())
      EXPECT_EQ(hint, "");
    else
      EXPECT_EQ(hint.rfind("Namig: " + row.hintStart, 0), 0u) << hint;

    nlohmann::json j = nlohmann::json::parse(check(row.source, true).out);
    EXPECT_EQ(j["loaded"], false);
    size_t caret = row.line.find('^');
    EXPECT_EQ(j["error"]["column"], caret - row.line.find('\n'));
    EXPECT_EQ(j["error"]["message"], ran.out.substr(0, eol));
    EXPECT_EQ(j["error"]["hint"].is_null(), row.hintStart.empty());
    EXPECT_TRUE(j["findings"].empty());
  }
  nlohmann::json j = nlohmann::json::parse(check("\n\nsbn r1, 1, 1, x\n", true).out);
  EXPECT_EQ(j["error"]["line"], 3);
}

// The analyses stay linear: a long chain of instructions with a jump back
// from each line is checked at once (a quadratic step would take minutes).
TEST(LabCheck, LongProgram) {
  std::string source;
  for (int i = 0; i < 100000; ++i)
    source += "L" + std::to_string(i) + ": sbn r" + std::to_string(i % 200 + 1) + ", r" +
              std::to_string((i * 7) % 200 + 1) + ", 1" +
              (i > 0 ? ", L" + std::to_string(i / 2) : "") + "\n";
  Machine m;
  Capture report;
  ASSERT_TRUE(parseProgram(m, streamOf(source), report.f));
  ProgramCheck c = checkProgram(m);
  EXPECT_EQ(c.outputs.size(), 200u);
}

// Lines of 10 MB in each shape that a hint looks for: an answer, never a
// crash, and the line shown as a window around the caret.
TEST(LabCheck, LongLinesGetTheirAnswer) {
  const std::string big(10 << 20, ' ');
  for (const std::string& source :
       {"zanka:" + big + "\n", "sbn r1, 1, 1, a" + big + "b\n", std::string(10 << 20, 'a') + ":\n",
        "sbn r" + big + "1, 1, 1\n", "sbn r1, 5" + std::string(10 << 20, 'x') + "\n",
        "sbn r1, 1, 1 ;" + big + "\n"}) {
    Ran ran = check(source);
    EXPECT_EQ(ran.status, 2);
    EXPECT_LT(ran.out.size(), 2000u);
    size_t first = ran.out.find('\n'), second = ran.out.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos);
    std::string caretLine = ran.out.substr(second + 1, ran.out.find('\n', second + 1) - second - 1);
    EXPECT_EQ(caretLine.back(), '^');
  }
}
