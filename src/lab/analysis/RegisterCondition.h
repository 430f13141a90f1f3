#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/Machine.h"

// The small language of breakpoint conditions and evaluated expressions in
// the debug adapter, over the registers of a machine:
//
//   condition := operand [ comparison operand ]
//   comparison := "<" | "<=" | ">" | ">=" | "==" | "!="
//   operand := register | number
//   register := "r" or "R" and 1..256, or a register's display name
//   number := an optional "-" and decimal digits, -2147483648..2147483647
//
// with blanks allowed around each part. A comparison compares the two values
// as integers (it cannot wrap); a lone operand is its value. Nothing else (no
// arithmetic, no "and"/"or") is in it, so a condition that reads is one that
// means what it says.

struct RegisterOperand {
  int reg = 0;        // 1..MAX_REG, or 0 for a number
  int32_t value = 0;  // the number
};

struct RegisterCondition {
  enum Comparison { NONE, LESS, LESS_EQUAL, GREATER, GREATER_EQUAL, EQUAL, NOT_EQUAL };
  RegisterOperand left, right;
  Comparison comparison = NONE;
};

// Reads text against the machine's register names. False with a message for
// a person in error (Slovene, one sentence) when it is not in the language,
// or when it lacks a comparison and needComparison is set.
bool parseRegisterCondition(std::string_view text, const Machine& machine, bool needComparison,
                            RegisterCondition& condition, std::string& error);

// The condition's value on the machine's registers as they are: 1 or 0 for a
// comparison, the operand's value otherwise.
int64_t evaluateCondition(const RegisterCondition& condition, const Machine& machine);
