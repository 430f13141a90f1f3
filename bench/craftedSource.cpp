// Writes a source of N lines, each defining a label and jumping to the label
// of the next line: with "crafted", names that all share one chain of the label
// table (the worst case for its lookups); otherwise ordinary names L0, L1, ...
// Usage: craftedSource N crafted|ordinary
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/craftedLabels.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  size_t n = std::strtoul(argv[1], nullptr, 10);
  std::vector<std::string> names;
  if (std::strcmp(argv[2], "crafted") == 0) {
    names = craftedLabelNames(n);
  } else {
    for (size_t i = 0; i < n; ++i) names.push_back("L" + std::to_string(i));
  }
  for (size_t i = 0; i < n; ++i) {
    std::printf("%s: sbn r1, r1, 1", names[i].c_str());
    if (i + 1 < n) std::printf(", %s", names[i + 1].c_str());
    std::printf("\n");
  }
  return 0;
}
