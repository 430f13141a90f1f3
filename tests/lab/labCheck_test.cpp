// plavec-lab check: each finding on a small program with its line, every
// faulty line with its caret and hint, and the interface of the examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "lab/analysis/ProgramCheck.h"
#include "parse/parseProgram.h"
#include "runProgram.h"
#include "testUtil.h"

namespace {

Ran check(const std::string& source, bool json = false, bool verbose = false) {
  TempDir dir;
  dir.write("p.txt", source);
  std::vector<std::string> args = {"check", "p.txt"};
  if (json) args.push_back("--json");
  if (verbose) args.push_back("--verbose");
  return runBinary(PLAVEC_LAB_BINARY, dir.path, args);
}

// What the simulator prints for the source.
std::string simulatorSays(const std::string& source) {
  TempDir dir;
  dir.write("p.txt", source);
  return runBinary(PLAVEC_BINARY, dir.path, {"p.txt"}).out;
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
      {"no path ends at all, and the loop is where",
       "\n\na: sbn r1, r1, 1\nsbn r9, -1, 0, a\n",
       {"3 no-end", "3 endless"}},
      {"a first line that leads into a trap: the trap's lines are told",
       "sbn r1, 1, 0\ntrap: sbn r2, r2, 1\nsbn r9, -1, 0, trap\n",
       {"1 no-end", "2 endless"}},
      {"an unreachable last line", "a: sbn r9, -1, 0, a\nsbn r1, 1, 0\n",
       {"1 no-end", "1 endless", "2 unreachable"}},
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
  EXPECT_NE(ran.out.find("p.txt:3:1: opozorilo [endless]: "), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("(vrstice 3, 4)"), std::string::npos) << ran.out;
}

// One trap, though its first line reaches a self-loop before the other
// line of the cycle joins it: every edge links whole groups.
TEST(LabCheck, OneTrapWhateverTheOrderOfItsEdges) {
  Ran ran = check("i: sbn r1, r1, r2, c\ns: sbn r9, -1, 0, s\nc: sbn r9, -1, 0, i\n", true);
  nlohmann::json j = nlohmann::json::parse(ran.out);
  EXPECT_EQ(findingLines(j), (std::vector<std::string>{"1 no-end", "1 endless"}));
  EXPECT_NE(j["findings"][1]["text"].get<std::string>().find("(vrstice 1, 2, 3)"),
            std::string::npos);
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
  // Counters that are inputs are read and set too: a note for --verbose only.
  EXPECT_EQ(ran.out.find("Bere in nastavlja"), std::string::npos) << ran.out;
  ran = check("sbn r9, r1, 0, skip\nsbn r5, 0, 0\nskip: sbn r2, r5, 1\n", false, true);
  EXPECT_NE(ran.out.find("Bere in nastavlja: r5."), std::string::npos) << ran.out;
}

TEST(LabCheck, SourceErrorsWithCaretAndHint) {
  struct Row {
    std::string source;
    std::string line;       // the shown line and the caret line
    std::string hintStart;  // empty: no hint
  } rows[] = {
      {"\xef\xbb\xbfsbn r1, 1, 1\n", "???sbn r1, 1, 1\n^\n", "Datoteka se zacne z oznako BOM"},
      {"sbn r1, 1, 1 ; done\n", "sbn r1, 1, 1 ; done\n             ^\n", "Jezik nima komentarjev"},
      {"sbn r1, 1, 1 // x\n", "sbn r1, 1, 1 // x\n             ^\n", "Jezik nima komentarjev"},
      {"sbn r1, +5, 1\n", "sbn r1, +5, 1\n        ^\n", "Jezik ne pozna znaka +"},
      {"\nzanka:\nsbn r1, 1, 1\n", "zanka:\n      ^\n", "Labela mora stati v isti vrstici"},
      {"sbn r 1, 1, 1\n", "sbn r 1, 1, 1\n     ^\n", "Med r in stevilko registra"},
      {"sbn r1, r300, 1\n", "sbn r1, r300, 1\n        ^\n", "Registri so r1 do r256."},
      {"sbn r1, 5x, 3\n", "sbn r1, 5x, 3\n         ^\n", "Stevilo se konca, kjer se zacne crka"},
      {"sbn r1, 1, 1\nsbn r2, \xc4\x8d, 1\n", "sbn r2, ??, 1\n        ^\n",
       "V vrstici so znaki, ki niso ASCII (prvi v stolpcu 9)"},
      {"sbn r1\n", "sbn r1\n      ^\n", ""},
      {"sbn r1, r2, 1, nikjer\n", "sbn r1, r2, 1, nikjer\n               ^\n", ""},
      {"\tsbn r1, 1, 1 x y\n", "\tsbn r1, 1, 1 x y\n\t               ^\n", ""},
      {"x: sbm r1, 1, 1\n", "x: sbm r1, 1, 1\n   ^\n", "Ali je misljeno \"sbn\"?"},
      {"SNB r1, 1, 1\n", "SNB r1, 1, 1\n^\n", "Ali je misljeno \"sbn\"?"},
      {"zanka sbn r1, 1, 1\n", "zanka sbn r1, 1, 1\n^\n", "Za labelo manjka dvopicje"},
      {"Zanka: sbn r1, r1, 1\nsbn r2, r1, 0, zanak\n", "sbn r2, r1, 0, zanak\n               ^\n",
       "Ali je misljena labela \"Zanka\"?"},
      {"sbn r1, 2147483648, 1\n", "sbn r1, 2147483648, 1\n        ^\n", ""},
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

    // FILE:LINE:COLUMN: and the simulator's own message.
    nlohmann::json j = nlohmann::json::parse(check(row.source, true).out);
    EXPECT_EQ(j["loaded"], false);
    int64_t column = static_cast<int64_t>(row.line.find('^') - row.line.find('\n'));
    EXPECT_EQ(j["error"]["column"], column);
    std::string message = simulatorSays(row.source);
    EXPECT_EQ(ran.out.substr(0, eol + 1), "p.txt:" + std::to_string(j["error"]["line"].get<int>()) +
                                              ":" + std::to_string(column) + ": " + message);
    EXPECT_EQ(j["error"]["message"].get<std::string>() + "\n", message);
    EXPECT_EQ(j["error"]["hint"].is_null(), row.hintStart.empty());
    EXPECT_TRUE(j["findings"].empty());
    ASSERT_EQ(j["diagnostics"].size(), 1u);
    EXPECT_EQ(j["diagnostics"][0]["column"], column);
    EXPECT_EQ(j["diagnostics"][0]["severity"], "error");
  }
  nlohmann::json j = nlohmann::json::parse(check("\n\nsbn r1, 1, 1, x\n", true).out);
  EXPECT_EQ(j["error"]["line"], 3);
}

// Every faulty line at once, each as if the lines before it had loaded: a
// label defined on a faulty line still counts, and the simulator's message
// comes first, although an undefined label stands on an earlier line.
TEST(LabCheck, EveryErrorAtOnce) {
  std::string source =
      "sbn r1, r1, 1, konec\n"
      "zanka: sbn r1, r1, r300\n"
      "sbn r2, r2, 1, zanka\n"
      "\n"
      "zanka: sbn r3, 0, 0\n"
      "sbn r4 r5\n"
      "sbn r5, 7, 3, zanka\n";
  nlohmann::json j = nlohmann::json::parse(check(source, true).out);
  struct Expected {
    int line, column, endColumn;
    const char* severity;
    const char* kind;
  } expected[] = {
      {2, 20, 24, "error", "register-range"},  {5, 1, 6, "error", "duplicate-label"},
      {6, 10, 11, "error", "missing-operand"}, {1, 16, 21, "error", "undefined-label"},
      {7, 15, 20, "warning", "never-jumps"},
  };
  ASSERT_EQ(j["diagnostics"].size(), std::size(expected)) << j.dump(2);
  for (size_t k = 0; k < std::size(expected); ++k) {
    SCOPED_TRACE(k);
    const nlohmann::json& d = j["diagnostics"][k];
    EXPECT_EQ(d["line"], expected[k].line);
    EXPECT_EQ(d["column"], expected[k].column);
    EXPECT_EQ(d["endColumn"], expected[k].endColumn);
    EXPECT_EQ(d["severity"], expected[k].severity);
    EXPECT_EQ(d["kind"], expected[k].kind);
  }
  EXPECT_EQ(j["error"]["message"].get<std::string>() + "\n", simulatorSays(source));
  EXPECT_EQ(j["diagnostics"][3]["message"],
            "Napaka v vrstici 1: cetrti operand je \"konec\", ki pa ni labela nobene vrstice.");

  Ran ran = check(source);
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.out.rfind("p.txt:2:20: " + simulatorSays(source), 0), 0u) << ran.out;
  for (const char* start : {"\np.txt:5:1: Podvojena labela v vrstici 5: \"zanka\".\n",
                            "\np.txt:6:10: Napaka v vrstici 6: manjka tretji operand.\n",
                            "\np.txt:1:16: Napaka v vrstici 1: cetrti operand je \"konec\"",
                            "\np.txt:7:15: opozorilo [never-jumps]: "})
    EXPECT_NE(ran.out.find(start), std::string::npos) << start;
}

