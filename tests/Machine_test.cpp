/*
 * Checks single steps of a machine whose instruction subtracts its third operand from its second,
 * stores the difference in a register and jumps to its target when that difference is negative.
 * The tests parse no source: they store records by index, set nInst and the registers, then call
 * step and read reg, jumped and ip. A label used as a target must have its inst set by hand,
 * because find creates it with no position.
 */
#include "machine/Machine.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Machine, FreshMachineDefaults) {
  Machine m;
  EXPECT_EQ(m.nInst, 0);
  EXPECT_EQ(m.ip, 0);
  for (const auto& name : m.regName) EXPECT_FALSE(name.has_value());
  // No program: one default record, the one past the last loaded.
  ASSERT_EQ(m.inst.records.size(), 1u);
  const Instruction& in = m.inst[0];
  EXPECT_TRUE(in.op2IsReg && in.op3IsReg);
  EXPECT_TRUE(in.op1 == -1 && in.op2 == -1 && in.op3 == -1 && in.line == -1);
  EXPECT_TRUE(in.target == nullptr && in.label == nullptr);
  m.setAllRegs(DEFAULT_REG_VALUE);
  for (int32_t v : m.reg) EXPECT_EQ(v, 2004);
}

namespace {

// The line and label fields keep their defaults. With constants, make(1, false, 5, false, 7) means
// r1 := 5 - 7.
Instruction make(int32_t op1, bool op2IsReg, int32_t op2, bool op3IsReg, int32_t op3,
                 Label* target = nullptr) {
  Instruction in;
  in.op1 = op1;
  in.op2IsReg = op2IsReg;
  in.op2 = op2;
  in.op3IsReg = op3IsReg;
  in.op3 = op3;
  in.target = target;
  return in;
}

}  // namespace

// One instruction at index 1 of a three-instruction program, with a target label
// at index 0 where asked; r1 = a, r2 = b before the step.
TEST(Machine, StepTable) {
  constexpr bool R = true, C = false;
  struct Row {
    const char* what;
    int32_t a, b;
    Instruction in;
    bool withTarget;
    int32_t result;  // value of the destination after the step
    bool jumped;
  } rows[] = {
      {"constants, negative, jumps", 0, 0, make(1, C, 5, C, 7), true, -2, true},
      {"constants, negative, no target", 0, 0, make(1, C, 5, C, 7), false, -2, false},
      {"zero never jumps", 3, 3, make(1, R, 1, R, 2), true, 0, false},
      {"positive falls through", 9, 3, make(1, R, 1, R, 2), true, 6, false},
      {"all operands r1", 42, 0, make(1, R, 1, R, 1), true, 0, false},
      {"decrement in place", 5, 0, make(1, R, 1, C, 1), true, 4, false},
      {"INT32_MIN - 1 wraps up", INT32_MIN, 0, make(1, R, 1, C, 1), true, INT32_MAX, false},
      {"INT32_MAX - -1 wraps down", INT32_MAX, 0, make(1, R, 1, C, -1), true, INT32_MIN, true},
      {"0 - INT32_MIN", INT32_MIN, 0, make(2, C, 0, R, 1), true, INT32_MIN, true},
      {"INT32_MAX - INT32_MIN", INT32_MAX, INT32_MIN, make(1, R, 1, R, 2), true, -1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Machine m;
    Label* top = m.labels.find("top", true);
    // A taken jump goes to this index, which is why the jumping rows expect ip 0.
    top->inst = 0;
    Instruction in = row.in;
    if (row.withTarget) in.target = top;
    m.inst.store(1, in);
    // Three instructions leave index 2 inside the program, so falling through from 1 is not also
    // the end of the run.
    m.nInst = 3;
    m.setAllRegs(DEFAULT_REG_VALUE);
    m.reg[1] = row.a;
    m.reg[2] = row.b;
    m.ip = 1;
    m.step();
    // The destination comes from the row because one row writes r2 and keeps r1 as its source.
    EXPECT_EQ(m.reg[in.op1], row.result);
    EXPECT_EQ(m.jumped, row.jumped);
    EXPECT_EQ(m.ip, row.jumped ? 0 : 2);
  }
}

TEST(Machine, SelfLoopRepeatsWhileNegativeThenEnds) {
  Machine m;
  Label* self = m.labels.find("self", true);
  self->inst = 0;
  // r1 := r1 - -1, jump to itself while negative: counts r1 up from -3 to 0.
  m.inst.store(0, make(1, true, 1, false, -1, self));
  m.inst[0].label = self;
  m.nInst = 1;
  // From -3 the steps give -2, -1 and 0, so the third is the first not to jump.
  m.setAllRegs(-3);
  m.step();
  EXPECT_TRUE(m.jumped);
  EXPECT_EQ(m.ip, 0);
  m.step();
  EXPECT_TRUE(m.jumped);
  m.step();
  EXPECT_EQ(m.reg[1], 0);
  EXPECT_FALSE(m.jumped);  // reset after a step that jumped
  EXPECT_EQ(m.ip, m.nInst);
}

TEST(MachineDeathTest, StepPastTheEndStops) {
  Machine m;
  m.inst.store(0, make(1, false, 1, false, 0));
  m.nInst = 1;
  m.setAllRegs(0);
  // This stores 1 and falls through to ip 1, which equals nInst, so the next step breaks the range
  // check.
  m.step();
  EXPECT_DEATH(m.step(), "0 <= ip && ip < nInst");
}
