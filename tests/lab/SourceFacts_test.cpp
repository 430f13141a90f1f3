// What the language server asks of a source: the canonical layout, which
// loads into the same instructions; what may be typed where; renames.
#include "lab/analysis/SourceFacts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both sources hold the same instructions on the same lines, with the same
// labels defined and the same targets (letter case aside).
void expectSameProgram(const LoadedSource& a, const LoadedSource& b) {
  ASSERT_EQ(a.machine->nInst, b.machine->nInst);
  for (int32_t i = 0; i < a.machine->nInst; ++i) {
    SCOPED_TRACE(i);
    const Instruction& x = a.machine->inst[i];
    const Instruction& y = b.machine->inst[i];
    EXPECT_EQ(x.line, y.line);
    EXPECT_EQ(x.op1, y.op1);
    EXPECT_EQ(x.op2, y.op2);
    EXPECT_EQ(x.op3, y.op3);
    EXPECT_EQ(x.op2IsReg, y.op2IsReg);
    EXPECT_EQ(x.op3IsReg, y.op3IsReg);
    EXPECT_EQ(x.label == nullptr, y.label == nullptr);
    EXPECT_EQ(x.target == nullptr, y.target == nullptr);
    if (x.target != nullptr && y.target != nullptr) {
      EXPECT_EQ(x.target->inst, y.target->inst);
    }
  }
}

}  // namespace

TEST(SourceFacts, FormattingKeepsTheInstructions) {
  std::vector<std::string> sources = {
      "x:sbn r1 , 5 ,r2, konec\n\n  konec :   SBN R2,-3, 0\n",
      "dolgaLabela: sbn r1r2r3\r\nsbn r4, 007, -0, DOLGALABELA\r\n\r\nk: sbn r5 5-3",
      "\n\n   \t\nsbn r256, -2147483648, 2147483647\n\n",
      "",
  };
  for (const char* name : {"sbn-povprecje", "nsd", "fibonacci", "mnozenje", "deljenje"})
    sources.push_back(fileText(std::string(PLAVEC_EXAMPLES_DIR) + "/" + name + ".txt"));
  for (const std::string& source : sources) {
    SCOPED_TRACE(source.substr(0, 60));
    LoadedSource before = loadSource(source);
    ASSERT_TRUE(before.loaded());
    std::string formatted;
    ASSERT_TRUE(formatSource(source, before, formatted));
    LoadedSource after = loadSource(formatted);
    ASSERT_TRUE(after.loaded()) << formatted;
    expectSameProgram(before, after);
    std::string again;
    ASSERT_TRUE(formatSource(formatted, after, again));
    EXPECT_EQ(again, formatted);
  }
  std::string formatted;
  LoadedSource messy = loadSource(sources[1]);
  ASSERT_TRUE(formatSource(sources[1], messy, formatted));
  EXPECT_EQ(formatted,
            "dolgaLabela: sbn r1, r2, r3\r\n"
            "             sbn r4, 7, 0, DOLGALABELA\r\n"
            "\r\n"
            "k:           sbn r5, 5, -3");
  EXPECT_FALSE(formatSource("sbn r1\n", loadSource("sbn r1\n"), formatted));
}

TEST(SourceFacts, WhatMayBeTypedWhere) {
  struct Row {
    const char* prefix;
    Slot slot;
  } rows[] = {
      {"", Slot::MNEMONIC},           {"  sb", Slot::MNEMONIC},
      {"zanka:", Slot::MNEMONIC},     {"zanka :  s", Slot::MNEMONIC},
      {"sbn ", Slot::REGISTER},       {"x: sbn r1", Slot::REGISTER},
      {"sbn r1, ", Slot::OPERAND},    {"sbn r1 5 r", Slot::OPERAND},
      {"sbn r1, 5, r2, ", Slot::TARGET}, {"sbn r1 5 r2 zan", Slot::TARGET},
      {"sbn r1, 5, r2, x ", Slot::NONE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.prefix);
    EXPECT_EQ(slotAfter(row.prefix), row.slot);
  }
}

