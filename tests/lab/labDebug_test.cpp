// plavec-lab debug: the session's lines against the simulator's trace, moves
// forwards and backwards against a plain run, and a transcript of its answers.
#include "lab/analysis/DebugSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "machine/runSteps.h"
#include "parse/parseProgram.h"
#include "runProgram.h"
#include "lab/randomProgram.h"
#include "testUtil.h"

namespace {

// getline drops the line end, so text that ends in a newline gives no empty last element, while
// blank lines inside the text are kept as empty strings.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A loaded machine ready to run, every register shown.
struct Loaded {
  Machine m;
  bool shown[MAX_REG + 1];
  explicit Loaded(const std::string& source,
                  std::initializer_list<std::pair<int, int32_t>> regs = {}) {
    loadReady(m, source, regs);
    // The array starts uninitialised, so it is cleared whole before r1 to r3 are turned on. Trace
    // lines of sessions built on this therefore end in exactly those three registers unless a test
    // changes the flags.
    std::fill(shown, shown + MAX_REG + 1, false);
    shown[1] = shown[2] = shown[3] = true;
  }
};

// Where a plain run of a random program stands: ip and the registers it uses.
struct Small {
  int32_t ip;
  // Indexed by register number. Slot 0 belongs to no register and smallOf keeps it 0, because the
  // defaulted comparison below looks at every slot.
  int32_t reg[4];
  bool operator==(const Small&) const = default;
};

Small smallOf(const Machine& m) {
  return Small{m.ip, {0, m.reg[1], m.reg[2], m.reg[3]}};
}

}  // namespace

// Runs the same program with the same lists through the simulator and through the debugger, and
// wants the same trace lines from both. The debugger is driven by a script on its standard input:
// single steps to the end first, then jumps to places whose lines are already known from the
// trace.
TEST(LabDebug, StepLinesAreTheSimulatorsTrace) {
  const std::vector<std::string> lists = {"1=100,2=101,3=123,4=456,5=576", "1-5,6=povp,7=vsota"};
  std::vector<std::string> args = {"sbn-povprecje.txt"};
  args.insert(args.end(), lists.begin(), lists.end());
  Ran sim = runProgram(PLAVEC_EXAMPLES_DIR, args);
  std::vector<std::string> trace;  // trace[k]: the line after k steps
  for (const std::string& line : linesOf(sim.out))
    if (line.rfind("Korak", 0) == 0 || line.rfind("Zacetne", 0) == 0) trace.push_back(line);
  // The line of initial values is trace[0] and "Korak k-1" is trace[k], so 824 lines mean a
  // program of 823 steps.
  ASSERT_EQ(trace.size(), 824u);

  std::string script;
  for (int i = 0; i < 824; ++i) script += "s\n";  // one past the end
  // The jumps land after 500 and 17 steps, and going back 3 from 17 lands after 14. These are the
  // three indices used for the expected lines below.
  script += "goto 500\np\ngoto 17\np\nrs 3\np\n";
  args.insert(args.begin(), "debug");
  Ran ran = runBinary(PLAVEC_LAB_BINARY, PLAVEC_EXAMPLES_DIR, args, nullptr, &script);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "");
  std::vector<std::string> got, printed;
  for (const std::string& line : linesOf(ran.out)) {
    // The debugger prints the initial values on its own when it starts, so the stepping part of
    // the output also gives 824 lines. The step past the end adds only a message, which this
    // filter passes over.
    if (line.rfind("Korak", 0) == 0 || line.rfind("Zacetne", 0) == 0) got.push_back(line);
    if (line.rfind("r1=", 0) == 0) printed.push_back(line);
  }
  std::vector<std::string> want(trace);
  for (int k : {500, 17, 14}) want.push_back(trace[static_cast<size_t>(k)]);
  EXPECT_EQ(got, want);
  std::vector<std::string> wantPrinted;
  // A trace line is 70 columns of text, a blank, and then the registers, so column 71 on is what p
  // should print for the same place.
  for (int k : {500, 17, 14}) wantPrinted.push_back(trace[static_cast<size_t>(k)].substr(71));
  EXPECT_EQ(printed, wantPrinted);
  // The two messages must follow each other directly: the 823rd s ends the program and the 824th
  // finds it ended, printing nothing else.
  EXPECT_NE(ran.out.find("Program se je koncal po 823 korakih.\n"
                         "Program se je ze koncal, po 823 korakih.\n"),
            std::string::npos);
}

