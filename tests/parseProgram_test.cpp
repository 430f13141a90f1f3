#include "parse/parseProgram.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "craftedLabels.h"
#include "testUtil.h"

using namespace std::string_literals;

namespace {

struct Loaded {
  bool ok;
  std::string report;
};

// Loads from a stream, and checks that the same bytes in memory load alike.
Loaded load(Machine& m, const std::string& source) {
  Capture report;
  bool ok = parseProgram(m, streamOf(source), report.f);
  Loaded fromStream{ok, report.text()};
  Machine again;
  Capture againReport;
  bool againOk = parseProgramBytes(again, source, againReport.f);
  EXPECT_EQ(againOk, ok);
  EXPECT_EQ(againReport.text(), fromStream.report);
  EXPECT_EQ(again.nInst, m.nInst);
  return fromStream;
}

const std::string GOOD = "sbn r1, r2, r3\n";

}  // namespace

TEST(ParseProgram, Messages) {
  struct Row {
    std::string source;
    std::string report;
  } rows[] = {
      // 1: a first word longer than 20 characters, with or without a colon.
      {"abcdefghijklmnopqrstu: sbn r1,r2,r3",
       "Predolga labela v vrstici 1.  Prvih 20 znakov: \"abcdefghijklmnopqrst\".\n"},
      {"\n\n\nabcdefghijklmnopqrstuvw r1,r2,r3",
       "Predolga labela v vrstici 4.  Prvih 20 znakov: \"abcdefghijklmnopqrst\".\n"},
      // 2: not a label name before the colon.
      {": sbn r1,r2,r3", "Neustrezna labela v vrstici 1: \"\".\n"},
      {"1abc: sbn r1,r2,r3", "Neustrezna labela v vrstici 1: \"1abc\".\n"},
      {"a-b : sbn r1,r2,r3", "Neustrezna labela v vrstici 1: \"a-b\".\n"},
      {"a\xe9: sbn r1,r2,r3", "Neustrezna labela v vrstici 1: \"a\xe9\".\n"},
      // 3: defined twice, also in another letter case.
      {"Loop: sbn r1,r2,r3\nLOOP: sbn r1,r2,r3", "Podvojena labela v vrstici 2: \"LOOP\".\n"},
      // 4: not the mnemonic.
      {"sbnx r1,r2,r3", "Napaka v vrstici 1: pricakoval bi \"sbn\", nasel sem \"sbnx\".\n"},
      {"sbn,r1,r2,r3", "Napaka v vrstici 1: pricakoval bi \"sbn\", nasel sem \"sbn,r1,r2,r3\".\n"},
      {"x:", "Napaka v vrstici 1: pricakoval bi \"sbn\", nasel sem \"\".\n"},
      {"x:   \n", "Napaka v vrstici 1: pricakoval bi \"sbn\", nasel sem \"\".\n"},
      {"a: b: sbn r1,r2,r3", "Napaka v vrstici 1: pricakoval bi \"sbn\", nasel sem \"b:\".\n"},
      {"x: abcdefghijklmnopqrstuvw r1,r2,r3",
       "Napaka v vrstici 1: pricakoval bi \"sbn\", nasel sem \"abcdefghijklmnopqrst\".\n"},
      // 5, 8, 10: missing operands, with and without a final line end.
      {"sbn", "Napaka v vrstici 1: manjka prvi operand.\n"},
      {"sbn  \n", "Napaka v vrstici 1: manjka prvi operand.\n"},
      {"sbn r1", "Napaka v vrstici 1: manjka drugi operand.\n"},
      {"sbn r1,\n", "Napaka v vrstici 1: manjka drugi operand.\n"},
      {"sbn r1 r2", "Napaka v vrstici 1: manjka tretji operand.\n"},
      {"sbn r1, r2 ,  \r\n", "Napaka v vrstici 1: manjka tretji operand.\n"},
      // 6: the destination must be a register.
      {"sbn 5, r2, r3",
       "Napaka v vrstici 1: prvi operand bi moral biti register in se zaceti na \"r\", ne na "
       "\"5\".\n"},
      {"sbn ,r1, r2, r3",
       "Napaka v vrstici 1: prvi operand bi moral biti register in se zaceti na \"r\", ne na "
       "\",\".\n"},
      // 7, 9, 11: register numbers out of range.
      {"sbn r0, r2, r3",
       "Napaka pri prvem operandu v vrstici 1: stevilka registra bi morala biti z intervala "
       "1..256, ne pa 0.\n"},
      {"sbn r257, r2, r3",
       "Napaka pri prvem operandu v vrstici 1: stevilka registra bi morala biti z intervala "
       "1..256, ne pa 257.\n"},
      {"sbn r-5, r2, r3",
       "Napaka pri prvem operandu v vrstici 1: stevilka registra bi morala biti z intervala "
       "1..256, ne pa -5.\n"},
      {"sbn r1, r257, r3",
       "Napaka pri drugem operandu v vrstici 1: stevilka registra bi morala biti z intervala "
       "1..256, ne pa 257.\n"},
      {"sbn r1, r2, R0",
       "Napaka pri tretjem operandu v vrstici 1: stevilka registra bi morala biti z intervala "
       "1..256, ne pa 0.\n"},
      // Numbers the number reader refuses, named by operand.
      {"sbn r1,,r2,r3",
       "Napaka pri branju drugega operanda v 1. vrstici.  Pricakoval bi stevilo, nasel sem znak "
       "0x2c.\n"},
      {"sbn r1,r2,,r3",
       "Napaka pri branju tretjega operanda v 1. vrstici.  Pricakoval bi stevilo, nasel sem znak "
       "0x2c.\n"},
      {"sbn r 1,r2,r3",
       "Napaka pri branju prvega operanda v 1. vrstici.  Pricakoval bi stevilo, nasel sem znak "
       "0x20.\n"},
      {"sbn r1,r2,+3",
       "Napaka pri branju tretjega operanda v 1. vrstici.  Pricakoval bi stevilo, nasel sem znak "
       "0x2b.\n"},
      {"sbn r",
       "Napaka pri branju prvega operanda v 1. vrstici.  Pricakoval bi stevilo, nasel "
       "sem EOF.\n"},
      {"sbn r1,2147483648,r3",
       "Napaka pri branju drugega operanda v 1. vrstici.  Stevilo je preveliko (overflow).\n"},
      {"sbn r1,r2,-2147483649",
       "Napaka pri branju tretjega operanda v 1. vrstici.  Stevilo je premajhno (underflow).\n"},
      // 12, 13: the fourth operand.
      {"sbn r1,r2,r3,abcdefghijklmnopqrstu",
       "Predolga labela kot cetrti operand v vrstici 1.  Prvih 20 znakov: "
       "\"abcdefghijklmnopqrst\".\n"},
      {"sbn r1,r2,r3,", "Neustrezna labela kot cetrti operand v vrstici 1: \"\".\n"},
      {"sbn r1,r2,r3,  \n", "Neustrezna labela kot cetrti operand v vrstici 1: \"\".\n"},
      {"sbn r1,r2,r3,,x y", "Neustrezna labela kot cetrti operand v vrstici 1: \",x\".\n"},
      {"x: sbn r1,r2,r3, x:", "Neustrezna labela kot cetrti operand v vrstici 1: \"x:\".\n"},
      {"x: sbn r1,r2,r3, x,", "Neustrezna labela kot cetrti operand v vrstici 1: \"x,\".\n"},
      {"sbn r1,r2,r3 9", "Neustrezna labela kot cetrti operand v vrstici 1: \"9\".\n"},
      // 14: more after the fourth operand.
      {"x: sbn r1,r2,r3,x  y",
       "Napaka v vrstici 1: za cetrtim operandom pride se nepricakovani znak \"y\".\n"},
      {"x: sbn r1,r2,r3,x\t,",
       "Napaka v vrstici 1: za cetrtim operandom pride se nepricakovani znak \",\".\n"},
      // 16: an undefined target, named by its first instruction and first spelling.
      {"sbn r1,r2,r3\nsbn r1,r2,r3,Later\nsbn r1,r2,r3,early\nsbn r1,r2,r3,later\nearly: sbn "
       "r1,r2,r3",
       "Napaka v vrstici 2: cetrti operand je \"Later\", ki pa ni labela nobene vrstice.\n"},
      // Blank lines count, and so do CR, CR LF and LF CR.
      {"\n\n\n\nsbn r0,r1,r1",
       "Napaka pri prvem operandu v vrstici 5: stevilka registra bi "
       "morala biti z intervala 1..256, ne pa 0.\n"},
      {" \t\r\r\n\n\rsbn", "Napaka v vrstici 5: manjka prvi operand.\n"},
      // A NUL byte ends a word and is dropped with it.
      {"sbn\0r1,r2,r3 x\0y"s,
       "Napaka v vrstici 1: za cetrtim operandom pride se nepricakovani znak \"y\".\n"},
      {"sbn\0\0"s,
       "Napaka v vrstici 1: prvi operand bi moral biti register in se zaceti na \"r\", ne na "
       "\"\0\".\n"s},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    Machine m;
    Loaded got = load(m, row.source);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.report, row.report);

    // The same bytes with a log, which holds one error; going on past the
    // line starts with the same message.
    for (bool keepGoing : {false, true}) {
      Machine logged;
      ParseLog log;
      log.keepGoing = keepGoing;
      Capture report;
      EXPECT_FALSE(parseProgram(logged, streamOf(row.source), report.f, &log));
      std::string text = report.text();
      EXPECT_EQ(keepGoing ? text.substr(0, row.report.size()) : text, row.report);
      ASSERT_GE(log.errors.size(), 1u);
      if (!keepGoing) {
        EXPECT_EQ(log.errors.size(), 1u);
      }
      EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')),
                log.errors.size());
    }
  }
}

