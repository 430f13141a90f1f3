#include "machine/Machine.h"

#include "machine/check.h"

namespace {

inline int32_t operand(const int32_t* reg, bool isReg, int32_t x) {
  return isReg ? reg[x] : x;
}

}  // namespace

Machine::Machine() : reg() {
  inst.reset(new Instruction[MAX_INST]);
}

Machine::~Machine() {
  for (std::optional<std::string>& name : regName) name.reset();
  inst.reset();
}

void Machine::setAllRegs(int32_t value) {
  for (int32_t& r : reg) r = value;
}

void Machine::step() {
  PLAVEC_CHECK(0 <= ip && ip < nInst);
  const Instruction& in = inst[ip];
  uint32_t x = static_cast<uint32_t>(operand(reg, in.op2IsReg, in.op2));
  uint32_t y = static_cast<uint32_t>(operand(reg, in.op3IsReg, in.op3));
  int32_t result = static_cast<int32_t>(x - y);  // wraps modulo 2^32
  reg[in.op1] = result;
  jumped = false;
  if (result < 0 && in.target != nullptr) {
    ip = in.target->inst;
    jumped = true;
  } else {
    ++ip;
  }
}
