// Inputs too large for the quick tests: they run on their own CTest label.
#include <gtest/gtest.h>

#include <string>

#include "runProgram.h"

// 2,147,483,647 empty lines and then a faulty one: line 2^31, counted and
// named exactly. The source comes through a pipe, so nothing is stored.
TEST(Slow, LineNumbersPastTwoToTheThirtyFirst) {
  TempDir dir;
  std::string script = "{ head -c 2147483647 /dev/zero | tr '\\0' '\\n'; printf x; } | '" +
                       std::string(PLAVEC_BINARY) + "' /dev/stdin";
  Ran ran = runBinary("/bin/sh", dir.path, {"-c", script});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "Napaka v vrstici 2147483648: pricakoval bi \"sbn\", nasel sem \"x\".\n");
  EXPECT_EQ(ran.err, "");
}

// A line that jumps 3 * (2^31 - 1) times, more than 32 bits count, in three
// rounds of one tight loop: its counts, past the folds of the 32-bit jump
// counts every 2^30 steps, are what arithmetic gives.
TEST(Slow, JumpCountsPastTheFolds) {
  TempDir dir;
  dir.write("p.sbn", "a: sbn r1, r1, -1, a\nsbn r1, -2147483648, 0\nsbn r2, r2, -1, a\n");
  Ran ran = runLab(dir, {"run", "--json", "--limit", "1000000000000", "p.sbn",
                         "1=-2147483648,2=-3"});
  EXPECT_EQ(ran.status, 0);
  auto line = [](int no, const char* label, const char* count, const char* jumps) {
    return "      \"line\": " + std::to_string(no) + ",\n      \"label\": " + label +
           ",\n      \"count\": " + count + ",\n      \"jumps\": " + jumps +
           ",\n      \"wraps\": 0\n";
  };
  EXPECT_NE(ran.out.find("\"outcome\": \"ends\",\n  \"steps\": 6442450950,\n"),
            std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("\"r1\": -2147483648,\n    \"r2\": 0,\n"), std::string::npos);
  EXPECT_NE(ran.out.find(line(1, "\"a\"", "6442450944", "6442450941")), std::string::npos);
  EXPECT_NE(ran.out.find(line(2, "null", "3", "0")), std::string::npos);
  EXPECT_NE(ran.out.find(line(3, "null", "3", "2")), std::string::npos);
  EXPECT_EQ(ran.err, "");
}
