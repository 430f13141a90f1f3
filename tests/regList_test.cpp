/*
 * Checks how register lists are read: single numbers through parseIntSpan, whole lists through
 * applyRegList and one item through applyRegItem. Most list tests fill an Applied through apply,
 * then compare the marked registers (as text from shown), the report, the register values and the
 * names. The flag withValues chooses between setting registers, with each assignment reported, and
 * marking them for display under optional names, with nothing reported. Unreadable items are
 * expected to be skipped silently in both modes.
 */
#include "run/regList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "testUtil.h"

namespace {

// State accumulates: a second apply on the same object adds its marks and report text to those of
// the first.
struct Applied {
  Machine m;
  bool showReg[MAX_REG + 1] = {};
  std::string report;
};

void apply(Applied& a, std::string_view list, bool withValues) {
  Capture report;
  applyRegList(list, report.f, withValues, a.m, a.showReg);
  a.report += report.text();
}

// The shown registers as "lo-hi" runs, e.g. "1-3,7".
std::string shown(const Applied& a) {
  std::string s;
  for (int r = 1; r <= MAX_REG; ++r) {
    if (!a.showReg[r]) continue;
    // Extends the run while the next register is marked; hi < MAX_REG keeps the read of hi + 1
    // inside the array. Setting r to hi afterwards makes the loop go on past the run.
    int hi = r;
    while (hi < MAX_REG && a.showReg[hi + 1]) ++hi;
    if (!s.empty()) s += ",";
    s += std::to_string(r);
    if (hi > r) s += "-" + std::to_string(hi);
    r = hi;
  }
  return s;
}

}  // namespace

// The whole span must be one number with at most one sign, and its value is taken modulo 2^32 as a
// signed number: 4294967297 is 2^32 + 1 and gives 1.
TEST(ParseIntSpan, Table) {
  struct Row {
    const char* text;
    bool ok;
    int32_t value;
  } rows[] = {
      {"0", true, 0},
      {"+17", true, 17},
      {"-17", true, -17},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"2147483648", true, -2147483647 - 1},  // wraps
      {"4294967297", true, 1},
      {"-2147483648", true, -2147483647 - 1},
      {"99999999999999999999", true, static_cast<int32_t>(1661992959u)},
      {"", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"--1", false, 0},
      {"1-", false, 0},
      {" 1", false, 0},
      {"r1", false, 0},
      {"1\xb9", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    int32_t out = 0;
    EXPECT_EQ(parseIntSpan(row.text, row.text + std::strlen(row.text), out), row.ok);
    if (row.ok) {
      EXPECT_EQ(out, row.value);
    }
  }
}

// A missing lower bound means 1 and a missing upper one 256. Bounds are clamped to 1..256 before
// their order is checked: "1--5=7" turns -5 into 1 and sets r1, while "5-3=7" stays reversed and
// does nothing.
TEST(ApplyRegItem, ValuesMode) {
  // The registers of `shown` get value; every other register keeps 2004.
  struct Row {
    const char* list;
    std::string shown;  // registers marked, and set to value
    int32_t value;
    std::string report;
  } rows[] = {
      {"12-34=56", "12-34", 56, "r12, ..., r34 := 56\n"},
      {"12=56", "12", 56, "r12 := 56\n"},
      {"12-12=56", "12", 56, "r12 := 56\n"},
      {"-=7", "1-256", 7, "r1, ..., r256 := 7\n"},
      {"-5=7", "1-5", 7, "r1, ..., r5 := 7\n"},
      {"250-=7", "250-256", 7, "r250, ..., r256 := 7\n"},
      {"0=7", "1", 7, "r1 := 7\n"},
      {"300=7", "256", 7, "r256 := 7\n"},
      {"300-400=7", "256", 7, "r256 := 7\n"},
      {"0-999=7", "1-256", 7, "r1, ..., r256 := 7\n"},
      {"1--5=7", "1", 7, "r1 := 7\n"},  // an upper bound may be negative
      {"3=+9", "3", 9, "r3 := 9\n"},
      {"3=-9", "3", -9, "r3 := -9\n"},
      {"3=4294967297", "3", 1, "r3 := 1\n"},
      {"3=7=8", "", 0, ""},  // the value "7=8" is no number
      {"5-3=7", "", 0, ""},
      {"5", "", 0, ""},
      {"1-5", "", 0, ""},
      {"", "", 0, ""},
      {"=5", "", 0, ""},
      {"5=", "", 0, ""},
      {"r5=1", "", 0, ""},
      {"5 =1", "", 0, ""},
      {"5= 1", "", 0, ""},
      {"-3-5=1", "", 0, ""},
      {"+5=1", "5", 1, "r5 := 1\n"},
      {"-=", "", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list);
    Applied a;
    a.m.setAllRegs(DEFAULT_REG_VALUE);
    apply(a, row.list, true);
    EXPECT_EQ(shown(a), row.shown);
    EXPECT_EQ(a.report, row.report);
    for (int r = 1; r <= MAX_REG; ++r) {
      ASSERT_EQ(a.m.reg[r], a.showReg[r] ? row.value : DEFAULT_REG_VALUE) << r;
      ASSERT_FALSE(a.m.regName[r].has_value());
    }
  }
}