// What went wrong and the first byte of the token it was in, beside the message.
TEST(ParseProgram, FaultsAndTheirColumns) {
  struct Row {
    std::string source;
    ParseFault fault;
    int operand;
    int64_t line, column, endColumn;
  } rows[] = {
      {"abcdefghijklmnopqrstu: sbn r1,r2,r3", ParseFault::LABEL_TOO_LONG, 0, 1, 1, 22},
      {"  1abc: sbn r1,r2,r3", ParseFault::BAD_LABEL, 0, 1, 3, 7},
      {"a: sbn r1,r2,r3\n\n A : sbn r1,r2,r3", ParseFault::DUPLICATE_LABEL, 0, 3, 2, 3},
      {"x:sbm r1,r2,r3", ParseFault::NOT_SBN, 0, 1, 3, 6},
      {"x:", ParseFault::NOT_SBN, 0, 1, 3, 4},
      {"sbn  ", ParseFault::MISSING_OPERAND, 1, 1, 6, 7},
      {"sbn 5,r2,r3", ParseFault::NOT_REGISTER, 1, 1, 5, 6},
      {"sbn r0,r2,r3", ParseFault::REGISTER_RANGE, 1, 1, 5, 7},
      {"sbn r1 r2", ParseFault::MISSING_OPERAND, 3, 1, 10, 11},
      {"sbn r1, r2, r257", ParseFault::REGISTER_RANGE, 3, 1, 13, 17},
      {"sbn r1, r 2, 3", ParseFault::NO_NUMBER, 2, 1, 10, 11},
      {"sbn r1, 5, -", ParseFault::NO_NUMBER, 3, 1, 13, 14},
      {"sbn r1, -2147483649, 3", ParseFault::NUMBER_RANGE, 2, 1, 9, 20},
      {"sbn r1,r2,r3, abcdefghijklmnopqrstu", ParseFault::TARGET_TOO_LONG, 4, 1, 15, 36},
      {"sbn r1,r2,r3, 9x", ParseFault::BAD_TARGET, 4, 1, 15, 17},
      {"sbn r1,r2,r3, x y", ParseFault::EXTRA_TEXT, 0, 1, 17, 18},
      {"sbn r1,r2,r3\r\nsbn r1,r2,r3,nikjer", ParseFault::UNDEFINED_LABEL, 4, 2, 14, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    Machine m;
    ParseLog log;
    Capture report;
    EXPECT_FALSE(parseProgram(m, streamOf(row.source), report.f, &log));
    ASSERT_EQ(log.errors.size(), 1u);
    const ParseError& e = log.errors[0];
    EXPECT_EQ(e.fault, row.fault);
    EXPECT_EQ(e.operand, row.operand);
    EXPECT_EQ(e.line, row.line);
    EXPECT_EQ(e.span.column, row.column);
    EXPECT_EQ(e.span.endColumn, row.endColumn);
  }
}

// Past a faulty line the parse goes on as if it were not there: the lines
// after it load, each faulty one has its message, and a label it defines
// still counts, so that its uses are not errors too.
TEST(ParseProgram, KeepGoingPastFaultyLines) {
  Machine m;
  ParseLog log;
  log.keepGoing = true;
  Capture report;
  EXPECT_FALSE(parseProgram(
      m, streamOf("a: sbn r1,r2\nsbn r1,r2,r3,a\n  b: sbn r1, 5, r9, a\nsbn r0,1,1\nsbn r1,1,1,c\n"),
      report.f, &log));
  EXPECT_EQ(report.text(),
            "Napaka v vrstici 1: manjka tretji operand.\n"
            "Napaka pri prvem operandu v vrstici 4: stevilka registra bi morala biti z intervala "
            "1..256, ne pa 0.\n"
            "Napaka v vrstici 5: cetrti operand je \"c\", ki pa ni labela nobene vrstice.\n");
  ASSERT_EQ(log.errors.size(), 3u);
  EXPECT_EQ(log.errors[2].fault, ParseFault::UNDEFINED_LABEL);
  ASSERT_EQ(m.nInst, 3);
  EXPECT_EQ(m.inst[1].line, 3);
  ASSERT_EQ(log.spans.size(), 3u);
  const InstructionSpans& s = log.spans[1];
  EXPECT_EQ(s.label.column, 3);
  EXPECT_EQ(s.label.endColumn, 4);
  EXPECT_EQ(s.mnemonic.column, 6);
  EXPECT_EQ(s.operand[0].column, 10);
  EXPECT_EQ(s.operand[1].column, 14);
  EXPECT_EQ(s.operand[1].endColumn, 15);
  EXPECT_EQ(s.operand[2].column, 17);
  EXPECT_EQ(s.operand[3].column, 21);
  EXPECT_EQ(s.operand[3].endColumn, 22);
}

// A log keeps each message as the stream gets it, without its line end, and
// keeps the same ones when there is no stream to write to.
TEST(ParseProgram, MessagesKeptInTheLog) {
  std::string tooMany;
  for (int i = 0; i <= MAX_INST; ++i) tooMany += GOOD;
  const std::string sources[] = {
      "abcdefghijklmnopqrstu: sbn r1,r2,r3",
      "1abc: sbn r1,r2,r3",
      "a: sbn r1,r2,r3\na: sbn r1,r2,r3",
      "x: sbnx r1,r2,r3",
      "sbn",
      "sbn r1",
      "sbn r1, r2",
      "sbn 5,r2,r3",
      "sbn r0,r2,r3",
      "sbn r1,r0,r3",
      "sbn r1,r2,r300",
      "sbn r1, -",
      "sbn r1, x, 1",
      "sbn r1, 2147483648, 1",
      "sbn r1, 1, -2147483649",
      "sbn r1,r2,r3, abcdefghijklmnopqrstu",
      "sbn r1,r2,r3, 9x",
      "sbn r1,r2,r3, x y",
      "sbn r1,r2,r3,nikjer",
      "sbn\0\0"s,  // the message names the NUL
      tooMany + "sbn r1\n" + GOOD,
      "sbn r0,1,1\nsbn r1,x,1\n\nsbn r1,1,1,c\nsbn r1 r2 r3 r4 r5\n",
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(source.substr(0, 40));
    for (bool keepGoing : {false, true}) {
      Machine m;
      ParseLog log;
      log.keepGoing = keepGoing;
      Capture report;
      EXPECT_FALSE(parseProgramBytes(m, source, report.f, &log));
      std::string written;
      for (const std::string& message : log.messages) written += message + "\n";
      EXPECT_EQ(written, report.text());
      EXPECT_EQ(log.messages.size(), log.errors.size());

      Machine quiet;
      ParseLog quietLog;
      quietLog.keepGoing = keepGoing;
      EXPECT_FALSE(parseProgramBytes(quiet, source, nullptr, &quietLog));
      EXPECT_EQ(quietLog.messages, log.messages);
    }
  }
}

TEST(ParseProgram, AcceptedForms) {
  // Every source loads one instruction rN := op2 - op3, on line 1.
  struct Row {
    std::string source;
    int32_t op1;
    bool op2IsReg, op3IsReg;
    int32_t op2, op3;
  } rows[] = {
      {"sbn r1, r2, r3", 1, true, true, 2, 3},
      {"sbn r1, r2, r3\n", 1, true, true, 2, 3},
      {"SBN R1 R2 R3\r\n", 1, true, true, 2, 3},
      {"  sBn\tr1,r2,r3  \n", 1, true, true, 2, 3},
      {"sbn r1r2r3", 1, true, true, 2, 3},
      {"sbn r1 , r2 ,r3", 1, true, true, 2, 3},
      {"sbn r1,5-3", 1, false, false, 5, -3},
      {"sbn r1, 0, -5", 1, false, false, 0, -5},
      {"sbn r1, 2147483647, -2147483648", 1, false, false, 2147483647, -2147483647 - 1},
      {"sbn r1, r256, 007", 1, true, false, 256, 7},
      {"sbn R256, r2, r3", 256, true, true, 2, 3},
      {"sbn\0r1,r2,r3"s, 1, true, true, 2, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    Machine m;
    Loaded got = load(m, row.source);
    ASSERT_TRUE(got.ok) << got.report;
    EXPECT_EQ(got.report, "");
    ASSERT_EQ(m.nInst, 1);
    const Instruction& in = m.inst[0];
    EXPECT_EQ(in.line, 1);
    EXPECT_EQ(in.op1, row.op1);
    EXPECT_EQ(in.op2IsReg, row.op2IsReg);
    EXPECT_EQ(in.op3IsReg, row.op3IsReg);
    EXPECT_EQ(in.op2, row.op2);
    EXPECT_EQ(in.op3, row.op3);
    EXPECT_EQ(in.label, nullptr);
    EXPECT_EQ(in.target, nullptr);
  }
}

TEST(ParseProgram, EmptySourcesLoadNothing) {
  for (std::string source : {"", "\n", "   \n\t\n\r\n\r", "  "}) {
    Machine m;
    Loaded got = load(m, source);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.report, "");
    EXPECT_EQ(m.nInst, 0);
  }
}

TEST(ParseProgram, LabelsAndLines) {
  Machine m;
  Loaded got = load(m,
                    "sbn r1, r2, r3, Top\n"     // line 1: used before its definition
                    "\n"                        // line 2
                    "top : sbn r4 r5 r6 top\n"  // line 3: defined, used on its own line
                    "\n\r"                      // lines 4 and 5
                    "unused:sbn r7,1,2\n"       // line 6: defined, never used
                    "sbn r8 r9 r10 ,TOP\n"      // line 7: used after it
                    "x: sbn r1 r2 r3x\n");      // line 8: the target glued to the third operand
  ASSERT_TRUE(got.ok) << got.report;
  ASSERT_EQ(m.nInst, 5);
  Label* top = m.labels.find("top", false);
  ASSERT_NE(top, nullptr);
  EXPECT_STREQ(top->name, "Top");
  EXPECT_EQ(top->inst, 1);
  int lines[] = {1, 3, 6, 7, 8};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.inst[i].line, lines[i]) << i;
  EXPECT_EQ(m.inst[0].target, top);
  EXPECT_EQ(m.inst[1].target, top);
  EXPECT_EQ(m.inst[1].label, top);
  EXPECT_EQ(m.inst[2].target, nullptr);
  EXPECT_EQ(m.inst[2].label, m.labels.find("unused", false));
  EXPECT_EQ(m.inst[3].target, top);
  Label* x = m.labels.find("X", false);
  EXPECT_EQ(m.inst[4].label, x);
  EXPECT_EQ(m.inst[4].target, x);
  EXPECT_EQ(x->inst, 4);
  EXPECT_EQ(m.inst[4].op3, 3);
}

