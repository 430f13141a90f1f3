#include "lab/analysis/RunAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "parse/parseProgram.h"
#include "lab/randomProgram.h"
#include "testUtil.h"

namespace {

// A loaded machine with every register at 2004 and the given ones set.
struct Loaded {
  Machine m;
  MachineState start;
  Loaded(const std::string& source, std::initializer_list<std::pair<int, int32_t>> regs = {}) {
    loadReady(m, source, regs);
    start = MachineState::of(m);
  }
};

// The same questions answered by keeping every state: the first state that was
// seen before gives mu and lambda.
struct Plain {
  Outcome outcome = Outcome::Limit;
  int64_t steps = 0, mu = -1, lambda = 0;
  std::vector<LineCounts> lines;
  MachineState end;
};

Plain plainSearch(Machine& m, const MachineState& start, int64_t limit) {
  Plain p;
  std::vector<MachineState> states{start};
  std::map<std::vector<int32_t>, int64_t> seen;
  auto key = [](const MachineState& s) {
    std::vector<int32_t> k(s.reg, s.reg + MAX_REG + 1);
    k.push_back(s.ip);
    return k;
  };
  seen[key(start)] = 0;
  start.restore(m);
  std::vector<LineCounts> counts(static_cast<size_t>(m.nInst));
  for (int64_t k = 1; k <= limit && m.ip != m.nInst; ++k) {
    const Instruction& in = m.inst[m.ip];
    int64_t x = in.op2IsReg ? m.reg[in.op2] : in.op2;
    int64_t y = in.op3IsReg ? m.reg[in.op3] : in.op3;
    LineCounts& c = counts[static_cast<size_t>(m.ip)];
    m.step();
    ++c.count;
    c.jumps += m.jumped;
    c.wraps += (x - y) != m.reg[in.op1];
    MachineState s = MachineState::of(m);
    states.push_back(s);
    auto [it, fresh] = seen.emplace(key(s), k);
    if (!fresh) {
      p.outcome = Outcome::Loops;
      p.mu = it->second;
      p.lambda = k - it->second;
      p.steps = k;
      p.lines = counts;
      p.end = states[static_cast<size_t>(p.mu)];
      return p;
    }
  }
  p.outcome = m.ip == m.nInst ? Outcome::Ends : Outcome::Limit;
  p.steps = static_cast<int64_t>(states.size()) - 1;
  p.lines = counts;
  p.end = states.back();
  return p;
}

void expectCounts(const std::vector<LineCounts>& got, const std::vector<LineCounts>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].count, want[i].count) << "instruction " << i;
    EXPECT_EQ(got[i].jumps, want[i].jumps) << "instruction " << i;
    EXPECT_EQ(got[i].wraps, want[i].wraps) << "instruction " << i;
  }
}

}  // namespace