TEST(LabDebug, Transcript) {
  // A countdown of r1 from 2, then a last line.
  const char* source = "a: sbn r1, r1, 1\nsbn r2, 0, r1, a\n\nkonec: sbn r3, 0, 1\n";
  Loaded l(source, {{1, 2}});
  TempDir dir;
  std::string path = dir.path + "/" + dir.write("p.txt", source);
  Capture out;
  DebugSession s(l.m, l.shown, readInstructionLines(path.c_str(), l.m), out.f);
  s.start();
  for (const char* cmd : {"rs", "b konec", "b 1", "b 3", "w r3", "c", "c", "c", "l", "rc",
                          "d 1", "rc", "goto 9", "c", "s", "set r2 = -7", "p r2", "rs", "p r2",
                          "goto 2", "unwatch r3", "p r9", "p x", "s 0", "zzz", "q now"})
    ASSERT_TRUE(s.execute(cmd)) << cmd;
  // execute returns false only when the session is to end. Blanks around the command don't matter,
  // but "q now" above has an argument, so it is refused and the session goes on.
  EXPECT_FALSE(s.execute("  q  "));
  EXPECT_EQ(out.text(),
            "Zacetne vrednosti:                                                     r1=2 r2=2004 r3=2004\n"
            "-> 1: a: sbn r1, r1, 1\n"
            "Smo na zacetku; nazaj ne gre.\n"
            "Prelomna tocka v vrstici 4.\n"
            "Prelomna tocka v vrstici 1.\n"
            "V vrstici 3 ni ukaza.\n"
            "Opazujem r3.\n"
            "Korak   1]            __line_2:  SBN r2, 0, r1 --> a                   r1=1 r2=-1 r3=2004\n"
            "Ustavljeno na prelomni tocki v vrstici 1.\n"
            "-> 1: a: sbn r1, r1, 1\n"
            "Korak   3]            __line_2:  SBN r2, 0, r1                         r1=0 r2=0 r3=2004\n"
            "Ustavljeno na prelomni tocki v vrstici 4.\n"
            "-> 4: konec: sbn r3, 0, 1\n"
            "Korak   4]               konec:  SBN r3, 0, 1                          r1=0 r2=0 r3=-1\n"
            "r3 se je spremenil z 2004 na -1.\n"
            "Program se je koncal po 5 korakih.\n"
            "  *      1  a: sbn r1, r1, 1\n"
            "         2  sbn r2, 0, r1, a\n"
            "  *      4  konec: sbn r3, 0, 1\n"
            "-> (konec programa)\n"
            "Korak   3]            __line_2:  SBN r2, 0, r1                         r1=0 r2=0 r3=2004\n"
            "Tu se r3 spremeni z 2004 na -1.\n"
            "-> 4: konec: sbn r3, 0, 1\n"
            "Prelomna tocka v vrstici 1 je odstranjena.\n"
            "Zacetne vrednosti:                                                     r1=2 r2=2004 r3=2004\n"
            "Na zacetku.\n"
            "-> 1: a: sbn r1, r1, 1\n"
            "Korak   4]               konec:  SBN r3, 0, 1                          r1=0 r2=0 r3=-1\n"
            "Program se je koncal po 5 korakih.\n"
            "Korak 9 ni mogoc: program se konca ze po 5 korakih.\n"
            "Program se je ze koncal, po 5 korakih.\n"
            "Program se je ze koncal, po 5 korakih.\n"
            "r2 := -7\n"
            "r2=-7\n"
            "Korak   4]               konec:  SBN r3, 0, 1                          r1=0 r2=0 r3=-1\n"
            "Program se je koncal po 5 korakih.\n"
            "r2=0\n"
            "Korak   1]            __line_2:  SBN r2, 0, r1 --> a                   r1=1 r2=-1 r3=2004\n"
            "-> 1: a: sbn r1, r1, 1\n"
            "Ne opazujem vec r3.\n"
            "r9=2004\n"
            "Ni registra \"x\".\n"
            "Stevilo korakov mora biti vsaj 1.\n"
            "Neznan ukaz \"zzz\"; ukaze izpise help.\n"
            "Ukaz q nima argumentov.\n");
}