// "aajx" and "cnax" fall into one chain with one secondary hash: only their
// text tells them apart, and they must stay two labels.
TEST(ParseProgram, LabelsSharingAChainStayApart) {
  Machine m;
  Loaded got = load(m,
                    "aajx: sbn r1, r1, 1, cnax\n"
                    "cnax: sbn r2, r2, 1, aajx\n");
  ASSERT_TRUE(got.ok) << got.report;
  int32_t h1a, h2a, h1b, h2b;
  m.labels.hashName("aajx", h1a, h2a);
  m.labels.hashName("cnax", h1b, h2b);
  ASSERT_EQ(h1a, h1b);
  ASSERT_EQ(h2a, h2b);
  EXPECT_EQ(m.inst[0].label->inst, 0);
  EXPECT_EQ(m.inst[0].target->inst, 1);
  EXPECT_EQ(m.inst[1].label->inst, 1);
  EXPECT_EQ(m.inst[1].target->inst, 0);
  EXPECT_STREQ(m.inst[0].target->name, "cnax");
  EXPECT_STREQ(m.inst[1].target->name, "aajx");
}

// Thousands of names crafted into one chain with one secondary hash, each
// defined once and used as targets out of order: every one binds to its line,
// and a second definition in other letter case is still a duplicate.
TEST(ParseProgram, CraftedCollidingLabelsResolve) {
  const size_t n = 4000;
  std::vector<std::string> names = craftedLabelNames(n);
  ASSERT_EQ(names.size(), n);
  Machine probe;
  int32_t h1, h2, h1b, h2b;
  probe.labels.hashName(names[0].c_str(), h1, h2);
  probe.labels.hashName(names[n - 1].c_str(), h1b, h2b);
  ASSERT_EQ(h1, h1b);
  ASSERT_EQ(h2, h2b);

  std::string source;
  for (size_t i = 0; i < n; ++i)
    source += names[i] + ": sbn r1, r1, 1, " + names[(i * 7 + 3) % n] + "\n";
  Machine m;
  Loaded got = load(m, source);
  ASSERT_TRUE(got.ok) << got.report;
  ASSERT_EQ(m.nInst, static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(m.inst[i].label->inst, static_cast<int32_t>(i));
    ASSERT_EQ(m.inst[i].target->inst, static_cast<int32_t>((i * 7 + 3) % n));
    ASSERT_EQ(m.labels.find(names[i].c_str(), false), m.inst[i].label);
  }

  std::string upper = names[n / 2];
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Machine dup;
  got = load(dup, source + upper + ": sbn r1, r1, 1\n");
  EXPECT_EQ(got.report,
            "Podvojena labela v vrstici " + std::to_string(n + 1) + ": \"" + upper + "\".\n");
}