// The findings of a program that loads as diagnostics too, on their tokens.
TEST(LabCheck, FindingsAsDiagnostics) {
  nlohmann::json j = nlohmann::json::parse(
      check("sbn r9, -1, 0, end\n  x: sbn r2, 2, 0\nend: sbn r3, 5, 3, x\n", true).out);
  std::vector<std::string> got;
  for (const nlohmann::json& d : j["diagnostics"])
    got.push_back(std::to_string(d["line"].get<int>()) + ":" + std::to_string(d["column"].get<int>()) +
                  "-" + std::to_string(d["endColumn"].get<int>()) + " " +
                  d["kind"].get<std::string>() + " " + d["severity"].get<std::string>());
  EXPECT_EQ(got, (std::vector<std::string>{"2:3-18 unreachable warning", "3:20-21 never-jumps warning"}));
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

namespace {

// A fix's lines mended as they first were: the edits applied one at a time
// from the last, each moving the text after it. written counts the bytes so
// written, the moved ones too.
std::string mendedFromTheLast(const std::string& bytes, const std::vector<size_t>& lineStarts,
                              const std::vector<SourceEdit>& edits, size_t& written) {
  size_t base = lineStarts[static_cast<size_t>(edits.front().line - 1)];
  size_t last = lineStarts[static_cast<size_t>(edits.back().endLine - 1)];
  std::string text =
      bytes.substr(base, last - base) + lineText(bytes, lineStarts, edits.back().endLine);
  written = text.size();
  for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
    size_t from =
        lineStarts[static_cast<size_t>(e->line - 1)] - base + static_cast<size_t>(e->column - 1);
    size_t to = lineStarts[static_cast<size_t>(e->endLine - 1)] - base +
                static_cast<size_t>(e->endColumn - 1);
    written += e->text.size() + text.size() - to;
    text.replace(from, to - from, e->text);
  }
  return text;
}

}  // namespace