TEST(RunAnalysis, KnownOutcomes) {
  struct Row {
    const char* what;
    std::string source;
    std::initializer_list<std::pair<int, int32_t>> regs;
    int64_t limit;
    Outcome outcome;
    int64_t steps, mu, lambda;
  } rows[] = {
      {"a countdown that ends",
       "a: sbn r1, r1, 1\nsbn r2, 0, r1, a\n",
       {{1, 5}},
       1000,
       Outcome::Ends,
       10,
       -1,
       0},
      {"ends on exactly the limit",
       "a: sbn r1, r1, 1\nsbn r2, 0, r1, a\n",
       {{1, 5}},
       10,
       Outcome::Ends,
       10,
       -1,
       0},
      {"one step more than the limit",
       "a: sbn r1, r1, 1\nsbn r2, 0, r1, a\n",
       {{1, 5}},
       9,
       Outcome::Limit,
       9,
       -1,
       0},
      {"a jump to itself that never changes",
       "a: sbn r1, -1, 0, a\n",
       {},
       1000,
       Outcome::Loops,
       2,
       1,
       1},
      {"a loop entered after a prefix",
       "sbn r1, 5, 0\nsbn r2, 3, 0\na: sbn r1, 0, 1\nsbn r3, -1, 0, a\n",
       {},
       1000,
       Outcome::Loops,
       6,
       4,
       2},
      {"a loop found only after the limit's own length",
       "sbn r1, 5, 0\nsbn r2, 3, 0\na: sbn r1, 0, 1\nsbn r3, -1, 0, a\n",
       {},
       6,
       Outcome::Loops,
       6,
       4,
       2},
      {"a loop one step too long for the limit",
       "sbn r1, 5, 0\nsbn r2, 3, 0\na: sbn r1, 0, 1\nsbn r3, -1, 0, a\n",
       {},
       5,
       Outcome::Limit,
       5,
       -1,
       0},
      {"a cycle that changes registers and comes back",
       "a: sbn r1, r1, 1\nsbn r2, 0, r1, a\nsbn r1, 3, 0\nsbn r9, -1, 0, a\n",
       {{1, 10}},
       1000,
       Outcome::Loops,
       30,
       22,
       8},
      {"a countdown through the wrap never repeats in time",
       "a: sbn r1, r1, 1\nsbn r2, -1, 0, a\n",
       {{1, -2147483647}},
       100000,
       Outcome::Limit,
       100000,
       -1,
       0},
      // States are compared only after taken jumps: cycles whose one taken
      // jump is the first or the last line, entered at it or past it.
      {"the first line jumps to itself, changing a register each time",
       "a: sbn r1, -10, r1, a\nsbn r2, 1, 0\n",
       {{1, -3}},
       1000,
       Outcome::Loops,
       2,
       0,
       2},
      {"only the last line jumps, back to the first",
       "a: sbn r1, 0, r1\nsbn r2, r2, r1\nsbn r9, -1, 0, a\n",
       {{1, 3}, {2, 0}},
       1000,
       Outcome::Loops,
       9,
       3,
       6},
      {"the cycle starts at its one jump, reached by falling through",
       "sbn r5, -1, 0, c\na: sbn r1, 1, 0\nsbn r2, 2, 0\nc: sbn r3, -1, 0, a\n",
       {},
       1000,
       Outcome::Loops,
       7,
       4,
       3},
      {"the cycle starts where a jump from before it lands, and comes back there falling through",
       "sbn r5, -1, 0, b\na: sbn r1, 0, 0\nb: sbn r2, -1, 0, a\n",
       {{1, 0}, {2, -1}},
       1000,
       Outcome::Loops,
       3,
       1,
       2},
      {"a cycle that wraps around: four additions of 2^30",
       "a: sbn r1, r1, -1073741824\nsbn r9, -1, 0, a\n",
       {{1, 0}, {9, -1}},
       1000,
       Outcome::Loops,
       8,
       0,
       8},
      // The tortoise before the one that meets its state again stood in the
      // cycle and waited one step short of it (5 of 6 steps): it cannot
      // narrow down the search for the cycle's start.
      {"a cycle entered early, one step longer than the wait before",
       "L0: sbn r2, r2, r3, L0\nL1: sbn r2, -5, r1, L2\nL2: sbn r3, r2, -3, L0\n",
       {{1, -1}, {2, -2}, {3, -2}},
       1000,
       Outcome::Loops,
       9,
       3,
       6},
      {"an empty program ends at once", "", {}, 1000, Outcome::Ends, 0, -1, 0},
      {"a zero limit", "sbn r1, 1, 0\n", {}, 0, Outcome::Limit, 0, -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Loaded l(row.source, row.regs);
    ProgramRun run(l.m);
    RunAnalysis a = analyzeRun(run, l.start, row.limit);
    EXPECT_EQ(a.outcome, row.outcome);
    EXPECT_EQ(a.steps, row.steps);
    EXPECT_EQ(a.loopFrom, row.mu);
    EXPECT_EQ(a.loopLength, row.lambda);
    Plain p = plainSearch(l.m, l.start, row.limit);
    EXPECT_EQ(p.outcome, row.outcome);
    EXPECT_EQ(p.steps, row.steps);
    expectCounts(a.lines, p.lines);
    EXPECT_TRUE(a.end == p.end);
    EXPECT_TRUE(MachineState::of(run) == a.end);
  }
}

TEST(RunAnalysis, CountsLineByLine) {
  // r1 counts down from 2 through a jump back; line 3 wraps once each time.
  Loaded l(
      "top: sbn r1, r1, 1\n"
      "sbn r2, -2147483648, r1\n"
      "sbn r3, 0, r1, top\n",
      {{1, 2}});
  ProgramRun run(l.m);
  RunAnalysis a = analyzeRun(run, l.start, 1000);
  ASSERT_EQ(a.outcome, Outcome::Ends);
  EXPECT_EQ(a.steps, 6);
  // r1: 1, then 0. Line 2: -2^31 - 1 and -2^31 - 0: the first wraps. Line 3
  // jumps while r1 is positive: once.
  expectCounts(a.lines, {{2, 0, 0}, {2, 0, 1}, {2, 1, 0}});
}

TEST(RunAnalysis, DescribesTheCycle) {
  Loaded l("a: sbn r1, r1, 1\nsbn r2, 0, r1, a\nsbn r1, 3, 0\nsbn r9, -1, 0, a\nsbn r7, 1, 1\n",
           {{1, 10}});
  ProgramRun run(l.m);
  RunAnalysis a = analyzeRun(run, l.start, 1000);
  ASSERT_EQ(a.outcome, Outcome::Loops);
  EXPECT_EQ(a.cycleInsts, (std::vector<int32_t>{0, 1, 2, 3}));
  for (int r = 1; r <= MAX_REG; ++r) EXPECT_EQ(a.cycleChanges[r], r == 1 || r == 2) << r;
}

namespace {

// Up to twelve lines on r1..r3 and constants -2..2, every one with a jump:
// cycles of many lengths with several jumps in them, entered after short
// prefixes, so that the tortoise before the one that meets its state again
// has waited a cycle or one step short of it, in the cycle or before it.
template <typename Pick>
std::string jumpingProgram(Pick&& pick) {
  int n = 1 + pick(12);
  auto operand = [&] {
    return pick(2) ? "r" + std::to_string(1 + pick(3)) : std::to_string(pick(5) - 2);
  };
  std::string src;
  for (int i = 0; i < n; ++i)
    src += "L" + std::to_string(i) + ": sbn r" + std::to_string(1 + pick(3)) + ", " + operand() +
           ", " + operand() + ", L" + std::to_string(pick(n)) + "\n";
  return src;
}

}  // namespace

// Random short programs over three registers and small constants, so that
// every outcome comes up, checked against the search that keeps every state.
TEST(RunAnalysis, AgreesWithAPlainSearch) {
  std::mt19937 rng(13);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int seen[3] = {};
  for (int round = 0; round < 3000; ++round) {
    bool jumping = round >= 1500;
    std::string src = jumping ? jumpingProgram(pick) : randomProgram(pick);
    int64_t limit = 1 + pick(300);
    int32_t r3 = jumping ? pick(9) - 4 : pick(2) ? 2147483647 : -2147483647 - 1;
    Loaded l(src, {{1, pick(9) - 4}, {2, pick(9) - 4}, {3, r3}});
    SCOPED_TRACE(src + "limit " + std::to_string(limit));
    ProgramRun run(l.m);
    RunAnalysis a = analyzeRun(run, l.start, limit);
    Plain p = plainSearch(l.m, l.start, limit);
    ASSERT_EQ(a.outcome, p.outcome);
    ++seen[static_cast<int>(a.outcome)];
    EXPECT_EQ(a.steps, p.steps);
    EXPECT_EQ(a.loopFrom, p.mu);
    EXPECT_EQ(a.loopLength, p.lambda);
    expectCounts(a.lines, p.lines);
    EXPECT_TRUE(a.end == p.end);
    // The wide records answer as the narrow ones.
    ProgramRun wideRun(l.m);
    RunAnalysis w = analyzeRun(wideRun, l.start, limit, EngineLayout::Wide);
    EXPECT_EQ(w.outcome, a.outcome);
    EXPECT_EQ(w.steps, a.steps);
    EXPECT_EQ(w.loopFrom, a.loopFrom);
    EXPECT_EQ(w.loopLength, a.loopLength);
    expectCounts(w.lines, p.lines);
    EXPECT_TRUE(w.end == p.end);
    // The engine without counts or proof goes as far as the machine, on both.
    for (EngineLayout layout : {EngineLayout::Narrow, EngineLayout::Wide}) {
      ProgramRun bare(l.m), machine(l.m);
      l.start.restore(bare);
      l.start.restore(machine);
      EXPECT_EQ(runBare(bare, limit, layout),
                runSteps(machine, limit, [](const StepEvent&) { return true; }));
      EXPECT_TRUE(MachineState::of(bare) == MachineState::of(machine));
    }
  }
  for (int count : seen) EXPECT_GT(count, 50);
}

// The analysis in slices answers as in one go, however it is cut: slices
// that end before, inside and after the proof's probe, many of them or one.
TEST(RunAnalysis, SlicesAnswerAsOneRun) {
  std::mt19937 rng(29);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int seen[3] = {};
  for (int round = 0; round < 600; ++round) {
    std::string src = round % 2 ? jumpingProgram(pick) : randomProgram(pick);
    int64_t limit = 1 + pick(400);
    Loaded l(src, {{1, pick(9) - 4}, {2, pick(9) - 4}, {3, pick(9) - 4}});
    EngineLayout layout = round % 3 ? EngineLayout::Narrow : EngineLayout::Wide;
    ProgramRun whole(l.m);
    RunAnalysis want = analyzeRun(whole, l.start, limit, layout);
    ++seen[static_cast<int>(want.outcome)];
    for (int64_t slice : {1, 2, 5, 64, 100000}) {
      SCOPED_TRACE(src + "limit " + std::to_string(limit) + ", slices of " +
                   std::to_string(slice));
      ProgramRun run(l.m);
      ResumableRun sliced(run, l.start, limit, layout);
      int64_t calls = 1;
      while (!sliced.advance(slice)) ASSERT_LT(calls++, 10 * limit + 10);
      EXPECT_TRUE(sliced.advance(slice));  // done stays done
      const RunAnalysis& got = sliced.result();
      ASSERT_EQ(got.outcome, want.outcome);
      EXPECT_EQ(got.steps, want.steps);
      EXPECT_EQ(got.loopFrom, want.loopFrom);
      EXPECT_EQ(got.loopLength, want.loopLength);
      EXPECT_EQ(got.work, want.work);
      expectCounts(got.lines, want.lines);
      EXPECT_EQ(got.cycleInsts, want.cycleInsts);
      EXPECT_TRUE(std::equal(got.cycleChanges, got.cycleChanges + MAX_REG + 1, want.cycleChanges));
      EXPECT_TRUE(got.end == want.end);
      EXPECT_TRUE(MachineState::of(run) == MachineState::of(whole));
      // Cut at all: a run two steps past its straight length jumped back
      // that far, and a limit is probed in slices of its own.
      if (slice == 1 && (want.outcome == Outcome::Limit ||
                         (want.outcome == Outcome::Ends && want.steps >= l.m.nInst + 2))) {
        EXPECT_GE(calls, 2);
      }
    }
  }
  for (int count : seen) EXPECT_GT(count, 30);
}

namespace {

// The counts, the steps and the state after a plain run of at most `limit`
// steps, without a search for a loop: for programs too long to keep their states.
struct PlainRun {
  std::vector<LineCounts> lines;
  int64_t steps = 0;
  MachineState end;
};

PlainRun plainRun(Machine& m, const MachineState& start, int64_t limit) {
  PlainRun p;
  p.lines.resize(static_cast<size_t>(m.nInst));
  start.restore(m);
  for (; p.steps < limit && m.ip != m.nInst; ++p.steps) {
    const Instruction& in = m.inst[m.ip];
    int64_t x = in.op2IsReg ? m.reg[in.op2] : in.op2;
    int64_t y = in.op3IsReg ? m.reg[in.op3] : in.op3;
    LineCounts& c = p.lines[static_cast<size_t>(m.ip)];
    m.step();
    ++c.count;
    c.jumps += m.jumped;
    c.wraps += (x - y) != m.reg[in.op1];
  }
  p.end = MachineState::of(m);
  return p;
}

// The analysis and the bare engine on `layout` against the plain run, for a
// program that ends or reaches the limit.
void expectAsPlain(Loaded& l, int64_t limit, EngineLayout layout) {
  PlainRun p = plainRun(l.m, l.start, limit);
  ProgramRun run(l.m);
  RunAnalysis a = analyzeRun(run, l.start, limit, layout);
  EXPECT_EQ(a.steps, p.steps);
  expectCounts(a.lines, p.lines);
  EXPECT_TRUE(a.end == p.end);
  ProgramRun bare(l.m);
  l.start.restore(bare);
  EXPECT_EQ(runBare(bare, limit, layout), p.steps);
  EXPECT_TRUE(MachineState::of(bare) == p.end);
}

}  // namespace

// The decoded records' edges, on both widths: the largest and smallest
// constants, registers 1 and 256, a jump from the last instruction, a target
// on the line itself, many constants equal and many not.
TEST(RunAnalysis, DecodedEdgesOnBothLayouts) {
  // The benchmark's shapes, small: a cycle of far jumps that the last line
  // counts, and straight lines in a loop.
  std::string farCycle, straight = "top: sbn r1, r1, 1\n";
  for (int i = 0; i < 125; ++i)
    farCycle += "L" + std::to_string(i) + ": sbn " + (i < 124 ? "r9, -1, 0" : "r1, r1, -1") +
                ", L" + std::to_string((i + 41) % 125) + "\n";
  for (int i = 1; i < 300; ++i) straight += "sbn r1, r1, 1\n";
  straight += "sbn r2, r2, -1, top\n";
  std::string manyConstants;
  for (int i = 0; i < 300; ++i)
    manyConstants += "sbn r" + std::to_string(1 + i % 3) + ", " + std::to_string(i % 7 - 3) + ", " +
                     std::to_string(i * 7919 - 1000000) + "\n";
  struct Row {
    const char* what;
    std::string source;
    std::initializer_list<std::pair<int, int32_t>> regs;
    int64_t limit;
  } rows[] = {
      {"the largest and smallest constants, wrapping into r256 and r1",
       "sbn r256, 2147483647, -2147483648\nsbn r1, -2147483648, 2147483647\n"
       "sbn r1, r1, r256\nsbn r256, r256, r1\n",
       {},
       100},
      {"a target on the line itself, r1 counting up to 0", "a: sbn r1, r1, -1, a\n", {{1, -7}}, 100},
      {"the last instruction jumps back to itself with r256",
       "sbn r1, 1, 0\nsbn r2, 2, 0\nlast: sbn r256, r256, -1, last\n",
       {{256, -5}},
       100},
      {"the last instruction jumps to the first", "top: sbn r1, r1, 1\nsbn r256, 0, r1, top\n",
       {{1, 6}},
       100},
      {"the limit falls on the jump to the line itself", "a: sbn r1, r1, -1, a\n", {{1, -50}}, 20},
      {"the limit falls on the last instruction", "top: sbn r1, r1, 1\nsbn r256, 0, r1, top\n",
       {{1, 6}},
       7},
      {"constants equal and not", manyConstants, {}, 1000},
      {"a cycle of far jumps, counted by its last line", farCycle, {{1, -20}}, 100000},
      {"the same stopped by the limit", farCycle, {{1, -20}}, 1234},
      {"straight lines in a loop", straight, {{2, -5}}, 100000},
  };
  for (const Row& row : rows) {
    for (EngineLayout layout : {EngineLayout::Narrow, EngineLayout::Wide}) {
      SCOPED_TRACE(std::string(row.what) + (layout == EngineLayout::Narrow ? ", narrow" : ", wide"));
      Loaded l(row.source, row.regs);
      expectAsPlain(l, row.limit, layout);
    }
  }
}

// A program decoded once and run again and again from fresh registers, as
// compare runs its points, on both widths: each run as the plain machine's
// from the same registers, whatever the run before it left (a stop where its
// limit fell, the registers, where it stood). The runs end at their limit,
// one step past it, stop one short of the end, or stop in a far jump.
TEST(RunAnalysis, DecodedOnceRunAgain) {
  // r1 = k >= 1 counted down: 2k + 1 steps.
  const char* countdown = "a: sbn r1, r1, 1\nsbn r9, 0, r1, a\nsbn r3, r1, 0\n";
  // Each line jumps 41 lines on, the last one counting r1 up to 0.
  std::string farCycle;
  for (int i = 0; i < 125; ++i)
    farCycle += "L" + std::to_string(i) + ": sbn " + (i < 124 ? "r9, -1, 0" : "r1, r1, -1") +
                ", L" + std::to_string((i + 41) % 125) + "\n";
  struct Row {
    const char* what;
    std::string source;
    std::vector<std::pair<int32_t, int64_t>> runs;  // r1 and the limit of each run
  } rows[] = {
      {"a countdown", countdown,
       {{5, 11}, {5, 10}, {5, 12}, {3, 4}, {7, 15}, {7, 14}, {0, 3}, {0, 2}, {5, 0}, {1, 3}, {6, 1}}},
      {"a cycle of far jumps", farCycle,
       {{-3, 375}, {-3, 374}, {-3, 376}, {-2, 130}, {-5, 1000}, {-1, 124}, {-1, 125}, {-4, 42}}},
  };
  for (const Row& row : rows) {
    for (EngineLayout layout : {EngineLayout::Narrow, EngineLayout::Wide}) {
      SCOPED_TRACE(std::string(row.what) + (layout == EngineLayout::Narrow ? ", narrow" : ", wide"));
      Loaded l(row.source);
      DecodedRun decoded(l.m.inst.get(), l.m.nInst, l.start, layout);
      for (auto [r1, limit] : row.runs) {
        SCOPED_TRACE("r1 = " + std::to_string(r1) + ", limit " + std::to_string(limit));
        ProgramRun plain(l.m);
        l.start.restore(plain);
        plain.reg[1] = r1;
        int64_t steps = runSteps(plain, limit, [](const StepEvent&) { return true; });
        std::memcpy(decoded.reg(), l.start.reg, sizeof l.start.reg);
        decoded.reg()[1] = r1;
        EXPECT_EQ(decoded.run(0, limit), steps);
        EXPECT_EQ(decoded.ip, plain.ip);
        EXPECT_EQ(decoded.ended(), plain.ip == plain.nInst);
        EXPECT_EQ(std::vector<int32_t>(decoded.reg(), decoded.reg() + MAX_REG + 1),
                  std::vector<int32_t>(plain.reg, plain.reg + MAX_REG + 1));
      }
    }
  }
}

// The longest program the narrow records hold, every operand a constant of
// its own, so that the last slot (65,535) is used, and the shortest one past
// it, which takes the wide ones: the same answers.
TEST(RunAnalysis, TheNarrowRecordsBound) {
  long long most = 0;
  while (fitsNarrow(most + 1)) ++most;
  EXPECT_EQ(FIRST_CONSTANT_SLOT + 2 * most - 1, 0xffff);
  for (long long n : {most, most + 1}) {
    SCOPED_TRACE(n);
    std::string src;
    for (long long i = 0; i < n; ++i)
      src += "sbn r" + std::to_string(1 + i % 256) + ", " + std::to_string(100000 + 2 * i) + ", " +
             std::to_string(-100001 - 2 * i) + "\n";
    Loaded l(src);
    expectAsPlain(l, 1000000, EngineLayout::Fitting);
    expectAsPlain(l, 1000000, EngineLayout::Wide);
    if (fitsNarrow(n)) expectAsPlain(l, 1000000, EngineLayout::Narrow);
  }
}

// The jump counts folded from 32 bits into their totals every few steps, as
// a run of billions of steps folds them every 2^30: the same counts, with a
// stop's jump taken back right after a fold too.
TEST(RunAnalysis, CountsFoldedAsTheyGo) {
  Loaded l("top: sbn r1, r1, 1\nsbn r2, 0, r1, top\nself: sbn r3, r3, -1, self\n",
           {{1, 40}, {3, -30}});
  for (int64_t every : {1, 2, 3, 7, 64}) {
    for (int64_t limit : {10, 57, 79, 1000}) {
      SCOPED_TRACE("fold every " + std::to_string(every) + ", limit " + std::to_string(limit));
      PlainRun p = plainRun(l.m, l.start, limit);
      uint64_t keys[SPARE_SLOT + 1] = {};
      Engine<NarrowOp> e(l.m.inst.get(), l.m.nInst, l.start, limit, keys);
      e.foldEvery = every;
      long long ip = l.start.ip;
      e.run<true>(ip, NO_STEP, [&](long long from, long long to) {
        if (e.stopped(from)) {
          ip = from;
          return false;
        }
        e.placeStop(to, limit);
        return true;
      });
      EXPECT_EQ(e.done(ip), p.steps);
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e.jumpsOf(i), p.lines[i].jumps) << i;
        EXPECT_EQ(e.wrapsOf(i), p.lines[i].wraps) << i;
      }
    }
  }
}

