// The debugger's model: where each move stops and why, what it refuses, what
// it holds as set, runs in blocks and the loop proof at the limit, and that
// every move is undone exactly.
#include "lab/debugger/Debugger.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "machine/lookup.h"
#include "machine/runSteps.h"
#include "testUtil.h"

namespace {

// Counts r1 down from 3; ends through line 5 after 12 steps.
const char* const COUNTDOWN =
    "zanka: sbn r1, r1, 1\n"
    "sbn r2, r1, 0, konec\n"
    "sbn r3, 0, 1, zanka\n"
    "\n"
    "konec: sbn r4, r4, r4\n";

// Never ends: the state after 2 steps recurs after 2 more.
const char* const ENDLESS = "a: sbn r1, r1, 0\nsbn r2, -1, 0, a\n";

}  // namespace

TEST(Debugger, MovesStopWhereAndWhyTheySay) {
  Machine m;
  loadReady(m, COUNTDOWN, {{1, 3}});
  Debugger d(m);
  EXPECT_EQ(d.lastStop().reason, StopReason::None);

  Stop s = d.forward(1);
  EXPECT_EQ(s.reason, StopReason::Step);
  EXPECT_EQ(d.steps(), 1);
  EXPECT_EQ(d.line(), 2);

  d.setWatch(2);
  s = d.continueForward();
  EXPECT_EQ(s.reason, StopReason::Watch);
  EXPECT_EQ(s.reg, 2);
  EXPECT_EQ(s.before, 2004);
  EXPECT_EQ(s.after, 2);
  EXPECT_EQ(d.steps(), 2);
  d.clearWatch(2);

  ASSERT_FALSE(d.setBreakpoint(5).refused());
  s = d.continueForward();
  EXPECT_EQ(s.reason, StopReason::Breakpoint);
  EXPECT_EQ(d.steps(), 11);
  EXPECT_EQ(d.line(), 5);

  s = d.continueForward();
  EXPECT_EQ(s.reason, StopReason::End);
  EXPECT_EQ(d.steps(), 12);
  EXPECT_TRUE(d.atEnd());
  EXPECT_EQ(d.line(), -1);
  s = d.forward(1);
  EXPECT_TRUE(s.refused());
  EXPECT_EQ(s.message, "Program se je ze koncal, po 12 korakih.");
  EXPECT_EQ(d.steps(), 12);

  // Back from the end, to the breakpoint and then, without it, to the start.
  s = d.continueBack();
  EXPECT_EQ(s.reason, StopReason::Breakpoint);
  EXPECT_EQ(d.steps(), 11);
  d.clearBreakpoint(5);
  d.setWatch(3);
  s = d.continueBack();
  EXPECT_EQ(s.reason, StopReason::Watch);
  EXPECT_EQ(s.before, 2004);  // the change just undone: 2004 to -1 in step 3
  EXPECT_EQ(s.after, -1);
  EXPECT_EQ(d.steps(), 2);
  EXPECT_EQ(m.reg[3], 2004);
  d.clearWatch(3);
  EXPECT_EQ(d.continueBack().reason, StopReason::Start);
  EXPECT_EQ(d.steps(), 0);
  EXPECT_EQ(d.back(1).message, "Smo na zacetku; nazaj ne gre.");
  EXPECT_EQ(d.continueBack().message, "Smo na zacetku; nazaj ne gre.");

  // Go to a step either way; past the end a goto stops at the end.
  EXPECT_EQ(d.goToStep(20).reason, StopReason::End);
  EXPECT_EQ(d.steps(), 12);
  EXPECT_EQ(d.goToStep(4).reason, StopReason::Step);
  EXPECT_EQ(d.steps(), 4);
  EXPECT_EQ(d.line(), 2);
  EXPECT_EQ(d.goToStep(MAX_STEPS + 1).message,
            "Korak mora biti med 0 in " + std::to_string(MAX_STEPS) + ".");

  // To a line: it stops before that line's instruction, or at what comes first.
  EXPECT_EQ(d.runToLine(5, 3).reason, StopReason::Running);
  EXPECT_EQ(d.steps(), 7);
  s = d.runToLine(5);
  EXPECT_EQ(s.reason, StopReason::Step);
  EXPECT_EQ(d.steps(), 11);
  EXPECT_EQ(d.runToLine(4).message, "V vrstici 4 ni ukaza.");
  d.goToStep(0);
  d.setBreakpoint(3);
  EXPECT_EQ(d.runToLine(5).reason, StopReason::Breakpoint);
  EXPECT_EQ(d.steps(), 2);

  // Counts below 1 and beyond the history are refused.
  EXPECT_EQ(d.forward(0).message, "Stevilo korakov mora biti vsaj 1.");
  EXPECT_EQ(d.back(0).message, "Stevilo korakov mora biti vsaj 1.");
  EXPECT_EQ(d.back(3).message, "Nazaj gre le se 2 koraka.");
  EXPECT_EQ(d.lastStop().message, "Nazaj gre le se 2 koraka.");
  EXPECT_EQ(d.steps(), 2);
}

