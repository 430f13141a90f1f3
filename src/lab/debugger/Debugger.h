#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lab/analysis/RegisterCondition.h"
#include "machine/Machine.h"
#include "machine/limits.h"
#include "machine/runSteps.h"

// One undone-able change of the machine: a step, or a register set by hand.
// A step writes exactly one register, so the register, its old value and the
// old instruction index bring the machine back; 12 bytes, so the history of a
// whole run of a million steps takes 12 MB.
struct UndoRecord {
  int32_t ip;        // the instruction index before the change
  int32_t oldValue;  // what the register held before it
  uint16_t reg;      // the register changed
  uint16_t kind;     // STEP, JUMPED_STEP or SET
  static constexpr uint16_t STEP = 0, JUMPED_STEP = 1, SET = 2;
};
static_assert(sizeof(UndoRecord) == 12);

// Why a move stopped where it did.
enum class StopReason {
  None,         // nothing has moved yet
  Step,         // the steps asked for are done (a step, back, goto, a run to a line)
  Breakpoint,   // before an instruction with a breakpoint whose condition holds
  Watch,        // a watched register changed: Stop::reg from before to after
  Start,        // going back, at the start of the run
  End,          // past the program's last instruction
  Limit,        // at the step limit, with no loop proved
  Loop,         // at the step limit, with the loop proved: Stop::loopFrom, loopLength
  Interrupted,  // the interrupt flag was set during the run
  Running,      // a continue's block of steps ran out with nothing to stop at: call again
  Refused,      // the move was not made: Stop::message says why
};

// What a move returns. Watch going forwards: reg changed from before to after
// in the step just done; going back: in the change just undone (the machine
// stands before it). Loop: the state after loopFrom steps recurs after
// loopLength more, so the program never ends.
struct Stop {
  StopReason reason = StopReason::None;
  int reg = 0;
  int32_t before = 0, after = 0;
  int64_t loopFrom = -1, loopLength = 0;
  std::string message;  // Refused: the refusal, one Slovene sentence

  bool refused() const { return reason == StopReason::Refused; }
  static Stop of(StopReason reason) {
    Stop s;
    s.reason = reason;
    return s;
  }
  static Stop refusal(std::string why) {
    Stop s;
    s.reason = StopReason::Refused;
    s.message = std::move(why);
    return s;
  }
};

// What setting or clearing a breakpoint, a watch or a register did.
struct Change {
  enum Result { Done, AlreadySo, Refused } result = Done;
  int32_t at = -1;      // a breakpoint's instruction index
  int64_t line = -1;    // and its source line
  int reg = 0;          // a watch's or set's register
  std::string message;  // Refused: the refusal

  bool refused() const { return result == Refused; }
  static Change refusal(std::string why) {
    Change c;
    c.result = Refused;
    c.message = std::move(why);
    return c;
  }
};

// A breakpoint as held: the instruction, its line, its condition if any, and
// whether it was set by a label's name. An instruction holds at most one of
// each kind, each with its own condition, so a front end that keeps line and
// label breakpoints in two lists replaces each list alone.
struct Breakpoint {
  int32_t at;
  int64_t line;
  std::optional<RegisterCondition> condition;
  bool byLabel = false;
};

// A run of a loaded program under a person's hand, with no text of its own:
// it moves forwards and backwards, stops at breakpoints and on register
// changes, and says why it stopped. Every move is undone-able; the history
// holds one record per step and per register set.
//
// The machine must be ready to run (registers set, ip 0) and outlive the
// debugger, which is its only writer while it lives.
//
// A front end that must stay responsive (a protocol server answering Pause)
// runs continueForward, continueBack and runToLine in blocks: with maxSteps,
// a move that meets nothing to stop at returns Running, and the caller
// decides between blocks whether to go on:
//
//   Stop s;
//   do s = debugger.continueForward(BLOCK);
//   while (s.reason == StopReason::Running && !pauseAsked());
//   // Running here: paused where it stands; anything else: why it stopped.
//
// A Refused stop leaves everything as it was. Breakpoints, watches and
// registers are set by index (an instruction, a register) or by what a person
// names (a source line, a label); what is held is read back with
// breakpoints() and watches(), so a front end keeps no copy of its own.
// Messages for a person (refusals) are Slovene sentences; everything else is
// a value.
struct Debugger {
  static constexpr int64_t NO_BOUND = INT64_MAX;

  explicit Debugger(Machine& machine);
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;

  // --- Settings.
  // Moves no further than this many steps (at most, and by default, the
  // simulator's limit, MAX_STEPS).
  void setStepLimit(int64_t limit);
  int64_t stepLimit() const { return limit; }
  // A flag that a signal handler sets to stop a run where it stands (Ctrl-C);
  // the debugger only reads it.
  void interruptWith(volatile std::sig_atomic_t* flag) { interrupt = flag; }
  // When a continue reaches the step limit, whether the run's loop proof is
  // asked (one more run of up to the limit's steps); a proved loop stops with
  // Loop instead of Limit. On by default.
  void setProveLoops(bool prove) { proveLoops = prove; }
  // A condition beside the breakpoints' own: with it, a run stops at a
  // breakpoint only where it returns true too; called with the instruction
  // index, the machine standing before it.
  void setBreakCondition(std::function<bool(int32_t at)> condition) {
    extraCondition = std::move(condition);
  }
  // A function called after every step a move makes and records, the machine
  // standing after it, with the step's number (from 0) and its record: for a
  // front end that writes each step's trace line. None by default.
  void setStepObserver(std::function<void(int64_t stepNo, const UndoRecord& step)> observer) {
    stepObserver = std::move(observer);
  }