// The habits of debuggers: each command's answer, one row a command, in a
// session that goes on from row to row.
TEST(LabDebug, DebuggerHabits) {
  // Thirteen lines, so that a listing comes in parts.
  std::string source = "a: sbn r1, r1, 1\nsbn r2, 0, r1, a\n";
  for (int i = 3; i <= 12; ++i) source += "sbn r" + std::to_string(i) + ", 0, 1\n";
  source += "konec: sbn r3, 0, 1\n";
  Loaded l(source, {{1, 3}});
  // From here answers call register 2 "dva", while commands take either "dva" or "r2". Listings
  // still say r2, because they show the text of the source file.
  l.m.regName[2] = "dva";
  TempDir dir;
  std::string path = dir.path + "/" + dir.write("p.txt", source);
  Capture out;
  DebugSession s(l.m, l.shown, readInstructionLines(path.c_str(), l.m), out.f);
  s.start();
  // The capture only grows, so each answer is whatever follows the text seen so far.
  std::string before = out.text();
  // A trace line: the text widened to 70 columns, then the shown registers.
  auto T = [](std::string text, const std::string& regs) {
    // The larger of the two sizes is taken so that text over 70 columns is kept whole and not cut.
    // With no registers shown, the padding stays but the separating blank is left out.
    text.resize(std::max<size_t>(text.size(), 70), ' ');
    return text + (regs.empty() ? "" : " " + regs);
  };
  // The listing from the first line: eleven lines, breakpoint on line 2.
  const std::string firstEleven = "         1  a: sbn r1, r1, 1\n"
            "->*      2  sbn r2, 0, r1, a\n"
            "         3  sbn r3, 0, 1\n"
            "         4  sbn r4, 0, 1\n"
            "         5  sbn r5, 0, 1\n"
            "         6  sbn r6, 0, 1\n"
            "         7  sbn r7, 0, 1\n"
            "         8  sbn r8, 0, 1\n"
            "         9  sbn r9, 0, 1\n"
            "        10  sbn r10, 0, 1\n"
            "        11  sbn r11, 0, 1\n";
  struct Row {
    const char* command;
    std::string answer;
  } rows[] = {
      {"", ""},  // nothing moved yet, so nothing to repeat
      {"n", T("Korak   0]                   a:  SBN r1, r1, 1", "r1=2 dva=2004 r3=2004") + "\n"
            "-> 2: sbn r2, 0, r1, a\n"},
      {"", T("Korak   1]            __line_2:  SBN dva, 0, r1 --> a", "r1=2 dva=-2 r3=2004") + "\n"
           "-> 1: a: sbn r1, r1, 1\n"},
      {"p r1 dva r9", "r1=2 dva=-2 r9=2004\n"},
      {"", T("Korak   2]                   a:  SBN r1, r1, 1", "r1=1 dva=-2 r3=2004") + "\n"
           "-> 2: sbn r2, 0, r1, a\n"},
      {"next 2", T("Korak   4]                   a:  SBN r1, r1, 1", "r1=0 dva=-1 r3=2004") + "\n"
                 "-> 2: sbn r2, 0, r1, a\n"},
      {"rs", T("Korak   3]            __line_2:  SBN dva, 0, r1 --> a", "r1=1 dva=-1 r3=2004") + "\n"
             "-> 1: a: sbn r1, r1, 1\n"},
      {"", T("Korak   2]                   a:  SBN r1, r1, 1", "r1=1 dva=-2 r3=2004") + "\n"
           "-> 2: sbn r2, 0, r1, a\n"},
      {"p r1 x", "Ni registra \"x\".\n"},
      {"p", "r1=1 dva=-2 r3=2004\n"},
      {"undisplay r3 dva", "V sledi: r1.\n"},
      {"display r12", "V sledi: r1 r12.\n"},
      {"display", "V sledi: r1 r12.\n"},
      {"s", T("Korak   3]            __line_2:  SBN dva, 0, r1 --> a", "r1=1 r12=2004") + "\n"
            "-> 1: a: sbn r1, r1, 1\n"},
      {"undisplay", "V sledi ni registrov.\n"},
      {"s", T("Korak   4]                   a:  SBN r1, r1, 1", "") + "\n"
            "-> 2: sbn r2, 0, r1, a\n"},
      {"display r1 r2 r3", "V sledi: r1 dva r3.\n"},
      {"b konec", "Prelomna tocka v vrstici 13.\n"},
      {"b 13", "Prelomna tocka v vrstici 13 je ze postavljena.\n"},
      {"b 2", "Prelomna tocka v vrstici 2.\n"},
      {"info breakpoints", "Prelomna tocka v vrstici 2: sbn r2, 0, r1, a\n"
                           "Prelomna tocka v vrstici 13: konec: sbn r3, 0, 1\n"},
      {"i w", "Ne opazujem nobenega registra.\n"},
      {"w dva", "Opazujem dva.\n"},
      {"w r12", "Opazujem r12.\n"},
      {"info watch", "Opazujem: dva r12.\n"},
      {"info display", "V sledi: r1 dva r3.\n"},
      {"info", "Ukaz i potrebuje argument.\n"},
      {"info x", "Uporaba: info breakpoints|watch|registers|display.\n"},
      {"l", firstEleven},
      {"l", "        12  sbn r12, 0, 1\n"
            "  *     13  konec: sbn r3, 0, 1\n"},
      {"l", "Ni vec vrstic.\n"},
      {"l 1", firstEleven},
      {"l", "        12  sbn r12, 0, 1\n"
            "  *     13  konec: sbn r3, 0, 1\n"},
      {"l", "Ni vec vrstic.\n"},
      {"l konec", "         8  sbn r8, 0, 1\n"
                  "         9  sbn r9, 0, 1\n"
                  "        10  sbn r10, 0, 1\n"
                  "        11  sbn r11, 0, 1\n"
                  "        12  sbn r12, 0, 1\n"
                  "  *     13  konec: sbn r3, 0, 1\n"},
      {"l zzz", "Ni labele \"zzz\".\n"},
      {"c", T("Korak   5]            __line_2:  SBN dva, 0, r1", "r1=0 dva=0 r3=2004") + "\n"
            "dva se je spremenil z -1 na 0.\n"
            "-> 3: sbn r3, 0, 1\n"},
      {"", T("Korak  15]           __line_12:  SBN r12, 0, 1", "r1=0 dva=0 r3=-1") + "\n"
           "r12 se je spremenil z 2004 na -1.\n"
           "-> 13: konec: sbn r3, 0, 1\n"},
      {"", T("Korak  16]               konec:  SBN r3, 0, 1", "r1=0 dva=0 r3=-1") + "\n"
           "Program se je koncal po 17 korakih.\n"},
      {"", "Program se je ze koncal, po 17 korakih.\n"},
      {"rs 20", "Nazaj gre le se 17 korakov.\n"},
      {"p *", ""},  // below
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(s.execute(row.command)) << row.command;
    std::string all = out.text();
    std::string answer = all.substr(before.size());
    before = all;
    if (std::string(row.command) == "p *") {
      std::vector<std::string> lines = linesOf(answer);
      // Eight registers a line: 32 lines hold 256 of them, and the last line starts at 31 * 8 + 1
      // = 249.
      ASSERT_EQ(lines.size(), 32u);
      EXPECT_EQ(lines[0], "r1=0 dva=0 r3=-1 r4=-1 r5=-1 r6=-1 r7=-1 r8=-1");
      EXPECT_EQ(lines[31].substr(0, 9), "r249=2004");
      // This must print the same table as "p *". The output it adds is not taken into before,
      // which is why before is read afresh after the loop.
      s.execute("info registers");
      EXPECT_EQ(out.text().substr(before.size()), answer);
      continue;
    }
    EXPECT_EQ(answer, row.answer) << row.command;
  }
  // A display name with a blank in it is one register.
  l.m.regName[5] = "a b";
  before = out.text();
  // The whole rest of the line is tried as one name, so the blank in "a b" does not split it. In
  // the next command one unknown name is enough to refuse the lot: r1 is not printed either.
  s.execute("p a b");
  s.execute("p r1 a");
  EXPECT_EQ(out.text().substr(before.size()), "a b=-1\nNi registra \"a\".\n");
  // A back with one step left to undo says so in the singular.
  s.execute("goto 1");
  before = out.text();
  // A move back that is too long is refused, not shortened: the message is the whole answer, with
  // no trace line of a new place.
  s.execute("rs 2");
  EXPECT_EQ(out.text().substr(before.size()), "Nazaj gre le se 1 korak.\n");
  // A value is set as typed or refused: nothing wraps into 32 bits.
  const std::pair<const char*, const char*> sets[] = {
      {"set r9=99999999999", "Neveljavna vrednost: \"99999999999\".\n"},
      {"set r9=2147483648", "Neveljavna vrednost: \"2147483648\".\n"},
      {"set r9=-2147483649", "Neveljavna vrednost: \"-2147483649\".\n"},
      {"set r9=-2147483648", "r9 := -2147483648\n"},
      {"set r9=2147483647", "r9 := 2147483647\n"},
      {"set r9=-", "Neveljavna vrednost: \"-\".\n"},
  };
  // The rows stand on both sides of the 32-bit limits: 2147483647 and -2147483648 are taken, one
  // further out is refused. A minus sign with no digits is no value.
  for (const auto& [command, answer] : sets) {
    before = out.text();
    s.execute(command);
    EXPECT_EQ(out.text().substr(before.size()), answer) << command;
  }
}