// What is set is what the debugger accepted; a refusal says why and leaves
// nothing behind.
TEST(Debugger, BreakpointsAndWatchesAreHeldAsAccepted) {
  Machine m;
  loadReady(m, COUNTDOWN, {{1, 3}});
  Debugger d(m);
  struct Refused {
    Change change;
    const char* message;
  } refusals[] = {
      {d.setBreakpoint(4), "V vrstici 4 ni ukaza."},
      {d.setBreakpoint(0), "V vrstici 0 ni ukaza."},
      {d.setBreakpoint(6), "V vrstici 6 ni ukaza."},
      {d.setBreakpointAtLabel("nobody"), "Ni labele \"nobody\"."},
      {d.setBreakpointAtLabel(""), "Ni labele \"\"."},
      {d.clearBreakpoint(4), "V vrstici 4 ni ukaza."},
      {d.setWatch(0), "Register zunaj r1..r256: \"r0\"."},
      {d.setWatch(MAX_REG + 1), "Register zunaj r1..r256: \"r257\"."},
      {d.setRegister(0, 1), "Register zunaj r1..r256: \"r0\"."},
  };
  for (const Refused& r : refusals) {
    EXPECT_TRUE(r.change.refused()) << r.message;
    EXPECT_EQ(r.change.message, r.message);
  }
  EXPECT_TRUE(d.breakpoints().empty());
  EXPECT_TRUE(d.watches().empty());
  EXPECT_EQ(d.historySize(), 0u);

  Change c = d.setBreakpointAtLabel("KONEC");  // letter case aside, as the parser matches
  EXPECT_EQ(c.result, Change::Done);
  EXPECT_EQ(c.line, 5);
  EXPECT_EQ(d.setBreakpointAtLabel("konec").result, Change::AlreadySo);
  EXPECT_EQ(d.setWatch(2).result, Change::Done);
  EXPECT_EQ(d.setWatch(2).result, Change::AlreadySo);
  ASSERT_EQ(d.breakpoints().size(), 1u);
  EXPECT_EQ(d.breakpoints()[0].at, 3);
  EXPECT_EQ(d.watches(), std::vector<int>{2});
  EXPECT_EQ(d.clearBreakpoint(2).result, Change::AlreadySo);
  EXPECT_EQ(d.clearBreakpoint(5).result, Change::Done);
  EXPECT_TRUE(d.breakpoints().empty());

  // A condition is looked at with the registers as they stand before the line.
  RegisterCondition below2;
  std::string error;
  ASSERT_TRUE(parseRegisterCondition("r1 < 2", m, true, below2, error)) << error;
  d.clearWatch(2);
  d.setBreakpoint(1, below2);
  EXPECT_EQ(d.continueForward().reason, StopReason::Breakpoint);
  EXPECT_EQ(d.steps(), 6);
  EXPECT_EQ(m.reg[1], 1);
  ASSERT_TRUE(d.breakpoints()[0].condition.has_value());
}

