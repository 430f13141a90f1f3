#pragma once

#include <cstdint>
#include <vector>

#include "lab/analysis/Grading.h"

// The correct programs ranked by how little they take: steps over all cases,
// or size in instructions.
enum class Efficiency : uint8_t { Steps, Size };

struct Placing {
  int64_t place = 0;   // from 1; equal values share one, the next skips past them
  size_t program = 0;  // into the programs
  int64_t value = 0;
};

// The programs that pass every case, the least value first; of equals, in
// the programs' order.
std::vector<Placing> leaderboard(const std::vector<ProgramResult>& programs, Efficiency by);

int64_t efficiencyOf(const ProgramResult& p, Efficiency by);