// Ctrl-C sets a flag that stops a run where it stands, forwards or backwards;
// the session clears it when the command is done.
TEST(LabDebug, InterruptStopsARun) {
  // The second line always computes -1 - 0 = -1, which is negative, so it jumps back every time
  // and the program never ends by itself. Only the flag or the step limit can stop c here.
  Loaded l("a: sbn r1, r1, 1\nsbn r2, -1, 0, a\n", {{1, 0}});
  l.shown[2] = l.shown[3] = false;
  Capture out;
  DebugSession s(l.m, l.shown, {}, out.f);
  // A signal handler may portably write only a volatile sig_atomic_t like this one. The session
  // gets its address, so the test can set it directly in place of a real signal.
  volatile std::sig_atomic_t flag = 0;
  s.interruptWith(&flag);
  ASSERT_TRUE(s.execute("s 3"));
  flag = 1;
  std::string before = out.text();
  ASSERT_TRUE(s.execute("c"));
  // The flag was already set when c began, yet one step is made: 3 becomes 4. The rc below
  // likewise undoes one step before it stops.
  EXPECT_EQ(s.steps(), 4);
  EXPECT_NE(out.text().find("Prekinjeno po 4 korakih.\n", before.size()), std::string::npos);
  EXPECT_EQ(flag, 0);
  flag = 1;
  ASSERT_TRUE(s.execute("rc"));
  EXPECT_EQ(s.steps(), 3);
  EXPECT_EQ(flag, 0);
  ASSERT_TRUE(s.execute("c"));
  // With the flag cleared by the command before, the same endless program now runs up to the
  // limit, so an old interrupt does not stop a later run.
  EXPECT_EQ(s.steps(), MAX_STEPS);
}

