/*
 * Runs a Machine forwards and backwards by keeping an undo record for each step and each register
 * set by hand. Forward moves go through run(), which pushes the records; backward moves pop them
 * with undoOne(), so stepNo stays equal to the number of step records on the stack. Breakpoints
 * and watched registers are tested in both directions. Moves answer with a Stop, passed through
 * done(), while changes of breakpoints, watches and registers answer with a Change.
 */
#include "lab/debugger/Debugger.h"

#include <algorithm>

#include "lab/analysis/RunAnalysis.h"
#include "lab/common/places.h"
#include "lab/common/words.h"
#include "machine/lookup.h"

// The breakpoint tables have one slot more than there are instructions, for the position past the
// last one. The start state is taken here, so the machine must stand at its start when the
// Debugger is made.
Debugger::Debugger(Machine& machine)
    : m(machine),
      byPlace(static_cast<size_t>(machine.nInst) + 1),
      byLabel(static_cast<size_t>(machine.nInst) + 1),
      startState(MachineState::of(machine)) {}

void Debugger::setStepLimit(int64_t steps) {
  // The limit can be lowered but not raised above MAX_STEPS.
  limit = std::min<int64_t>(steps, MAX_STEPS);
}

bool Debugger::slotHolds(const BreakSlot& slot) const {
  // A condition is worked out on the registers as they are now, before the instruction runs. A
  // slot without one holds whenever it is set.
  return slot.set && (!slot.condition || evaluateCondition(*slot.condition, m) != 0);
}

// One of the two slots is enough, so a label breakpoint can stop where the line's own condition
// fails. The extra condition can only hold a stop back, and it is asked only after a slot holds.
bool Debugger::stopsAt(int32_t at) const {
  return (slotHolds(byPlace[static_cast<size_t>(at)]) ||
          slotHolds(byLabel[static_cast<size_t>(at)])) &&
         (!extraCondition || extraCondition(at));
}

// Skips registers set by hand, which are not steps. The pointer leads into the undo stack and is
// good only until that stack next changes.
const UndoRecord* Debugger::lastStep() const {
  auto last = std::find_if(undo.rbegin(), undo.rend(),
                           [](const UndoRecord& r) { return r.kind != UndoRecord::SET; });
  return last == undo.rend() ? nullptr : &*last;
}

// Moving forwards needs a next instruction and room below the step limit.
Stop Debugger::refuseForward() const {
  if (atEnd()) return Stop::refusal("Program se je ze koncal, po " + stepsLocative(stepNo) + ".");
  if (atLimit())
    return Stop::refusal("Dosezena je meja " + std::to_string(limit) + " korakov; naprej ne gre.");
  return Stop{};
}

