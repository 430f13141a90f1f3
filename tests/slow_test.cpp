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