// A continue in blocks stops as one unbounded continue does, and tells a
// block that met nothing from a stop; at the limit the loop is proved.
TEST(Debugger, ContinueRunsInBlocksAndProvesTheLoopAtTheLimit) {
  Machine m;
  loadReady(m, ENDLESS);
  Debugger d(m);
  d.setStepLimit(1000);
  int blocks = 0;
  Stop s;
  do {
    s = d.continueForward(100);
    ++blocks;
  } while (s.reason == StopReason::Running);
  EXPECT_EQ(blocks, 10);
  EXPECT_EQ(s.reason, StopReason::Loop);
  EXPECT_EQ(s.loopFrom, 2);
  EXPECT_EQ(s.loopLength, 2);
  EXPECT_EQ(d.steps(), 1000);
  EXPECT_TRUE(d.atLimit());
  EXPECT_EQ(d.continueForward().message, "Dosezena je meja 1000 korakov; naprej ne gre.");

  EXPECT_EQ(d.continueBack(300).reason, StopReason::Running);
  EXPECT_EQ(d.steps(), 700);

  // Stepping to the limit proves nothing; nor does a continue with proofs off.
  EXPECT_EQ(d.forward(300).reason, StopReason::Limit);
  d.goToStep(0);
  d.setProveLoops(false);
  EXPECT_EQ(d.continueForward().reason, StopReason::Limit);

  // With a register set by hand the run is proved from where it stands.
  d.setProveLoops(true);
  d.goToStep(0);
  d.setRegister(1, 5);
  s = d.continueForward();
  EXPECT_EQ(s.reason, StopReason::Loop);
  EXPECT_EQ(s.loopFrom, 1000);
  EXPECT_EQ(s.loopLength, 2);

  // An interrupt stops a run after the step it came in.
  volatile std::sig_atomic_t flag = 1;
  d.interruptWith(&flag);
  d.goToStep(0);
  EXPECT_EQ(d.continueForward().reason, StopReason::Interrupted);
  EXPECT_EQ(d.steps(), 1);
  EXPECT_EQ(d.forward(5).reason, StopReason::Interrupted);
  EXPECT_EQ(d.steps(), 2);
  EXPECT_EQ(d.continueBack().reason, StopReason::Interrupted);
  EXPECT_EQ(d.steps(), 1);
}

// Each move is undone record by record back to the states it passed, a
// register set by hand included.
TEST(Debugger, EveryMoveIsUndoneExactly) {
  Machine m;
  loadReady(m, COUNTDOWN, {{1, 3}});
  Debugger d(m);
  std::vector<MachineState> states{MachineState::of(m)};
  std::vector<int64_t> steps{0};
  std::vector<size_t> records{0};
  auto record = [&] {
    states.push_back(MachineState::of(m));
    steps.push_back(d.steps());
    records.push_back(d.historySize());
  };
  d.forward(2), record();
  ASSERT_FALSE(d.setRegister(7, -5).refused());
  record();
  EXPECT_EQ(m.reg[7], -5);
  d.forward(1), record();
  d.setRegister(1, 9), record();
  d.setRegister(1, 10), record();
  d.forward(1), record();
  ASSERT_EQ(d.historySize(), 7u);
  for (size_t k = states.size() - 1; k > 0; --k) {
    ASSERT_EQ(d.back(static_cast<int64_t>(records[k] - records[k - 1])).reason, StopReason::Step);
    EXPECT_EQ(MachineState::of(m), states[k - 1]) << "after undoing move " << k;
    EXPECT_EQ(d.steps(), steps[k - 1]);
  }
  EXPECT_EQ(d.historySize(), 0u);
}