// Tab offers command names first, then labels or registers by command.
TEST(LabDebug, Completions) {
  Loaded l("zanka: sbn r1, r1, 1\nsbn r2, 0, r1, zanka\nzadnja: sbn r3, 0, 1\n");
  l.m.regName[12] = "povp";
  // No output stream is needed, since only completions is called and no command is executed.
  DebugSession s(l.m, l.shown, {}, nullptr);
  using W = std::vector<std::string>;
  EXPECT_EQ(s.completions("re"), (W{"reverse-continue"}));
  EXPECT_EQ(s.completions("un"), (W{"unwatch", "undisplay"}));
  // Labels come in program order, not sorted: zanka stands before zadnja.
  EXPECT_EQ(s.completions("b z"), (W{"zanka", "zadnja"}));
  EXPECT_EQ(s.completions("l  za"), (W{"zanka", "zadnja"}));
  EXPECT_EQ(s.completions("p po"), (W{"povp"}));
  // Only the last word is completed, and the candidates come in order of register number, ending
  // at the highest register, r256.
  EXPECT_EQ(s.completions("p r1 r25"), (W{"r25", "r250", "r251", "r252", "r253", "r254", "r255", "r256"}));
  EXPECT_EQ(s.completions("w r12"), (W{"r12", "r120", "r121", "r122", "r123", "r124", "r125", "r126", "r127", "r128", "r129"}));
  EXPECT_EQ(s.completions("info r"), (W{"registers"}));
  // An argument that is a number has nothing to offer, and neither has an unknown command.
  EXPECT_EQ(s.completions("s 1"), W{});
  EXPECT_EQ(s.completions("zzz a"), W{});
}