TEST(ApplyRegItem, ValuesListInOrder) {
  Applied a;
  a.m.setAllRegs(DEFAULT_REG_VALUE);
  // Both separators work, and empty items and "bad" are skipped. r3 is assigned twice: both
  // assignments are reported and the later value stays.
  apply(a, "1=100,2=101;3=123,,4=456,5=576,bad;3=-1;", true);
  EXPECT_EQ(a.report, "r1 := 100\nr2 := 101\nr3 := 123\nr4 := 456\nr5 := 576\nr3 := -1\n");
  EXPECT_EQ(shown(a), "1-5");
  int32_t want[] = {0, 100, 101, -1, 456, 576, 2004};
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(a.m.reg[r], want[r]) << r;
}

TEST(ApplyRegItem, PrintMode) {
  Applied a;
  a.m.setAllRegs(DEFAULT_REG_VALUE);
  // The first = ends the registers, so r9 is named "a=b-c". Names are cut to 20 characters. A
  // repeated item with a name replaces the old one, while a bare 21 keeps it. The last row of
  // items marks nothing.
  apply(a,
        "5,12=tralala,1-3=x,7=,"
        "8=abcdefghijklmnopqrstuvwxyz,9=a=b-c,"
        "20=first,20=second,21=kept,21,"
        "5-3,r30,3 1,=x,,-3-5=y",
        false);
  EXPECT_EQ(a.report, "");
  EXPECT_EQ(shown(a), "1-3,5,7-9,12,20-21");
  for (int r = 1; r <= MAX_REG; ++r) EXPECT_EQ(a.m.reg[r], DEFAULT_REG_VALUE);
  struct Name {
    int reg;
    const char* name;
  } names[] = {
      {1, "x"},     {2, "x"},        {3, "x"},       {7, ""},     {8, "abcdefghijklmnopqrst"},
      {9, "a=b-c"}, {12, "tralala"}, {20, "second"}, {21, "kept"}};
  for (const Name& n : names) {
    ASSERT_TRUE(a.m.regName[n.reg].has_value()) << n.reg;
    EXPECT_EQ(*a.m.regName[n.reg], n.name) << n.reg;
  }
  // An empty name still counts as a name: "7=" gives r7 one, while a bare 5 gives none.
  EXPECT_FALSE(a.m.regName[5].has_value());
}

TEST(ApplyRegItem, ListsOfBytes) {
  // A list handed over as bytes is read to its end, past a NUL; the item that
  // holds the NUL cannot be read, in either mode, and is skipped.
  using namespace std::string_literals;
  Applied a;
  a.m.setAllRegs(DEFAULT_REG_VALUE);
  // The s suffix keeps the text past the first NUL, where a plain literal would end.
  apply(a, "1=5\0,2=7;3=\0;4=9\0x,6=1"s, true);
  EXPECT_EQ(a.report, "r2 := 7\nr6 := 1\n");
  EXPECT_EQ(shown(a), "2,6");
  EXPECT_EQ(a.m.reg[1], DEFAULT_REG_VALUE);
  apply(a, "8=a\0b,9\0,10=ok"s, false);
  EXPECT_EQ(shown(a), "2,6,10");
  EXPECT_FALSE(a.m.regName[8].has_value());
}

TEST(ApplyRegItem, SingleItemSpan) {
  // The item is the span only: the text beyond `end` is never read.
  const char text[] = "7=abcdef";
  Applied a;
  // Four characters make the item "7=ab".
  applyRegItem(text, text + 4, nullptr, false, a.m, a.showReg);
  ASSERT_TRUE(a.m.regName[7].has_value());
  EXPECT_EQ(*a.m.regName[7], "ab");
}