// Steps forwards at most maxSteps times, and never past the step limit,
// recording each step. When stopping, a run also stops before an instruction
// with a breakpoint that holds, before instruction untilAt, and after a step
// that changed a watched register. An interrupt stops any run.
Stop Debugger::run(int64_t maxSteps, bool stopping, int32_t untilAt) {
  // Stops the run at the limit: with a limit of 1000 and 990 steps done, a request for 50 becomes
  // 10.
  maxSteps = std::min(maxSteps, limit - stepNo);
  int changed = 0;
  int32_t before = 0;
  bool stoppedByInterrupt = false, atBreak = false, atLine = false;
  int64_t n = runSteps(m, maxSteps, [&](const StepEvent& e) {
    // Called after the step is done: e.at is where it began, m.ip is already the next place, and
    // m.reg holds the new value beside e.oldValue. Returning false ends the run.
    const Instruction& in = m.inst[e.at];
    UndoRecord record{e.at, e.oldValue, static_cast<uint16_t>(in.op1),
                      m.jumped ? UndoRecord::JUMPED_STEP : UndoRecord::STEP};
    undo.push_back(record);
    // stepNo is brought up to date after the whole run, so in here it is still the count from
    // before it, and e.stepNo is added.
    if (stepObserver) stepObserver(stepNo + e.stepNo, record);
    // Tested after the record is pushed, so the step can be undone, and before `stopping`, so
    // plain counted runs can be interrupted too.
    if (interrupted()) {
      stoppedByInterrupt = true;
      return false;
    }
    if (!stopping) return true;
    // Writing the same value again is no change and does not stop. The watch comes before the
    // breakpoint, so a step that meets both is reported as a watch.
    if (watched[in.op1] && m.reg[in.op1] != e.oldValue) {
      changed = in.op1;
      before = e.oldValue;
      return false;
    }
    // Past the last instruction there is nothing to break at; the run ends by itself.
    if (m.ip == m.nInst) return true;
    // Places are tested after a step, so a run that starts on a breakpoint leaves it instead of
    // stopping at once. An untilAt of -1 matches no place.
    atBreak = stopsAt(m.ip);
    atLine = !atBreak && m.ip == untilAt;
    return !atBreak && !atLine;
  });
  stepNo += n;
  Stop s;
  // Several reasons can hold at once and the first here wins. Registers count from 1, so 0 can
  // mean that none changed. An interrupt on the program's last step is reported as the end.
  if (changed != 0) {
    s.reason = StopReason::Watch;
    s.reg = changed;
    s.before = before;
    s.after = m.reg[changed];
  } else if (atBreak) {
    s.reason = StopReason::Breakpoint;
  } else if (stoppedByInterrupt && !atEnd()) {
    s.reason = StopReason::Interrupted;
  } else if (atEnd()) {
    s.reason = StopReason::End;
  } else if (atLimit()) {
    return stopping && proveLoops ? atLimitStop() : Stop::of(StopReason::Limit);
  } else {
    // Running means that a stopping run used up its maxSteps without a reason to stop; Step covers
    // counted runs and arrival at untilAt.
    s.reason = stopping && !atLine ? StopReason::Running : StopReason::Step;
  }
  return s;
}

// At the limit: Loop when the run's analysis proves that the program never
// ends. A run with registers set by hand is no run of the program from its
// start, so it is proved from where it stands.
Stop Debugger::atLimitStop() {
  // Looks at the records still on the stack, so a register change that has been undone no longer
  // counts.
  bool setByHand = std::any_of(undo.begin(), undo.end(),
                               [](const UndoRecord& r) { return r.kind == UndoRecord::SET; });
  ProgramRun programRun(m);
  RunAnalysis a = analyzeRun(programRun, setByHand ? MachineState::of(m) : startState, limit);
  Stop s = Stop::of(StopReason::Limit);
  if (a.outcome == Outcome::Loops) {
    s.reason = StopReason::Loop;
    // The analysis counts from the state it was given. Proved from where the run stands, at step
    // 1000, a loop from its step 4 begins at step 1004; proved from the start, nothing is added.
    s.loopFrom = (setByHand ? stepNo : 0) + a.loopFrom;
    s.loopLength = a.loopLength;
  }
  return s;
}

// The stack must not be empty. A record of a register set by hand puts the value back but takes no
// step off the count, and its ip is the one the run already had.
void Debugger::undoOne() {
  UndoRecord r = undo.back();
  undo.pop_back();
  m.reg[r.reg] = r.oldValue;
  m.ip = r.ip;
  if (r.kind != UndoRecord::SET) --stepNo;
}

Stop Debugger::forward(int64_t n) {
  if (n < 1) return done(Stop::refusal("Stevilo korakov mora biti vsaj 1."));
  if (Stop refused = refuseForward(); refused.refused()) return done(std::move(refused));
  return done(run(n, false, -1));
}