TEST(ParseProgram, LabelLengthLimit) {
  std::string twenty(20, 'L');
  Machine m;
  Loaded got = load(m, twenty + ": sbn r1,r2,r3," + twenty);
  EXPECT_TRUE(got.ok) << got.report;
}

// A loaded program holds records for its own lines and chain heads near its
// own labels, not MAX_INST records and LABEL_BUCKETS heads: a machine per
// thread of a grading run costs what its program needs.
TEST(ParseProgram, MemoryInProportionToTheProgram) {
  auto pages = [](const Machine& m) {
    int n = 0;
    for (int32_t p = 0; p * LabelTable::Buckets::PAGE < m.labels.size; ++p)
      n += m.labels.buckets.pages[static_cast<size_t>(p)] != nullptr;
    return n;
  };
  Machine m;
  std::string source = "a: sbn r1,r1,1,b\nb: sbn r2,r2,1,a\n";
  for (int i = 0; i < 8; ++i) source += GOOD;
  Loaded got = load(m, source);
  ASSERT_TRUE(got.ok) << got.report;
  ASSERT_EQ(m.nInst, 10);
  EXPECT_LE(m.inst.records.capacity(), 32u);
  EXPECT_EQ(m.inst[10].line, -1);  // the default record past the last
  EXPECT_LE(pages(m), 2);
  EXPECT_LT(sizeof(Machine), 16384u);
}

