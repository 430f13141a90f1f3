#pragma once

#include <string>
#include <vector>

// n different label names (lower case letters, digits and '_', 8 characters)
// that all fall into one chain of the label table with one secondary hash, so
// that only their text tells them apart: the worst case for a table that
// walks its chains.
std::vector<std::string> craftedLabelNames(size_t n);