namespace {

// A chart fed every state of a plain run of `steps` steps (or to the end).
RunChart chartOfEveryState(Loaded& l, const bool* charted, int width, int64_t steps) {
  RunChart chart(steps, width, charted);
  l.start.restore(l.m);
  chart.begin(l.m.reg);
  for (int64_t k = 1; k <= steps && l.m.ip != l.m.nInst; ++k) {
    const Instruction& in = l.m.inst[l.m.ip];
    int64_t x = in.op2IsReg ? l.m.reg[in.op2] : in.op2;
    int64_t y = in.op3IsReg ? l.m.reg[in.op3] : in.op3;
    l.m.step();
    chart.step(k, in.op1, l.m.reg[in.op1], x - y != l.m.reg[in.op1]);
  }
  chart.finish();
  return chart;
}

void expectSameChart(const RunChart& got, const RunChart& want) {
  ASSERT_EQ(got.columns, want.columns);
  ASSERT_EQ(got.regs, want.regs);
  EXPECT_EQ(got.initial, want.initial);
  EXPECT_EQ(got.firstWrite, want.firstWrite);
  for (size_t s = 0; s < want.series.size(); ++s) {
    ASSERT_EQ(got.series[s].size(), want.series[s].size());
    for (size_t c = 0; c < want.series[s].size(); ++c) {
      const ChartColumn &g = got.series[s][c], &w = want.series[s][c];
      ASSERT_TRUE(g.first == w.first && g.min == w.min && g.max == w.max && g.last == w.last &&
                  g.wrapped == w.wrapped)
          << "r" << want.regs[s] << " column " << c << ": got " << g.first << " " << g.min << " "
          << g.max << " " << g.last << " " << g.wrapped << ", want " << w.first << " " << w.min
          << " " << w.max << " " << w.last << " " << w.wrapped;
    }
  }
}

// analyzeCharted against analyzeRun and a chart fed every state of a plain run.
void expectChartedAsFed(const std::string& src, Loaded& l, int64_t limit,
                        const bool* charted, int width) {
  SCOPED_TRACE(src + "limit " + std::to_string(limit) + ", width " + std::to_string(width));
  ProgramRun run(l.m), plain(l.m);
  ChartedRun both = analyzeCharted(run, l.start, limit, charted, width);
  RunAnalysis a = analyzeRun(plain, l.start, limit);
  ASSERT_EQ(both.analysis.outcome, a.outcome);
  ASSERT_EQ(both.analysis.steps, a.steps);
  EXPECT_EQ(both.analysis.loopFrom, a.loopFrom);
  EXPECT_TRUE(both.analysis.end == a.end);
  expectSameChart(both.chart, chartOfEveryState(l, charted, width, a.steps));
  // Only the steps around the columns' edges are run again.
  if (a.steps >= 1000000) {
    EXPECT_LT(both.stepsAgain, a.steps / 8);
  }
}

}  // namespace