TEST(ParseProgram, ProgramSizeLimit) {
  std::string source;
  for (int i = 0; i < MAX_INST; ++i) source += i == 0 ? "top: sbn r1,r1,1,top\n" : GOOD;
  {
    Machine m;
    Loaded got = load(m, source);
    EXPECT_TRUE(got.ok) << got.report;
    EXPECT_EQ(m.nInst, MAX_INST);
  }
  {
    Machine m;
    Loaded got = load(m, source + "\n" + GOOD);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.report,
              "Napaka v vrstici 100002: program je predolg -- to bi bila ze 100001. instrukcija v "
              "programu.\n");
  }
  {
    Machine m;  // a faulty 100,001st line reports its own fault
    Loaded got = load(m, source + "sbn r1\n");
    EXPECT_EQ(got.report, "Napaka v vrstici 100001: manjka drugi operand.\n");
  }
}

TEST(ParseProgram, ClosesTheSourceOnEveryReturn) {
  for (std::string source : {GOOD, "sbn"s, ""s, "sbn r1,r2,r3,nowhere"s}) {
    SCOPED_TRACE(source);
    Machine m;
    Capture report;
    std::FILE* f = streamOf(source);
    int fd = fileno(f);
    parseProgram(m, f, report.f);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the descriptor is closed
  }
}

TEST(IsLabelName, Table) {
  struct Row {
    const char* word;
    bool ok;
  } rows[] = {{"a", true},   {"_", true},     {"Z9_", true},  {"_1", true},
              {"", false},   {"1a", false},   {"a-b", false}, {"a:", false},
              {"a,", false}, {"\xe9", false}, {"a b", false}};
  for (const Row& row : rows) EXPECT_EQ(isLabelName(row.word), row.ok) << row.word;
}