// Random programs and random moves: after every command the session stands
// where a plain run of the same steps and sets stands, and a run that stops
// stops where a plain search says it should.
TEST(LabDebug, MovesAgreeWithAPlainRun) {
  // The seed is fixed, so every run draws the same programs and moves and a failure can be
  // repeated. Adding or removing a draw changes everything drawn after it.
  std::mt19937 rng(7);
  // Gives 0 to n-1, so n must be positive.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int stops = 0;
  for (int round = 0; round < 300; ++round) {
    std::string src = randomProgram(pick);
    // r1 and r2 start between -4 and 4. In about half the rounds r3 starts at the largest 32-bit
    // value, so that subtractions can wrap. Draws inside braces are made left to right, which
    // keeps their order fixed.
    Loaded l(src, {{1, pick(9) - 4}, {2, pick(9) - 4}, {3, pick(2) ? 2147483647 : 5}});
    // Only the instructions of this machine are used; the state of the plain run lives in the
    // vectors below.
    Loaded plain(src);
    // An ip equal to the number of instructions means that the program has ended.
    const int n = l.m.nInst;
    std::FILE* sink = std::fopen("/dev/null", "w");
    DebugSession s(l.m, l.shown, {}, sink);
    s.start();

    // The plain run: every state so far, and whether the change into it was a step.
    std::vector<Small> states{smallOf(l.m)};
    // Runs in parallel to states. The first entry is the start, which no change led to; a set adds
    // an entry marked false, so states counts all changes while steps counts only executed
    // instructions.
    std::vector<bool> byStep{false};
    int64_t steps = 0;
    // One entry more than there are instructions, because a run that ends looks up ip n.
    // Breakpoints are put on 0 to n-1 only, so that last entry stays false.
    std::vector<bool> breakAt(static_cast<size_t>(n) + 1, false);
    bool watched[4] = {};
    auto stepPlain = [&] {
      Small x = states.back();
      // stepRegisters gets a register array of full size, so the small state is copied into one
      // and the first four slots are copied back.
      int32_t reg[MAX_REG + 1];
      std::fill(reg, reg + MAX_REG + 1, 0);
      std::copy(x.reg, x.reg + 4, reg);
      Machine::stepRegisters(plain.m.inst[x.ip], x.ip, reg);
      std::copy(reg, reg + 4, x.reg);
      states.push_back(x);
      byStep.push_back(true);
      ++steps;
    };
    // Undoes the newest change. The mark must be read before it is removed, and the caller must
    // leave the starting state in place.
    auto pop = [&] {
      if (byStep.back()) --steps;
      states.pop_back();
      byStep.pop_back();
    };
    auto changesWatched = [&](const Small& a, const Small& b) {
      for (int r = 1; r <= 3; ++r)
        if (watched[r] && a.reg[r] != b.reg[r]) return true;
      return false;
    };

    SCOPED_TRACE(src);
    for (int c = 0; c < 40; ++c) {
      std::string cmd;
      switch (pick(9)) {
        case 0:
        case 1: {
          int k = 1 + pick(20);
          cmd = "s " + std::to_string(k);
          for (int i = 0; i < k && states.back().ip != n; ++i) stepPlain();
          break;
        }
        case 2: {
          // back counts sets as well as steps. With 5 changes made, states has 6 entries: back 5
          // reaches the start, while back 6 is refused and moves nothing.
          size_t k = 1 + static_cast<size_t>(pick(25));
          cmd = "back " + std::to_string(k);
          if (k < states.size())
            for (size_t i = 0; i < k; ++i) pop();
          break;
        }
        case 3: {
          // The target counts steps only and may lie up to 19 past the current place, in which
          // case the run stops at the end of the program. Going back pops just until the count
          // fits: after step, set, step, "goto 1" undoes the last step and keeps the set.
          int64_t target = pick(static_cast<int>(steps) + 20);
          cmd = "goto " + std::to_string(target);
          while (steps > target) pop();
          while (steps < target && states.back().ip != n) stepPlain();
          break;
        }
        case 4: {
          int r = 1 + pick(3);
          int32_t v = pick(9) - 4;
          cmd = "set r" + std::to_string(r) + "=" + std::to_string(v);
          Small x = states.back();
          x.reg[r] = v;
          // A set is recorded even when the register already had that value, as the history size
          // checked below counts it too.
          states.push_back(x);
          byStep.push_back(false);
          break;
        }
        case 5: {
          int line = pick(n);
          bool on = pick(2) != 0;
          cmd = (on ? "b L" : "d L") + std::to_string(line);
          breakAt[static_cast<size_t>(line)] = on;
          int r = 1 + pick(3);
          watched[r] = pick(2) != 0;
          // This case sends two commands. The breakpoint goes in here, and the watch command takes
          // the common path below, where the checks show that neither has moved the session.
          ASSERT_TRUE(s.execute(cmd));
          cmd = (watched[r] ? "w r" : "unwatch r") + std::to_string(r);
          break;
        }
        case 6:
        case 7: {
          // Forwards to the first stop, if a plain search finds one soon.
          std::vector<Small> saved = states;
          std::vector<bool> savedBy = byStep;
          int64_t savedSteps = steps;
          bool stopped = false;
          // A step is made before the first check, so a breakpoint on the current line does not
          // hold the run in place. The bound is there because a random program may loop for ever
          // without a stop.
          for (int i = 0; i < 2000 && states.back().ip != n; ++i) {
            stepPlain();
            const Small& now = states.back();
            if (changesWatched(states[states.size() - 2], now) || breakAt[static_cast<size_t>(now.ip)]) {
              stopped = true;
              break;
            }
          }
          // Neither a stop nor the end came within 2000 steps, so the plain run is put back as it
          // was and no command is sent. The continue goes on with the next random move and skips
          // the checks below.
          if (!stopped && states.back().ip != n) {
            states = saved;
            byStep = savedBy;
            steps = savedSteps;
            continue;
          }
          cmd = "c";
          ++stops;
          break;
        }
        case 8: {
          cmd = "rc";
          while (states.size() > 1) {
            // Read before pop takes it away: a breakpoint counts only when a step was undone.
            // Undoing a set leaves ip where it was, so only a watched register can stop the run
            // there.
            bool step = byStep.back();
            Small after = states.back();
            pop();
            if (changesWatched(states.back(), after) ||
                (step && breakAt[static_cast<size_t>(states.back().ip)]))
              break;
          }
          break;
        }
      }
      ASSERT_TRUE(s.execute(cmd));
      ASSERT_EQ(s.steps(), steps) << cmd;
      ASSERT_TRUE(smallOf(s.machine()) == states.back()) << cmd;
      // The starting state is in states but is no change, hence one less.
      ASSERT_EQ(s.history().size(), states.size() - 1) << cmd;
    }
    // All the way back is where it started.
    s.execute("goto 0");
    while (steps > 0) pop();
    // The comparison is with the last state left and not with states[0], because "goto 0" keeps
    // sets made before the first step.
    EXPECT_TRUE(smallOf(s.machine()) == states.back());
    EXPECT_EQ(s.machine().reg[4], DEFAULT_REG_VALUE);
    std::fclose(sink);
  }
  // Guards against a test that checks little because c was mostly skipped. Of the 300 * 40 = 12000
  // moves about two in nine draw c, some 2600, and a run that reaches the end counts as well.
  EXPECT_GT(stops, 500);
}