TEST(SourceFacts, RenameNeedsAFreeLabelName) {
  std::string source = "a: sbn r1, r1, 1, b\nb: sbn r2, 1, 0, a\nsbn r3, 1, 0, c\n";
  LoadedSource s = loadSource(source);
  const Label* a = labelAt(s, 1, 1);
  ASSERT_NE(a, nullptr);
  std::string why;
  EXPECT_TRUE(canRenameTo(source, s, a, "novo", why));
  EXPECT_TRUE(canRenameTo(source, s, a, "A", why));  // the same label in another case
  for (const char* name : {"B", "c", "", "1x", "x-y", "abcdefghijklmnopqrstu"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(canRenameTo(source, s, a, name, why));
    EXPECT_FALSE(why.empty());
  }
  EXPECT_EQ(labelPlaces(s, a).size(), 2u);
  EXPECT_EQ(describeLabel(s, a), "Labela \"a\": vrstica 1; nanjo skoci 1 ukaz.");
}

// A line that does not load still shows its labels as far as it reads: a
// definition before ':', a target after three operands, in range or not.
// Where it does not read that far, a rename that would miss a word of it is
// refused, naming the line.
TEST(SourceFacts, LabelsOfLinesThatDoNotLoad) {
  std::string source =
      "zanka: sbn r1, r1, 1\n"
      "tudi: sbm r2, 1, 1\n"
      "sbn r300, 1, 1, zanka\n"
      "sbn r2, 1, 1, tudi\n"
      "zanka: sbn r3, 1, 0\n"
      "sbn r 5, 1, 1, ZANKA\n";
  LoadedSource s = loadSource(source);
  const Label* zanka = labelAt(s, 3, 17);
  ASSERT_NE(zanka, nullptr);
  EXPECT_EQ(labelAt(s, 1, 1), zanka);
  std::vector<std::pair<int64_t, bool>> places;
  for (const LabelPlace& p : labelPlaces(s, zanka)) places.push_back({p.line, p.definition});
  EXPECT_EQ(places, (std::vector<std::pair<int64_t, bool>>{{1, true}, {5, true}, {3, false}}));
  const Label* tudi = labelAt(s, 2, 2);
  ASSERT_NE(tudi, nullptr);
  EXPECT_EQ(describeLabel(s, tudi), "Labela \"tudi\": vrstica 2; nanjo skoci 1 ukaz.");
  std::vector<int64_t> defined;
  for (const LabelDefinition& d : labelDefinitions(s)) defined.push_back(d.place.line);
  EXPECT_EQ(defined, (std::vector<int64_t>{1, 2, 5}));

  std::string why;
  EXPECT_FALSE(canRenameTo(source, s, zanka, "krog", why));
  EXPECT_NE(why.find("Vrstica 6"), std::string::npos) << why;
  EXPECT_TRUE(canRenameTo(source, s, tudi, "krog", why)) << why;
  // Nor may a name take over a jump on a line that did not load.
  LoadedSource t = loadSource("a: sbn r1, r1, 1\nsbn r0, 1, 1, b\n");
  EXPECT_FALSE(canRenameTo("a: sbn r1, r1, 1\nsbn r0, 1, 1, b\n", t, labelAt(t, 1, 1), "B", why));
  EXPECT_NE(why.find("Vrstica 2"), std::string::npos) << why;
}

// Labels defined and not, and the registers read before any write.
TEST(SourceFacts, TokensTheGrammarCannotKnow) {
  using Row = std::tuple<int64_t, int64_t, bool, bool, bool>;  // line, column, input, definition, undefined
  auto tokens = [](const std::string& source) {
    LoadedSource s = loadSource(source);
    SourceCheck c = checkSource(source, s);
    std::vector<Row> got;
    for (const SourceToken& t : sourceTokens(s, c.program))
      got.push_back({t.line, t.span.column, t.input, t.declaration, t.undefined});
    return got;
  };
  EXPECT_EQ(tokens("a: sbn r2, r1, r2\nsbn r3, r2, 1, a\n"),
            (std::vector<Row>{{1, 1, false, true, false},
                              {1, 12, true, false, false},
                              {1, 16, true, false, false},
                              {2, 16, false, false, false}}));
  EXPECT_EQ(tokens("sbn r1, r1, 0, b\nb: sbm r2, 1, 1, c\n"),
            (std::vector<Row>{{1, 16, false, false, false}, {2, 1, false, true, false},
                              {2, 18, false, false, true}}));
}
