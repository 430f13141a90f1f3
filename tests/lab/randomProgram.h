#pragma once

#include <string>

// A random program of one to six lines L0, L1, ..., each "sbn" on r1..r3 with
// register or small constant operands, most with a jump to a random line.
// pick(n) gives a random number in 0..n-1.
template <typename Pick>
std::string randomProgram(Pick&& pick) {
  int n = 1 + pick(6);
  std::string src;
  auto operand = [&] {
    return pick(2) ? "r" + std::to_string(1 + pick(3)) : std::to_string(pick(7) - 3);
  };
  for (int i = 0; i < n; ++i) {
    src += "L" + std::to_string(i) + ": sbn r" + std::to_string(1 + pick(3)) + ", " + operand() +
           ", " + operand();
    if (pick(3) != 0) src += ", L" + std::to_string(pick(n));
    src += "\n";
  }
  return src;
}