// Counts records and not steps: after two steps and a set, going back 2 undoes the set and one
// step. A count larger than the stack is refused whole, with nothing undone.
Stop Debugger::back(int64_t n) {
  if (n < 1) return done(Stop::refusal("Stevilo korakov mora biti vsaj 1."));
  if (undo.empty()) return done(Stop::refusal("Smo na zacetku; nazaj ne gre."));
  if (static_cast<uint64_t>(n) > undo.size())
    return done(
        Stop::refusal("Nazaj gre le se " + stepsText(static_cast<int64_t>(undo.size())) + "."));
  for (int64_t i = 0; i < n; ++i) undoOne();
  return done(Stop::of(StopReason::Step));
}

Stop Debugger::continueForward(int64_t maxSteps) {
  if (Stop refused = refuseForward(); refused.refused()) return done(std::move(refused));
  return done(run(maxSteps, true, -1));
}

Stop Debugger::runToLine(int64_t line, int64_t maxSteps) {
  int32_t at = instructionAtLine(m, line);
  if (at < 0) return done(Stop::refusal(noInstructionMessage(std::to_string(line))));
  if (Stop refused = refuseForward(); refused.refused()) return done(std::move(refused));
  return done(run(maxSteps, true, at));
}

// Undoes until the change just undone was one of a watched register, the next
// instruction has a breakpoint, the run is back at its start, or an interrupt
// comes.
Stop Debugger::continueBack(int64_t maxRecords) {
  if (undo.empty()) return done(Stop::refusal("Smo na zacetku; nazaj ne gre."));
  for (int64_t k = 0; k < maxRecords && !undo.empty(); ++k) {
    // The record and the present value are kept first, since undoOne() removes the one and
    // overwrites the other.
    UndoRecord r = undo.back();
    int32_t now = m.reg[r.reg];
    undoOne();
    if (watched[r.reg] && now != r.oldValue) {
      Stop s = Stop::of(StopReason::Watch);
      s.reg = r.reg;
      // Given in program order, the older value first, as run() does.
      s.before = r.oldValue;
      s.after = now;
      return done(std::move(s));
    }
    // Undoing a set does not move the run, so a breakpoint at the same place is not reported again
    // for it.
    if (r.kind != UndoRecord::SET && stopsAt(m.ip)) return done(Stop::of(StopReason::Breakpoint));
    // With nothing left to undo, an interrupt gives way to the start, reported below.
    if (interrupted() && !undo.empty()) return done(Stop::of(StopReason::Interrupted));
  }
  return done(Stop::of(undo.empty() ? StopReason::Start : StopReason::Running));
}

Stop Debugger::goToStep(int64_t target) {
  if (target < 0 || target > limit)
    return done(Stop::refusal("Korak mora biti med 0 in " + std::to_string(limit) + "."));
  if (target <= stepNo) {
    while (stepNo > target) undoOne();
    return done(Stop::of(StopReason::Step));
  }
  // A counted run, so breakpoints and watches do not stop it on the way.
  return done(run(target - stepNo, false, -1));
}

namespace {

Change noInstructionAt(int32_t at) {
  return Change::refusal("Ni ukaza " + std::to_string(at) + ".");
}

Change noInstructionAtLine(int64_t line) {
  Change c = Change::refusal(noInstructionMessage(std::to_string(line)));
  c.line = line;
  return c;
}

}  // namespace

Change Debugger::setSlot(std::vector<BreakSlot>& slots, int32_t at,
                         std::optional<RegisterCondition> condition) {
  Change c;
  if (at < 0 || at >= m.nInst) return noInstructionAt(at);
  c.at = at;
  c.line = m.inst[at].line;
  BreakSlot& slot = slots[static_cast<size_t>(at)];
  // Setting a breakpoint again is reported as already so, yet its condition is still replaced by
  // the new one, or removed if none is given.
  if (slot.set) c.result = Change::AlreadySo;
  slot.set = true;
  slot.condition = std::move(condition);
  return c;
}

Change Debugger::setBreakpointAt(int32_t at, std::optional<RegisterCondition> condition) {
  return setSlot(byPlace, at, std::move(condition));
}

