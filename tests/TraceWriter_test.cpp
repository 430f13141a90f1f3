#include "run/TraceWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "machine/runSteps.h"
#include "parse/parseProgram.h"
#include "referenceTrace.h"
#include "run/regList.h"
#include "testUtil.h"

namespace {

// A random but valid program: labels of every length and letter case, register
// and constant operands near the edges of the range, jumps forward and back.
std::string randomProgram(std::mt19937& rng, int minLines = 1, int maxLines = 30) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int32_t constants[] = {0,   1,   -1,   9,       -9,      10,   -10,   99,
                               100, 999, 1000, INT_MAX, INT_MIN, 2004, -2004, 123456789};
  int n = minLines + pick(maxLines - minLines + 1);
  std::vector<std::string> labels;
  std::vector<int> labelLine(static_cast<size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    if (pick(3) != 0) continue;
    std::string name(static_cast<size_t>(1 + pick(MAX_LABEL_LEN)), 'a');
    for (char& c : name) c = "aAbB_zZ9"[pick(8)];
    if (name[0] == '9') name[0] = '_';
    name += std::to_string(i);
    if (name.size() > MAX_LABEL_LEN) name = name.substr(name.size() - MAX_LABEL_LEN);
    if (isdigit(static_cast<unsigned char>(name[0]))) name[0] = 'q';
    labelLine[static_cast<size_t>(i)] = static_cast<int>(labels.size());
    labels.push_back(name);
  }
  auto reg = [&] { return pick(4) == 0 ? 250 + pick(7) : 1 + pick(8); };
  auto operand = [&]() -> std::string {
    if (pick(2) == 0) return "r" + std::to_string(reg());
    return pick(3) == 0 ? std::to_string(pick(2001) - 1000) : std::to_string(constants[pick(16)]);
  };
  std::string src;
  for (int i = 0; i < n; ++i) {
    if (pick(4) == 0) src += "\n";
    int l = labelLine[static_cast<size_t>(i)];
    if (l >= 0) src += labels[static_cast<size_t>(l)] + ": ";
    src += "sbn r" + std::to_string(reg()) + ", " + operand() + ", " + operand();
    if (!labels.empty() && pick(2) == 0)
      src += ", " + labels[static_cast<size_t>(pick(static_cast<int>(labels.size())))];
    src += "\n";
  }
  return src;
}

std::string randomList(std::mt19937& rng, bool withValues) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string list;
  int items = pick(6);
  for (int i = 0; i < items; ++i) {
    if (i > 0) list += pick(2) ? "," : ";";
    int lo = pick(3) == 0 ? 250 + pick(10) : pick(10);
    switch (pick(4)) {
      case 0:
        list += std::to_string(lo);
        break;
      case 1:
        list += std::to_string(lo) + "-" + std::to_string(lo + pick(8));
        break;
      case 2:
        list += "-" + std::to_string(pick(6));
        break;
      default:
        list += std::to_string(lo) + "-";
        break;
    }
    if (withValues) {
      list += "=" + std::to_string(static_cast<int32_t>(rng()));
    } else if (pick(2)) {
      list += "=" + std::string(static_cast<size_t>(pick(25)), "xY_=-"[pick(5)]);
    }
  }
  return list;
}

}  // namespace

TEST(TraceWriter, MatchesThePlainFormatter) {
  std::mt19937 rng(20261221);
  for (int round = 0; round < 300; ++round) {
    std::string source = randomProgram(rng);
    std::string init = randomList(rng, true), print = randomList(rng, false);
    bool withInit = rng() % 4 != 0, withPrint = rng() % 2 != 0;
    SCOPED_TRACE(source + "init " + (withInit ? init : "none") + " print " +
                 (withPrint ? print : "none"));

    Machine m;
    Capture report;
    ASSERT_TRUE(parseProgram(m, streamOf(source), report.f)) << report.text();
    m.setAllRegs(DEFAULT_REG_VALUE);
    bool showReg[MAX_REG + 1] = {};
    if (withInit)
      applyRegList(init.c_str(), report.f, true, m, showReg);
    else
      std::fill(showReg, showReg + MAX_REG + 1, true);
    if (withPrint) {
      std::fill(showReg, showReg + MAX_REG + 1, false);
      applyRegList(print.c_str(), report.f, false, m, showReg);
    }
    std::string fast, plain;
    traceBothWays(m, showReg, 400, fast, plain);
    ASSERT_EQ(fast, plain);
  }
}

