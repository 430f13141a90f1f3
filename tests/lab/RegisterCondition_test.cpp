// The language of the debug adapter's conditions: what reads, what it means on
// the registers, and the message for what does not read.
#include "lab/analysis/RegisterCondition.h"

#include <gtest/gtest.h>

#include "lab/common/places.h"
#include "testUtil.h"

namespace {

struct Case {
  const char* text;
  bool needComparison;
  bool ok;
  int64_t value;       // when ok
  const char* error;   // when not: the message's start
};

}  // namespace

TEST(RegisterCondition, ReadsAndEvaluates) {
  Machine m;
  loadReady(m, "sbn r1, r1, 1\n", {{1, -5}, {2, INT32_MAX}, {3, INT32_MIN}});
  m.regName[2] = "velik";
  m.regName[4] = "dva";
  m.regName[5] = "dva";
  const Case cases[] = {
      {"r1 < 0", true, true, 1, nullptr},
      {"  r1<0  ", true, true, 1, nullptr},
      {"r1 <= -5", true, true, 1, nullptr},
      {"r1 > -5", true, true, 0, nullptr},
      {"R1 >= -6", true, true, 1, nullptr},
      {"r1 == -5", true, true, 1, nullptr},
      {"r1 != -5", true, true, 0, nullptr},
      // Compared as integers: no wrap-around makes the largest less than the smallest.
      {"velik > r3", true, true, 1, nullptr},
      {"-2147483648 == r3", true, true, 1, nullptr},
      {"r256 == 2004", true, true, 1, nullptr},
      {"velik", false, true, INT32_MAX, nullptr},
      {"-7", false, true, -7, nullptr},
      {"r1", true, false, 0, "Neveljaven pogoj \"r1\": pricakoval bi A OP B"},
      {"r3 + 1", true, false, 0, "Neveljaven pogoj \"r3 + 1\""},
      {"r1 = 0", true, false, 0, "Neveljaven pogoj"},
      {"r1 =< 0", true, false, 0, "Neveljaven pogoj"},
      {"r1 <", true, false, 0, "Neveljaven pogoj"},
      {"", false, false, 0, "Neveljaven pogoj"},
      {"r0 < 1", true, false, 0, "Register zunaj r1..r256: \"r0\"."},
      {"r257", false, false, 0, "Register zunaj r1..r256: \"r257\"."},
      {"r1 < 2147483648", true, false, 0, "Neveljavno stevilo: \"2147483648\""},
      {"-2147483649", false, false, 0, "Neveljavno stevilo"},
      {"nic < 0", true, false, 0, "Ni registra \"nic\"."},
      {"dva", false, false, 0, "Ime \"dva\" ima vec registrov (r4, r5 ...); uporabite rN."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RegisterCondition condition;
    std::string error;
    ASSERT_EQ(parseRegisterCondition(c.text, m, c.needComparison, condition, error), c.ok);
    if (c.ok)
      EXPECT_EQ(evaluateCondition(condition, m), c.value);
    else
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// A register in a condition is read as a watch or a set reads it: the same
// register, or the same refusal.
TEST(RegisterCondition, RegistersReadAsEverywhereElse) {
  Machine m;
  loadReady(m, "sbn r1, r1, 1\n", {});
  m.regName[2] = "velik";
  m.regName[4] = "dva";
  m.regName[5] = "dva";
  for (const char* name : {"r1", "R2", "r01", "r256", "r0", "r257", "r1000", "r12a", "velik", "dva",
                           "nic", "r"}) {
    SCOPED_TRACE(name);
    int reg = 0;
    std::string want, error;
    bool read = readRegister(m, name, reg, want);
    RegisterCondition condition;
    ASSERT_EQ(parseRegisterCondition(name, m, false, condition, error), read);
    if (read)
      EXPECT_EQ(condition.left.reg, reg);
    else
      EXPECT_EQ(error, want);
  }
}