// Each hint's fix mends its lines as applying its edits from the last does,
// and in one pass, writing no more bytes than the lines and the edits' texts
// hold: so too a line of 20,000 spaces of typography, one edit each, every
// one shorter once mended as a blank.
TEST(LabCheck, FixesMendTheirLinesInOnePass) {
  std::string spaces;  // no-break and em spaces, each mended as a blank
  for (int i = 0; i < 10000; ++i) spaces += "\xc2\xa0\xe2\x80\x83";
  const std::string sources[] = {
      "\xef\xbb\xbfsbn r1, 1, 1\n",
      "sbn r1, 1, 1 ; done\r\nsbn r1, +5, 1\rsbn r1, r300, 1\n",
      "\nzanka:\r\nsbn r1, 1, 1\n",
      "zanka:  \nsbn r1, 1, 1",
      "sbn r 1, 1, 1\nsbn r1, 1, 1 // x",
      "x: sbm r1, 1, 1\nzanka sbn r1, 1, 1\nZanka: sbn r1, r1, 1\nsbn r2, r1, 0, zanak\n",
      "sbn r2, \xc4\x8d\xc5\xa1, \xe2\x80\x93\xff"
      "1\xc4\n",
      "\xc2\xa0sbn r1,\xe2\x80\x83r1, 1\xf0\x9f\x98\x80\n",
      "sbn r1, 1, 1\nsbn r2, 1, 1" + spaces + "\nsbn r3, 1, 1\n",
  };
  size_t fixes = 0, mostEdits = 0;
  for (const std::string& source : sources) {
    SCOPED_TRACE(source.substr(0, 60));
    LoadedSource loaded = loadSource(source);
    SourceCheck c = checkSource(source, loaded);
    // As check asks, without the fixes: the same diagnostics otherwise.
    SourceCheck bare = checkSource(source, loaded, false);
    ASSERT_EQ(bare.diagnostics.size(), c.diagnostics.size());
    for (size_t k = 0; k < c.diagnostics.size(); ++k) {
      const Diagnostic &d = c.diagnostics[k], &b = bare.diagnostics[k];
      EXPECT_TRUE(b.fix.title.empty() && b.fix.edits.empty());
      EXPECT_EQ(std::tie(b.line, b.column, b.endColumn, b.error, b.kind, b.message, b.hint),
                std::tie(d.line, d.column, d.endColumn, d.error, d.kind, d.message, d.hint));
    }
    for (const Diagnostic& d : c.diagnostics) {
      if (d.fix.edits.empty()) continue;
      ++fixes;
      mostEdits = std::max(mostEdits, d.fix.edits.size());
      size_t written = 0, writtenFromTheLast = 0;
      std::string mended = mendedLines(source, loaded.lineStarts, d.fix.edits, &written);
      EXPECT_EQ(mended,
                mendedFromTheLast(source, loaded.lineStarts, d.fix.edits, writtenFromTheLast));
      size_t from = loaded.lineStarts[static_cast<size_t>(d.fix.edits.front().line - 1)];
      size_t to = loaded.lineStarts[static_cast<size_t>(d.fix.edits.back().endLine - 1)] +
                  lineText(source, loaded, d.fix.edits.back().endLine).size();
      size_t added = 0;
      for (const SourceEdit& e : d.fix.edits) added += e.text.size();
      EXPECT_LE(written, to - from + added);
    }
  }
  EXPECT_GE(fixes, 12u);
  EXPECT_EQ(mostEdits, 20000u);
}