// A session as a document shows it: "$ plavec-lab debug ARGS", then what a
// terminal shows, the commands behind the prompt "(plavec) ", up to the end
// of the block; it must be what the debugger prints.
namespace {

void expectSessionIsWhatItPrints(const std::vector<std::string>& block) {
  ASSERT_FALSE(block.empty());
  // Drops the "$ " and splits at blanks without regard to quotes, so a documented command can't
  // have an argument with a blank in it. The program's name is then removed, leaving "debug" as
  // the first argument.
  std::istringstream words(block[0].substr(2));
  std::vector<std::string> args;
  for (std::string w; words >> w;) args.push_back(w);
  args.erase(args.begin());
  std::string script, want;
  // Lines behind the prompt become input and all others expected output. The prompt is nine
  // characters with its blank, so an empty command must keep that trailing blank in the document
  // or it is taken for output.
  for (auto l = block.begin() + 1; l != block.end(); ++l) {
    if (l->rfind("(plavec) ", 0) == 0)
      script += l->substr(9) + "\n";
    else
      want += *l + "\n";
  }
  // The documented session has to show a step backwards.
  EXPECT_NE(script.find("rs"), std::string::npos);
  // Run from the source folder, so relative paths in the documented command are resolved from
  // there.
  Ran ran = runBinary(PLAVEC_LAB_BINARY, PLAVEC_SOURCE_DIR, args, nullptr, &script);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, want);
}