// A lost write is reported by the call that hands the buffer to the stream: a
// line that still fits in the buffer is accepted, the flush that follows fails,
// and so does every later call.
// Programs longer than the writer's cache of rendered instructions: slots are
// evicted and refilled, and each line must still show its own instruction.
TEST(TraceWriter, MatchesThePlainFormatterOnLongPrograms) {
  std::mt19937 rng(1024);
  for (int round = 0; round < 12; ++round) {
    std::string source = randomProgram(rng, 1100, 3000);
    SCOPED_TRACE(round);
    Machine m;
    Capture report;
    ASSERT_TRUE(parseProgram(m, streamOf(source), report.f)) << report.text();
    m.setAllRegs(DEFAULT_REG_VALUE);
    bool showReg[MAX_REG + 1] = {};
    showReg[1] = showReg[2] = true;
    std::string fast, plain;
    traceBothWays(m, showReg, 20000, fast, plain);
    ASSERT_EQ(fast, plain);
  }
}

// Step numbers of every width the lab's runs reach (up to 10^12 and past
// 2^31), each alone and as the next of its predecessor, whose last digit the
// writer bumps in place: every line whole, no byte of it left unwritten.
TEST(TraceWriter, StepNumbersOfAnyWidth) {
  Machine m;
  Capture report;
  ASSERT_TRUE(parseProgram(m, streamOf("z: sbn r1, r1, -1, z\nsbn r2, 0, 0\n"), report.f));
  m.setAllRegs(DEFAULT_REG_VALUE);
  bool showReg[MAX_REG + 1] = {};
  showReg[1] = true;
  const int64_t numbers[] = {0,          9,          99,          100,          999,
                             9999,       99999999,   119999997,   999999999,    2147483647,
                             2147483648, 4294967296, 99999999999, 999999999999, 1000000000000};
  for (int64_t first : numbers) {
    for (int32_t at : {0, 1}) {
      SCOPED_TRACE(std::to_string(first) + " at " + std::to_string(at));
      std::string text;
      Capture plain;
      TraceWriter w(text, m, showReg);
      for (int64_t stepNo = first; stepNo < first + 3; ++stepNo) {
        m.jumped = at == 0;
        m.ip = at == 0 ? 0 : 2;
        ASSERT_TRUE(w.writeStep(stepNo, at));
        ASSERT_TRUE(referenceStep(plain.f, m, showReg, stepNo, at));
      }
      ASSERT_TRUE(w.flush());
      EXPECT_EQ(text, plain.text());
    }
  }
}

TEST(TraceWriter, ReportsAFailedWriteWhereItHappens) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  Machine m;
  Capture report;
  ASSERT_TRUE(parseProgram(m, streamOf("a: sbn r1, r1, 1, a\n"), report.f));
  m.setAllRegs(-1);
  bool showReg[MAX_REG + 1] = {};
  std::fill(showReg, showReg + MAX_REG + 1, true);

  {
    TraceWriter w(full, m, showReg);
    EXPECT_TRUE(w.writeInitial());
    EXPECT_EQ(runSteps(m, 3,
                       [&](const StepEvent& e) {
                         return w.writeStep(e.stepNo, e.at);
                       }),
              3);
    EXPECT_FALSE(w.flush());
    EXPECT_FALSE(w.writeStep(3, 0));
    EXPECT_FALSE(w.flush());
  }

  // A long trace fills the buffer: the step whose line finds it full fails,
  // well before the end of the run, and the run stops there.
  TraceWriter w(full, m, showReg);
  EXPECT_TRUE(w.writeInitial());
  m.ip = 0;
  int64_t done = runSteps(m, 100000, [&](const StepEvent& e) {
    return w.writeStep(e.stepNo, e.at);
  });
  EXPECT_GT(done, 10);
  EXPECT_LT(done, 1000);
  EXPECT_FALSE(w.writeStep(done, 0));
  EXPECT_FALSE(w.flush());
  std::fclose(full);
}