namespace {

// The labels of the table in the order of its chains.
std::vector<const Label*> tableOrder(const Machine& m) {
  std::vector<const Label*> all;
  for (int32_t b = 0; b < m.labels.size; ++b)
    for (const Label* l = m.labels.buckets[static_cast<size_t>(b)]; l != nullptr; l = l->next)
      all.push_back(l);
  return all;
}

// The hint's search as it was first written: the word against every label of
// the table, in the table's order.
const Label* nearestByEveryLabel(const std::vector<const Label*>& table, const std::string& word) {
  const Label* best = nullptr;
  size_t bestDistance = std::min<size_t>(2, word.size() > 1 ? word.size() - 1 : 0) + 1;
  for (const Label* l : table) {
    if (l->inst < 0) continue;
    size_t d = editDistance(word, l->name);
    if (d < bestDistance || (d == bestDistance && best != nullptr && l->inst < best->inst)) {
      best = l;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

// The index finds the label the search of every pair finds, ties included:
// names from few letters, so that many lie one or two edits apart, on few
// instructions, so that equally near labels share one; with labels not yet
// defined, and words of every length up to past the longest label.
TEST(LabCheck, NearestLabelAsBySearchingEveryLabel) {
  std::mt19937 random(20260101);
  const std::string first = "abAB_", rest = "abAB_1";
  auto randomName = [&](size_t n) {
    std::string s(1, first[random() % first.size()]);
    while (s.size() < n) s += rest[random() % rest.size()];
    return s;
  };
  for (int round = 0; round < 40; ++round) {
    auto m = std::make_unique<Machine>();
    int labels = 1 + static_cast<int>(random() % 200);
    std::vector<std::string> names;
    for (int i = 0; i < labels; ++i) {
      size_t n = 1 + random() % (round % 4 == 0 ? MAX_LABEL_LEN : 7);
      std::string name = randomName(n);
      Label* l = m->labels.find(name.c_str(), true);
      if (random() % 5 != 0) l->inst = static_cast<int32_t>(random() % 20);
      names.push_back(name);
    }
    LabelIndex index = indexLabels(*m);
    std::vector<const Label*> table = tableOrder(*m);
    for (int q = 0; q < 200; ++q) {
      std::string word;
      if (q % 2 == 0) {
        word = randomName(1 + random() % (MAX_LABEL_LEN + 3));
      } else {
        // A typo of a label: a letter changed, added, dropped, or two swapped.
        word = names[random() % names.size()];
        size_t at = random() % word.size();
        switch (random() % 4) {
          case 0:
            word[at] = rest[random() % rest.size()];
            break;
          case 1:
            word.insert(at, 1, rest[random() % rest.size()]);
            break;
          case 2:
            if (word.size() > 1) word.erase(at, 1);
            break;
          default:
            if (at + 1 < word.size()) std::swap(word[at], word[at + 1]);
        }
      }
      SCOPED_TRACE(word);
      EXPECT_EQ(nearestLabel(index, word), nearestByEveryLabel(table, word));
    }
  }
  // No labels at all, and an empty word.
  auto empty = std::make_unique<Machine>();
  EXPECT_EQ(nearestLabel(indexLabels(*empty), "zanka"), nullptr);
  EXPECT_EQ(nearestLabel(indexLabels(*empty), ""), nullptr);
}