// A file that can't be opened gives no lines and no error. Both callers check that they found a
// session, so that case still fails.
std::vector<std::string> fileLines(const std::string& name) {
  std::ifstream in(std::string(PLAVEC_SOURCE_DIR) + "/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// Every session of the debugger that the README shows.
TEST(LabDebug, ReadmeSessionIsWhatItPrints) {
  std::vector<std::string> lines = fileLines("README.md");
  int sessions = 0;
  for (auto start = lines.begin(); start != lines.end(); ++start) {
    if (start->rfind("    $ plavec-lab debug ", 0) != 0) continue;
    std::vector<std::string> block;
    // A block ends at the first line without four leading blanks, an empty line included. A second
    // command in the same block would be read as output of the first, so sessions need a line
    // between them.
    for (auto l = start; l != lines.end() && l->rfind("    ", 0) == 0; ++l)
      block.push_back(l->substr(4));
    SCOPED_TRACE("README line " + std::to_string(start - lines.begin() + 1));
    expectSessionIsWhatItPrints(block);
    ++sessions;
  }
  EXPECT_GT(sessions, 0);
}

// In the manual page, between .EX and .EE, with roff's "\-" for "-".
TEST(LabDebug, ManualSessionIsWhatItPrints) {
  std::vector<std::string> lines = fileLines("doc/plavec-lab.1");
  // The search is made on the raw roff text, so the hyphen of the name still has its backslash.
  // Only the first session in the page is checked.
  auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("$ plavec\\-lab debug ", 0) == 0;
  });
  ASSERT_NE(start, lines.end());
  std::vector<std::string> block;
  for (auto l = start; l != lines.end() && *l != ".EE"; ++l) {
    std::string text = *l;
    // Each pass shortens the text by one character, so the loop ends when no escaped hyphen is
    // left.
    for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
    block.push_back(text);
  }
  expectSessionIsWhatItPrints(block);
}

TEST(LabDebug, LimitAndErrors) {
  TempDir dir;
  dir.write("loop.txt", "a: sbn r1, r1, 1\nsbn r2, -1, 0, a\n");
  // The program never ends, so c stops at the limit of 1000000 steps. Every second step lowers r1,
  // which leaves it at -500000. A further s is refused, and going back 1000000 must reach the
  // start, so the history has to hold every step up to the limit.
  std::string script = "c\ns\nback 1000000\np\nq\n";
  Ran ran = runBinary(PLAVEC_LAB_BINARY, dir.path, {"debug", "loop.txt", "1=0"}, nullptr, &script);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out,
            "Zacetne vrednosti:                                                     r1=0\n"
            "-> 1: a: sbn r1, r1, 1\n"
            "Korak 999999]            __line_2:  SBN r2, -1, 0 --> a                r1=-500000\n"
            "Dosezena je meja 1000000 korakov.\n"
            "-> 1: a: sbn r1, r1, 1\n"
            "Dosezena je meja 1000000 korakov; naprej ne gre.\n"
            "Zacetne vrednosti:                                                     r1=0\n"
            "-> 1: a: sbn r1, r1, 1\n"
            "r1=0\n");

  // Lines ended by CR LF and CR are shown without their ends.
  dir.write("crlf.txt", "a: sbn r1, r1, 1\r\nsbn r2, -1, 0, a\rsbn r3, 0, 0");
  script = "s\ns\n";
  ran = runBinary(PLAVEC_LAB_BINARY, dir.path, {"debug", "crlf.txt", "1=0", "1"}, nullptr, &script);
  EXPECT_NE(ran.out.find("-> 2: sbn r2, -1, 0, a\n"), std::string::npos);
  EXPECT_NE(ran.out.find("-> 1: a: sbn r1, r1, 1\n"), std::string::npos);

  ran = runLab(dir, {"debug", "loop.txt", "1=0,x"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "Neveljaven element seznama zacetnih vrednosti: \"x\".\n");
  // The empty argument stands for no initial values and keeps the next one in place as the list of
  // registers to show. There "1=<b>" is accepted as a name, and only x is refused.
  ran = runLab(dir, {"debug", "loop.txt", "", "1=<b>,x"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "Neveljaven element seznama registrov za izpis: \"x\".\n");
  ran = runLab(dir, {"debug", "missing.txt"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "Ne morem odpreti datoteke \"missing.txt\".\n");
}