Change Debugger::setBreakpoint(int64_t line, std::optional<RegisterCondition> condition) {
  int32_t at = instructionAtLine(m, line);
  if (at < 0) return noInstructionAtLine(line);
  return setBreakpointAt(at, std::move(condition));
}

// Kept apart from breakpoints set by line, so each kind can be cleared without the other. Labels
// at the same instruction share one slot, where the latest condition counts.
Change Debugger::setBreakpointAtLabel(std::string_view label,
                                      std::optional<RegisterCondition> condition) {
  const Label* found = labelNamed(m.labels, label);
  if (found == nullptr || found->inst < 0) return Change::refusal(noLabelMessage(label));
  return setSlot(byLabel, found->inst, std::move(condition));
}

Change Debugger::clearBreakpointAt(int32_t at) {
  Change c;
  if (at < 0 || at >= m.nInst) return noInstructionAt(at);
  c.at = at;
  c.line = m.inst[at].line;
  if (!hasBreakpoint(at)) c.result = Change::AlreadySo;
  // Both kinds go, whichever way the breakpoint was set.
  byPlace[static_cast<size_t>(at)] = BreakSlot{};
  byLabel[static_cast<size_t>(at)] = BreakSlot{};
  return c;
}

Change Debugger::clearBreakpoint(int64_t line) {
  int32_t at = instructionAtLine(m, line);
  if (at < 0) return noInstructionAtLine(line);
  return clearBreakpointAt(at);
}

void Debugger::clearBreakpoints() {
  clearBreakpoints(false);
  clearBreakpoints(true);
}

void Debugger::clearBreakpoints(bool labels) {
  std::vector<BreakSlot>& slots = labels ? byLabel : byPlace;
  std::fill(slots.begin(), slots.end(), BreakSlot{});
}

// In instruction order, the line's breakpoint before the label's; an instruction with both appears
// twice.
std::vector<Breakpoint> Debugger::breakpoints() const {
  std::vector<Breakpoint> held;
  for (int32_t i = 0; i < m.nInst; ++i)
    for (bool labels : {false, true})
      if (const BreakSlot& slot = (labels ? byLabel : byPlace)[static_cast<size_t>(i)]; slot.set)
        held.push_back({i, m.inst[i].line, slot.condition, labels});
  return held;
}

namespace {

Change registerOutOfRange(int reg) {
  Change c = Change::refusal(registerOutOfRangeMessage(registerName(reg)));
  c.reg = reg;
  return c;
}

}  // namespace

Change Debugger::setWatch(int reg) {
  if (reg < 1 || reg > MAX_REG) return registerOutOfRange(reg);
  Change c;
  c.reg = reg;
  if (watched[reg]) c.result = Change::AlreadySo;
  watched[reg] = true;
  return c;
}

Change Debugger::clearWatch(int reg) {
  if (reg < 1 || reg > MAX_REG) return registerOutOfRange(reg);
  Change c;
  c.reg = reg;
  if (!watched[reg]) c.result = Change::AlreadySo;
  watched[reg] = false;
  return c;
}

std::vector<int> Debugger::watches() const {
  std::vector<int> regs;
  for (int r = 1; r <= MAX_REG; ++r)
    if (watched[r]) regs.push_back(r);
  return regs;
}

Change Debugger::setRegister(int reg, int32_t value) {
  if (reg < 1 || reg > MAX_REG) return registerOutOfRange(reg);
  // Recorded before the write, while the old value is still there, and even when the value stays
  // the same. The SET kind keeps it out of the step count and makes atLimitStop() prove a loop
  // from the present state.
  undo.push_back(UndoRecord{m.ip, m.reg[reg], static_cast<uint16_t>(reg), UndoRecord::SET});
  m.reg[reg] = value;
  Change c;
  c.reg = reg;
  return c;
}