// Charts drawn during the analysis against the chart fed every state of a
// plain run: random programs, widths and lengths, every outcome, registers
// charted or not, and first writes anywhere in a column. Some runs are long
// enough that the analysis keeps its run at points farther apart.
TEST(RunAnalysis, ChartsAsFedEveryState) {
  std::mt19937 rng(17);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 500; ++round) {
    // Half of them first count r4 down, with r6 wrapping now and then, so that
    // r1..r3 are first written late; r5 counts the rounds down in the jump
    // that ends each round, where the points fall.
    bool delayed = round % 100 == 0 || pick(2) == 0;
    std::string src =
        (delayed ? "D0: sbn r4, r4, 1, L0\nD1: sbn r6, r6, 1000003\nD2: sbn r5, r5, 1, D0\n"
                 : "") +
        randomProgram(pick);
    int64_t limit = round % 100 == 0 ? 1500000
                    : round % 10 == 0 ? 100000 + pick(30000)
                    : pick(4) == 0    ? pick(900)
                                      : pick(6000);
    int width = pick(3) == 0 ? 1 + pick(40) : 800;
    bool charted[MAX_REG + 1] = {};
    for (int r = 1; r <= 6; ++r) charted[r] = pick(3) != 0;
    Loaded l(src, {{1, pick(9) - 4},
                   {2, pick(2) ? 2147483647 : -2147483647 - 1},
                   {3, pick(9) - 4},
                   {4, round % 100 == 0  ? 600000 + pick(100000)
                       : round % 10 == 0 ? 20000 + pick(100000)
                                         : pick(3000)},
                   {5, -1}});
    expectChartedAsFed(src, l, limit, charted, width);
  }
  // Points on columns' first states, inside columns of many blocks: a jump
  // every step, writing a new value each time, has a point every 129 steps,
  // and the columns of 10^6 states begin at the multiples of 1250.
  bool r2[MAX_REG + 1] = {};
  r2[2] = true;
  Loaded l("L: sbn r2, r2, 1, L\n", {{2, -1}});
  expectChartedAsFed("L: sbn r2, r2, 1, L\n", l, 999999, r2, 800);
}