TEST(Lookup, LineAndLabel) {
  Machine m;
  loadReady(m, COUNTDOWN);
  const std::pair<int64_t, int32_t> lines[] = {{1, 0}, {2, 1}, {3, 2}, {4, -1}, {5, 3},
                                               {0, -1}, {6, -1}, {-1, -1}, {INT64_MAX, -1}};
  for (auto [line, at] : lines) EXPECT_EQ(instructionAtLine(m, line), at) << line;
  ASSERT_NE(labelNamed(m.labels, "ZaNkA"), nullptr);
  EXPECT_EQ(labelNamed(m.labels, "ZaNkA")->inst, 0);
  EXPECT_EQ(labelNamed(m.labels, "konec")->inst, 3);
  for (std::string_view none : {std::string_view("nobody"), std::string_view(""),
                                std::string_view("konec\0x", 7), std::string_view("zanka ")})
    EXPECT_EQ(labelNamed(m.labels, none), nullptr);
  EXPECT_EQ(labelNamed(m.labels, std::string(MAX_LABEL_LEN + 1, 'z')), nullptr);

  Machine empty;
  loadReady(empty, "");
  EXPECT_EQ(instructionAtLine(empty, 1), -1);
}

// A front end that writes each step's trace line sees every step a move
// records, numbered from 0 across moves, with the machine standing after it;
// a breakpoint says whether a label's name set it.
TEST(Debugger, StepObserverAndBreakpointOrigin) {
  Machine m;
  loadReady(m, COUNTDOWN, {{1, 3}});
  Debugger d(m);
  std::vector<std::pair<int64_t, int32_t>> seen;  // step number, r1 after it
  d.setStepObserver([&](int64_t stepNo, const UndoRecord& step) {
    EXPECT_EQ(step.ip, d.history().back().ip);
    EXPECT_EQ(step.oldValue, d.history().back().oldValue);
    seen.emplace_back(stepNo, m.reg[1]);
  });
  d.forward(2);
  d.back(1);
  d.continueForward(2);
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int32_t>>{{0, 2}, {1, 2}, {1, 2}, {2, 2}}));
  d.goToStep(0);
  seen.clear();
  d.goToStep(12);
  ASSERT_EQ(seen.size(), 12u);
  EXPECT_EQ(seen.back(), (std::pair<int64_t, int32_t>{11, -1}));

  ASSERT_FALSE(d.setBreakpointAtLabel("konec").refused());
  ASSERT_FALSE(d.setBreakpoint(2).refused());
  std::vector<Breakpoint> held = d.breakpoints();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_FALSE(held[0].byLabel);
  EXPECT_TRUE(held[1].byLabel);
  // Set by its line too, the label's breakpoint stays beside the line's,
  // each with its condition, and each kind is cleared alone.
  RegisterCondition is1;
  std::string error;
  ASSERT_TRUE(parseRegisterCondition("r1 == 1", m, true, is1, error)) << error;
  d.goToStep(0);
  d.clearBreakpoints();
  ASSERT_FALSE(d.setBreakpointAtLabel("zanka", is1).refused());
  ASSERT_FALSE(d.setBreakpoint(1).refused());
  held = d.breakpoints();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_FALSE(held[0].byLabel || held[0].condition);
  EXPECT_TRUE(held[1].byLabel && held[1].condition);
  d.clearBreakpoints(false);
  EXPECT_EQ(d.continueForward().reason, StopReason::Breakpoint);
  EXPECT_EQ(m.reg[1], 1);
  d.clearBreakpoints(true);
  EXPECT_TRUE(d.breakpoints().empty());
  // Clearing the place clears both kinds there.
  d.setBreakpointAtLabel("konec");
  d.setBreakpoint(5);
  EXPECT_EQ(d.clearBreakpoint(5).result, Change::Done);
  EXPECT_FALSE(d.hasBreakpoint(3));
}