  // --- Moves. Each returns where and why it stopped, or a refusal.
  // n steps (n >= 1), stopping only at the end, the limit or an interrupt.
  Stop forward(int64_t n);
  // Undoes n records (steps and sets, n >= 1).
  Stop back(int64_t n);
  // Runs until a breakpoint, a watched register's change, the end, the limit
  // or an interrupt; after maxSteps steps with none of those, Running.
  Stop continueForward(int64_t maxSteps = NO_BOUND);
  // The same backwards, at most back to the start; after maxRecords records
  // undone with nothing to stop at, Running.
  Stop continueBack(int64_t maxRecords = NO_BOUND);
  // To the state after `step` steps, forwards or backwards; forwards it
  // stops only at the end or an interrupt (End before the step is reached
  // when the program ends first).
  Stop goToStep(int64_t step);
  // Runs as continueForward does, and also stops (with Step) before the
  // instruction of source line `line`; in blocks as continueForward.
  Stop runToLine(int64_t line, int64_t maxSteps = NO_BOUND);

  // --- Breakpoints, watches, registers.
  // By a line or an instruction index: a breakpoint of that place.
  Change setBreakpoint(int64_t line, std::optional<RegisterCondition> condition = {});
  Change setBreakpointAt(int32_t at, std::optional<RegisterCondition> condition = {});
  // By a label's name: a breakpoint of the label, beside any of its place.
  Change setBreakpointAtLabel(std::string_view label,
                              std::optional<RegisterCondition> condition = {});
  // Clearing a place clears both kinds there.
  Change clearBreakpoint(int64_t line);
  Change clearBreakpointAt(int32_t at);
  void clearBreakpoints();
  // Clears the breakpoints of one kind, those set by a label's name or the others.
  void clearBreakpoints(bool labels);
  Change setWatch(int reg);
  Change clearWatch(int reg);
  // Sets a register by hand; back undoes it as one record.
  Change setRegister(int reg, int32_t value);

  // --- State.
  int64_t steps() const { return stepNo; }  // steps done, sets not counted
  int32_t ip() const { return m.ip; }
  // The source line of the next instruction, or -1 past the last one.
  int64_t line() const { return atEnd() ? -1 : m.inst[m.ip].line; }
  bool atEnd() const { return m.ip == m.nInst; }
  bool atLimit() const { return stepNo == limit; }
  const int32_t* registers() const { return m.reg; }  // MAX_REG + 1 slots
  const Machine& machine() const { return m; }
  const std::vector<UndoRecord>& history() const { return undo; }
  size_t historySize() const { return undo.size(); }
  // The last step done (not a set): its record, or nullptr at step 0.
  const UndoRecord* lastStep() const;
  bool hasBreakpoint(int32_t at) const {
    return byPlace[static_cast<size_t>(at)].set || byLabel[static_cast<size_t>(at)].set;
  }
  // Whether a run stops before instruction `at` for a breakpoint, the machine
  // standing as it does: one is set there and its condition holds.
  bool breakpointHolds(int32_t at) const { return stopsAt(at); }
  std::vector<Breakpoint> breakpoints() const;  // in line order, a place's before a label's
  bool watching(int reg) const { return watched[reg]; }
  std::vector<int> watches() const;  // ascending
  // The last move's stop.
  const Stop& lastStop() const { return stop; }

 private:
  Machine& m;
  std::vector<UndoRecord> undo;
  int64_t stepNo = 0;
  int64_t limit = MAX_STEPS;
  struct BreakSlot {
    bool set = false;
    std::optional<RegisterCondition> condition;
  };
  std::vector<BreakSlot> byPlace, byLabel;  // per instruction
  bool watched[MAX_REG + 1] = {};
  volatile std::sig_atomic_t* interrupt = nullptr;
  bool proveLoops = true;
  std::function<bool(int32_t)> extraCondition;
  std::function<void(int64_t, const UndoRecord&)> stepObserver;
  MachineState startState;
  Stop stop;

  bool interrupted() const { return interrupt != nullptr && *interrupt != 0; }
  bool stopsAt(int32_t at) const;
  bool slotHolds(const BreakSlot& slot) const;
  Change setSlot(std::vector<BreakSlot>& slots, int32_t at,
                 std::optional<RegisterCondition> condition);
  Stop refuseForward() const;
  Stop run(int64_t maxSteps, bool stopping, int32_t untilAt);
  void undoOne();
  Stop atLimitStop();
  Stop done(Stop s) { return stop = std::move(s); }
};
