#pragma once

#include <cstdint>
#include <cstring>

#include "machine/Machine.h"

// What one executed step did, handed to the observer of runSteps right after it.
// The machine already holds the state after the step: ip, jumped, and the new
// value of the written register, inst[at].op1.
struct StepEvent {
  int64_t stepNo;    // 0 for the first step of the run
  int32_t at;        // index of the instruction just executed
  int32_t oldValue;  // what the written register held before the step
};

// Steps the machine from where it stands until ip reaches nInst, maxSteps steps
// have run, or the observer returns false (after the step it was shown).
// firstStepNo numbers the first step, so a run can go on from a saved state.
// Returns the number of steps executed.
//
// The observer is a template parameter, so a plain lambda is inlined into the
// loop and what it does not read costs nothing.
//
// The machine is a Machine or a ProgramRun (below): anything with inst,
// nInst, ip, reg, jumped and step() as the Machine has them.
template <typename AnyMachine, typename Observer>
int64_t runSteps(AnyMachine& machine, int64_t maxSteps, Observer&& observe,
                 int64_t firstStepNo = 0) {
  int64_t done = 0;
  while (done < maxSteps && machine.ip != machine.nInst) {
    int32_t at = static_cast<int32_t>(machine.ip);
    int32_t oldValue = machine.reg[machine.inst[at].op1];
    machine.step();
    ++done;
    if (!observe(StepEvent{firstStepNo + done - 1, at, oldValue})) break;
  }
  return done;
}

// The part of a machine that a run changes: the instruction index and every
// register slot. Saving and restoring it lets a caller rerun a loaded program,
// or go on from any point, without parsing it again.
struct MachineState {
  int32_t ip = 0;
  int32_t reg[MAX_REG + 1] = {};

  template <typename AnyMachine>
  static MachineState of(const AnyMachine& machine) {
    MachineState s;
    s.ip = static_cast<int32_t>(machine.ip);
    std::memcpy(s.reg, machine.reg, sizeof s.reg);
    return s;
  }
  template <typename AnyMachine>
  void restore(AnyMachine& machine) const {
    machine.ip = ip;
    std::memcpy(machine.reg, reg, sizeof reg);
  }
  bool operator==(const MachineState& other) const {
    return ip == other.ip && std::memcmp(reg, other.reg, sizeof reg) == 0;
  }
};

// A run of a loaded program on registers of its own. The instructions are the
// machine's, only read, so any number of runs of one program can go on side by
// side (on several threads, say) from one load; the machine must outlive them.
struct ProgramRun {
  // ip, nInst and jumped have types that no register (int32_t) and no count
  // (uint64_t) can alias, so the compiler keeps them in registers across a
  // step's stores instead of reloading them.
  const Instruction* inst;
  long long nInst;
  long long ip;
  int32_t reg[MAX_REG + 1];
  uint16_t jumped = 0;

  // A run standing where the machine stands, with its registers.
  explicit ProgramRun(const Machine& machine)
      : inst(machine.inst.get()), nInst(machine.nInst), ip(machine.ip) {
    std::memcpy(reg, machine.reg, sizeof reg);
  }

  // The machine's step, on this run's registers.
  void step() {
    PLAVEC_CHECK(0 <= ip && ip < nInst);
    int32_t at = static_cast<int32_t>(ip);
    jumped = Machine::stepRegisters(inst[at], at, reg);
    ip = at;
  }
};
