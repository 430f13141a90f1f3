// The example programs: their final register values over the inputs each promises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runProgram.h"

namespace {

std::string lastLine(const std::string& text) {
  size_t end = text.size() - (text.empty() || text.back() != '\n' ? 0 : 1);
  size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

// The registers part of the last trace line.
std::string finalRegisters(const Ran& ran) {
  std::string line = lastLine(ran.out);
  return line.size() > 70 ? line.substr(70) : "";
}

}  // namespace

TEST(Examples, AverageAndSumFromTheUsageText) {
  struct Row {
    std::string values, want;
  } rows[] = {
      {"1=100,2=101,3=123,4=456,5=576",
       " r1=100 r2=101 r3=123 r4=456 r5=576 povp=271 vsota=1356"},
      {"1=0,2=0,3=0,4=0,5=0", " r1=0 r2=0 r3=0 r4=0 r5=0 povp=0 vsota=0"},
      {"1=4,2=0,3=0,4=0,5=0", " r1=4 r2=0 r3=0 r4=0 r5=0 povp=0 vsota=4"},
      {"1-5=199999,5=3", " r1=199999 r2=199999 r3=199999 r4=199999 r5=3 povp=159999 vsota=799999"},
      {"1=999999,2-5=0", " r1=999999 r2=0 r3=0 r4=0 r5=0 povp=199999 vsota=999999"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.values);
    Ran ran = runProgram(PLAVEC_EXAMPLES_DIR, {"sbn-povprecje.txt", row.values, "1-5,6=povp,7=vsota"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(finalRegisters(ran), row.want);
    EXPECT_EQ(ran.out.find("Program se ne konca"), std::string::npos);
  }
}
