#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/LabelTable.h"
#include "machine/check.h"
#include "machine/limits.h"

// One parsed sbn line: op1 := op2 - op3, then jump to target if the result is negative.
struct Instruction {
  bool op2IsReg = true;     // op2 is a register number, else a constant
  bool op3IsReg = true;     // op3 is a register number, else a constant
  int32_t op1 = -1;         // destination register, 1..MAX_REG
  int32_t op2 = -1;         // minuend: register number or constant
  int32_t op3 = -1;         // subtrahend: register number or constant
  int64_t line = -1;        // source line number, from 1; a file may hold more than 2^31 lines
  Label* target = nullptr;  // jump target, owned by the label table
  Label* label = nullptr;   // label defined on this line, owned by the label table
};

// The instruction records of a loaded program, as many as it has and one
// default record past the last, so that a machine costs memory in proportion
// to its program. inst[i] and get() read them as the block of MAX_INST
// records they once were.
struct InstructionBlock {
  std::vector<Instruction> records = std::vector<Instruction>(1);

  Instruction& operator[](size_t i) { return records[i]; }
  const Instruction& operator[](size_t i) const { return records[i]; }
  Instruction* get() { return records.data(); }
  const Instruction* get() const { return records.data(); }
  // Puts `in` at index `at`, growing the block to at + 1 records and the
  // default one past them where it is shorter.
  void store(size_t at, const Instruction& in) {
    if (records.size() < at + 2) records.resize(at + 2);
    records[at] = in;
  }
  void reset() { std::vector<Instruction>().swap(records); }
};

// The simulated computer with its loaded program. Built once per run and never
// copied; it owns the instruction block, the label table and the display names.
struct Machine {
  InstructionBlock inst;  // 0..nInst-1 are loaded, at most MAX_INST
  int32_t nInst = 0;
  int32_t ip = 0;  // index of the next instruction to execute
  LabelTable labels;
  int32_t reg[MAX_REG + 1];                         // slot 0 is never named by an instruction
  std::optional<std::string> regName[MAX_REG + 1];  // display names; an empty name is set
  bool jumped = false;                              // whether the last step took its jump

  // Builds the label table and an empty instruction block.
  Machine();
  // Releases the display names, then the instruction block, then the label table.
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Sets all MAX_REG + 1 register slots, slot 0 included, to value.
  void setAllRegs(int32_t value);

  // Executes inst[ip]: stores the wrapped difference, then jumps to the target
  // when the stored value is negative, else moves to the next instruction.
  // Inline: the run driver calls it once per step of up to a million steps.
  void step() {
    PLAVEC_CHECK(0 <= ip && ip < nInst);
    jumped = stepRegisters(inst[ip], ip, reg);
  }

  // The step of `in`, standing at index ip, on any register file: the machine's
  // own, or another state of the same program that a caller runs beside it.
  // Returns whether it jumped.
  static bool stepRegisters(const Instruction& in, int32_t& ip, int32_t* reg) {
    uint32_t x = static_cast<uint32_t>(in.op2IsReg ? reg[in.op2] : in.op2);
    uint32_t y = static_cast<uint32_t>(in.op3IsReg ? reg[in.op3] : in.op3);
    int32_t result = static_cast<int32_t>(x - y);  // wraps modulo 2^32
    bool jump = result < 0 && in.target != nullptr;
    int32_t next = jump ? in.target->inst : ip + 1;  // read before reg is written
    reg[in.op1] = result;
    ip = next;
    return jump;
  }
};
