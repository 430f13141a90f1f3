/*
 * Starts a machine with every register zero and controls its teardown.
 */
#include "machine/Machine.h"

Machine::Machine() : reg() {}

Machine::~Machine() {
  for (std::optional<std::string>& name : regName) name.reset();
  inst.reset();
}

void Machine::setAllRegs(int32_t value) {
  for (int32_t& r : reg) r = value;
}
