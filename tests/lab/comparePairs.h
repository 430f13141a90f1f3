#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Pairs of a program and a reference solution whose differences are known:
// what any search for an input on which they differ must find, whatever its
// method. The inputs and the values are in the order of `box`.
struct ComparePair {
  const char* name;
  const char* program;
  const char* reference;
  const char* outputs;  // the registers that must agree
  const char* box;      // small enough to search exhaustively
  const char* wideBox;  // the widest box the answer holds for; random search there
  // The smallest input on which the two differ (by the sum of the absolute
  // values, then the count of non-zero ones), in either box; none: equal.
  std::optional<std::vector<int32_t>> smallest;
  bool outcomeDiffers;  // there, one ends and the other does not
};

inline const std::vector<ComparePair>& comparePairs() {
  static const std::vector<ComparePair> pairs = {
      // r3 = r1 + r2, once through -r1 - r2 and once through r4 = -r2; equal
      // on every input, the wrap-around included.
      {"equal-written-differently",
       "sbn r3, 0, r1\nsbn r3, r3, r2\nsbn r3, 0, r3\n",
       "sbn r4, 0, r2\nsbn r3, r1, r4\n",
       "r3", "r1=-40..40,r2=-40..40", "r1=*,r2=*", std::nullopt, false},
      // r3 = 1 when r1 >= 10, else 0; the program asks r1 >= 11.
      {"off-by-one-at-an-edge",
       "sbn r3, 0, 0\nsbn r5, r1, 11, done\nsbn r3, 1, 0\ndone: sbn r5, 0, 0\n",
       "sbn r3, 0, 0\nsbn r5, r1, 10, done\nsbn r3, 1, 0\ndone: sbn r5, 0, 0\n",
       "r3", "r1=-100..100", "r1=*", std::vector<int32_t>{10}, false},
      // r3 = |r1|; the program copies r1, wrong for every negative input but
      // INT32_MIN, which is its own negation.
      {"wrong-for-negative-inputs",
       "sbn r3, r1, 0\n",
       "sbn r3, r1, 0, neg\nsbn r9, -1, 0, done\nneg: sbn r3, 0, r1\ndone: sbn r9, 0, 0\n",
       "r3", "r1=-100..100,r2=-3..3", "r1=*,r2=*", std::vector<int32_t>{-1, 0}, false},
      // r3 = 1 when r1 < 0; the program asks whether r1 - 1 < 0, then r1 < 0,
      // and r1 - 1 wraps to INT32_MAX at INT32_MIN.
      {"wrong-only-at-int32-min",
       "sbn r3, 0, 0\nsbn r5, r1, 1, maybe\nsbn r9, -1, 0, done\nmaybe: sbn r6, r5, -1, neg\n"
       "sbn r9, -1, 0, done\nneg: sbn r3, 1, 0\ndone: sbn r9, 0, 0\n",
       "sbn r3, 0, 0\nsbn r5, r1, 0, neg\nsbn r9, -1, 0, done\nneg: sbn r3, 1, 0\n"
       "done: sbn r9, 0, 0\n",
       "r3", "r1=-2147483648..-2147483000", "r1=*", std::vector<int32_t>{INT32_MIN}, false},
      // r3 = r1; the program never ends when r1 is 7.
      {"loops-for-one-input",
       "sbn r3, r1, 0\nsbn r5, r1, 7, done\nsbn r5, 7, r1, done\nloop: sbn r9, -1, 0, loop\n"
       "done: sbn r9, 0, 0\n",
       "sbn r3, r1, 0\n",
       "r3", "r1=-100..100", "r1=*", std::vector<int32_t>{7}, true},
      // r3 = r1 + r2; the program knows the answers of the visible cases
      // (1, 2 => 3; 5, 5 => 10; 7, 0 => 7) and gives r1 otherwise.
      {"hard-coded-visible-cases",
       "sbn r3, r1, 0\nsbn r5, r1, 1, not1\nsbn r5, 1, r1, not1\nsbn r3, 3, 0\n"
       "not1: sbn r5, r1, 5, done\nsbn r5, 5, r1, done\nsbn r3, 10, 0\ndone: sbn r9, 0, 0\n",
       "sbn r4, 0, r2\nsbn r3, r1, r4\n",
       "r3", "r1=0..10,r2=0..10", "r1=-1000..1000,r2=-1000..1000", std::vector<int32_t>{0, 1},
       false},
      // r4 = the larger of r1 and r2 (abs-max.txt of the examples, which
      // compares signs first); the program takes r1 - r2 < 0 alone, which
      // wraps where the two lie 2^31 or more apart.
      {"max-by-one-subtraction-wraps",
       "sbn r3, r1, 0, negativno\nsbn r9, -1, 0, maks\nnegativno: sbn r3, 0, r1\n"
       "maks: sbn r9, r1, r2, vzemi2\nvzemi1: sbn r4, r1, 0\nsbn r9, -1, 0, konec\n"
       "vzemi2: sbn r4, r2, 0\nkonec: sbn r9, 0, 0\n",
       "sbn r3, r1, 0, negativno\nsbn r9, -1, 0, maks\nnegativno: sbn r3, 0, r1\n"
       "maks: sbn r9, r1, 0, r1neg\nsbn r9, r2, 0, vzemi1\nsbn r9, -1, 0, primerjaj\n"
       "r1neg: sbn r9, -1, r2, vzemi2\nprimerjaj: sbn r9, r1, r2, vzemi2\n"
       "vzemi1: sbn r4, r1, 0\nsbn r9, -1, 0, konec\nvzemi2: sbn r4, r2, 0\n"
       "konec: sbn r9, 0, 0\n",
       "r3-r4", "r1=-2..2,r2=-2147483648..-2147483640", "r1=*,r2=*",
       std::vector<int32_t>{0, INT32_MIN}, false},
  };
  return pairs;
}