// Numbers agree with their nouns: 1 korak, 2 koraka, 3 koraki, 5 korakov, and
// a cycle of one line and one register reads in the singular.
TEST(RunAnalysis, OutcomeTextAgreesInNumber) {
  struct Row {
    std::string source;
    int64_t limit;
    std::string text;
  } rows[] = {
      {"sbn r1, 0, 1\n", 1000, "Program se konca po 1 koraku.\n"},
      {"sbn r1, 0, 1\nsbn r1, 0, 1\n", 1000, "Program se konca po 2 korakih.\n"},
      {"a: sbn r1, -1, 0, a\n", 1,
       "Program se ne konca v 1 koraku; stanje se v tem casu ne ponovi.\n"},
      {"a: sbn r1, 0, 1, a\n", 1000,
       "Program se nikoli ne konca: stanje po koraku 1 se ponovi po 1 koraku.\n"
       "Zanka tece skozi vrstico 1.\n"
       "V zanki se ne spremeni noben register.\n"},
      {"a: sbn r1, 0, r1\nsbn r9, -1, 0, a\n", 1000,
       "Program se nikoli ne konca: stanje po koraku 2 se ponovi po 4 korakih.\n"
       "Zanka tece skozi vrstici 1, 2.\n"
       "V zanki se spreminja register r1.\n"},
      {"a: sbn r1, -1, 0\nsbn r2, 0, r2\nsbn r3, 0, r3\nsbn r9, -1, 0, a\n", 10000,
       "Program se nikoli ne konca: stanje po koraku 4 se ponovi po 8 korakih.\n"
       "Zanka tece skozi vrstice 1, 2, 3, 4.\n"
       "V zanki se spreminjata registra r2, r3.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    Loaded l(row.source);
    ProgramRun run(l.m);
    EXPECT_EQ(outcomeText(l.m, analyzeRun(run, l.start, row.limit)), row.text);
  }
}

// The proof costs a few times the steps up to the repetition, however far the
// limit: a tortoise that moved without its hash would never be met again, and
// the loop would be found only by the run on from the limit.
TEST(RunAnalysis, ProofWorkFollowsTheLoopNotTheLimit) {
  struct Row {
    const char* source;
    std::initializer_list<std::pair<int, int32_t>> regs;
  } rows[] = {
      {"a: sbn r1, -1, 0, a\n", {}},
      {"sbn r1, 5, 0\nsbn r2, 3, 0\na: sbn r1, 0, 1\nsbn r3, -1, 0, a\n", {}},
      {"a: sbn r1, r1, 1\nsbn r2, 0, r1, a\nsbn r1, 3000, 0\nsbn r9, -1, 0, a\n", {{1, 10000}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    Loaded l(row.source, row.regs);
    ProgramRun run(l.m);
    RunAnalysis a = analyzeRun(run, l.start, 100000000);
    ASSERT_EQ(a.outcome, Outcome::Loops);
    EXPECT_LE(a.work, 8 * a.steps + 16);
  }
}

TEST(RunAnalysis, StepWrappedReadsTheOperandsAsTheyWere) {
  const int32_t MIN = -2147483647 - 1, MAX = 2147483647;
  struct Row {
    const char* source;
    std::initializer_list<std::pair<int, int32_t>> regs;
    bool wrapped;
  } rows[] = {
      {"sbn r1, r2, r3\n", {{2, MIN}, {3, 1}}, true},
      {"sbn r1, r2, r3\n", {{2, MIN}, {3, 0}}, false},
      {"sbn r1, r2, r3\n", {{2, MAX}, {3, -1}}, true},
      {"sbn r1, r2, r3\n", {{2, -1}, {3, MAX}}, false},
      {"sbn r1, r2, r3\n", {{2, -2}, {3, MAX}}, true},
      {"sbn r1, r1, 1\n", {{1, MIN}}, true},
      {"sbn r1, 0, r1\n", {{1, MIN}}, true},
      {"sbn r1, 0, r1\n", {{1, MAX}}, false},
      {"sbn r1, r1, r1\n", {{1, MIN}}, false},
      {"sbn r1, -2147483648, 1\n", {}, true},
      {"sbn r1, 2147483647, -1\n", {}, true},
      {"sbn r1, 5, 7\n", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    Loaded l(row.source, row.regs);
    ProgramRun run(l.m);
    bool wrapped = false;
    runSteps(run, 1, [&](const StepEvent& e) {
      wrapped = stepWrapped(l.m.inst[e.at], run.reg, e.oldValue);
      return true;
    });
    EXPECT_EQ(wrapped, row.wrapped);
    RunAnalysis a = analyzeRun(run, l.start, 10);
    EXPECT_EQ(a.lines[0].wraps, row.wrapped ? 1u : 0u);
  }
}

namespace {

// A random program of n lines of any shape: a few registers among r1..r256
// (r1 and r256 often), constants at the 32-bit edges, a few small ones shared
// by many lines or all distinct, and jumps to the line itself, a few lines
// back, the last line or anywhere, labels used before they are defined.
template <typename Pick>
std::string anyProgram(Pick&& pick, int n) {
  static const int32_t EDGES[] = {INT32_MIN, INT32_MAX, 0, 1, -1, INT32_MIN + 1, INT32_MAX - 1};
  int nRegs = 1 + pick(8);
  std::vector<int> regs;
  for (int i = 0; i < nRegs; ++i)
    regs.push_back(pick(3) == 0 ? (pick(2) ? 1 : MAX_REG) : 1 + pick(MAX_REG));
  auto reg = [&] { return "r" + std::to_string(regs[static_cast<size_t>(pick(nRegs))]); };
  int constants = pick(3);
  auto operand = [&]() -> std::string {
    if (pick(2)) return reg();
    if (constants == 0) return std::to_string(EDGES[pick(7)]);
    if (constants == 1) return std::to_string(pick(5) - 2);
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(pick(1 << 30)) * 4u + 3u));
  };
  int jumpOdds = 1 + pick(4);
  std::string src;
  for (int i = 0; i < n; ++i) {
    src += "L" + std::to_string(i) + ": sbn " + reg() + ", " + operand() + ", " + operand();
    if (pick(jumpOdds) == 0) {
      int shape = pick(4);
      int t = shape == 0 ? i : shape == 1 ? std::max(0, i - pick(4)) : shape == 2 ? n - 1 : pick(n);
      src += ", L" + std::to_string(t);
    }
    src += "\n";
  }
  return src;
}

}  // namespace

// Random programs of every shape from random register files, on each layout,
// against the search that keeps every state: limits of 0, 1 and 2, random
// ones, and for a program that ends the step it ends at and the ones either
// side; the bare engine against runSteps, the chart against one fed every state.
TEST(RunAnalysis, AnyShapeAgreesWithThePlainMachine) {
  std::mt19937 rng(5);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 150; ++round) {
    int n = pick(5) == 0 ? 1 + pick(300) : 1 + pick(20);
    std::string src = anyProgram(pick, n);
    Loaded l(src);
    for (int r = 1; r <= MAX_REG; ++r)
      if (pick(3) == 0) l.m.reg[r] = pick(2) ? pick(9) - 4 : static_cast<int32_t>(rng());
    l.start = MachineState::of(l.m);
    PlainRun whole = plainRun(l.m, l.start, 20000);
    std::vector<int64_t> limits = {0, 1, 2, pick(50), pick(3000)};
    if (whole.end.ip == l.m.nInst)
      limits.insert(limits.end(), {whole.steps, whole.steps - 1, whole.steps + 1});
    for (int64_t limit : limits) {
      if (limit < 0) continue;
      SCOPED_TRACE(src + "limit " + std::to_string(limit));
      Plain p = plainSearch(l.m, l.start, limit);
      for (EngineLayout layout : {EngineLayout::Fitting, EngineLayout::Narrow, EngineLayout::Wide}) {
        ProgramRun run(l.m);
        RunAnalysis a = analyzeRun(run, l.start, limit, layout);
        ASSERT_EQ(a.outcome, p.outcome);
        ASSERT_EQ(a.steps, p.steps);
        ASSERT_EQ(a.loopFrom, p.mu);
        ASSERT_EQ(a.loopLength, p.lambda);
        expectCounts(a.lines, p.lines);
        ASSERT_TRUE(a.end == p.end);
        ASSERT_TRUE(MachineState::of(run) == p.end);
        ProgramRun bare(l.m), machine(l.m);
        l.start.restore(bare);
        l.start.restore(machine);
        ASSERT_EQ(runBare(bare, limit, layout),
                  runSteps(machine, limit, [](const StepEvent&) { return true; }));
        ASSERT_TRUE(MachineState::of(bare) == MachineState::of(machine));
      }
      bool charted[MAX_REG + 1] = {};
      for (int r = 1; r <= MAX_REG; ++r) charted[r] = pick(8) == 0;
      int width = pick(2) ? 1 + pick(10) : 800;
      ProgramRun run(l.m);
      ChartedRun both = analyzeCharted(run, l.start, limit, charted, width);
      ASSERT_EQ(both.analysis.steps, p.steps);
      expectSameChart(both.chart, chartOfEveryState(l, charted, width, p.steps));
    }
  }
}

// Programs with jumps at the narrow records' bound and just past it, every
// register and every constant distinct or a few shared, run far: both layouts
// against a plain run of the machine.
TEST(RunAnalysis, JumpingAtTheNarrowBound) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  long long most = 0;
  while (fitsNarrow(most + 1)) ++most;
  for (int n : {static_cast<int>(most), static_cast<int>(most) + 1}) {
    for (bool distinct : {true, false}) {
      auto operand = [&]() -> std::string {
        if (pick(2)) return "r" + std::to_string(1 + pick(MAX_REG));
        return std::to_string(distinct ? static_cast<int32_t>(rng()) : INT32_MIN + pick(3));
      };
      std::string src;
      for (int i = 0; i < n; ++i) {
        src += "L" + std::to_string(i) + ": sbn r" + std::to_string(1 + pick(MAX_REG)) + ", " +
               operand() + ", " + operand();
        if (pick(3) == 0) src += ", L" + std::to_string(pick(4) == 0 ? n - 1 : pick(n));
        src += "\n";
      }
      Loaded l(src);
      for (int64_t limit : {int64_t{0}, int64_t{n - 1}, int64_t{200000}}) {
        SCOPED_TRACE(std::to_string(n) + " lines, " + (distinct ? "distinct" : "shared") +
                     " constants, limit " + std::to_string(limit));
        PlainRun p = plainRun(l.m, l.start, limit);
        for (EngineLayout layout : {EngineLayout::Fitting, EngineLayout::Narrow, EngineLayout::Wide}) {
          if (layout == EngineLayout::Narrow && !fitsNarrow(n)) continue;
          ProgramRun bare(l.m);
          l.start.restore(bare);
          EXPECT_EQ(runBare(bare, limit, layout), p.steps);
          EXPECT_TRUE(MachineState::of(bare) == p.end);
          ProgramRun run(l.m);
          RunAnalysis a = analyzeRun(run, l.start, limit, layout);
          if (a.outcome == Outcome::Loops) continue;  // the plain run has no proof to compare
          EXPECT_EQ(a.steps, p.steps);
          expectCounts(a.lines, p.lines);
          EXPECT_TRUE(a.end == p.end);
        }
      }
    }
  }
}
