#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "lab/analysis/Grading.h"

// What a class did with one case: how many passed it, the wrong values that
// most of the others left behind, and how the failing runs went, so that a
// teacher sees which case the class did not understand.
struct CaseStatistics {
  int64_t programs = 0, passed = 0;
  struct WrongValue {
    int32_t reg;
    int32_t value;
    int64_t programs;  // how many left it there
  };
  // The most common first (ties: by register, then value), at most
  // MOST_COMMON of them; a program counts once for each register it got wrong.
  std::vector<WrongValue> wrongValues;
  // The failing runs by how they failed: Register (ended, a register wrong),
  // Steps (ended right, too slowly), Loops, Limit, Load, Missing (no
  // program handed in), Differs (a search case found a difference from the
  // reference); indexed by the kind.
  std::array<int64_t, 7> failing = {};
  // The kind of most failing runs (of equals, the first above); none when
  // none failed.
  std::optional<CaseProblem::Kind> mostCommon;
};
constexpr size_t MOST_COMMON = 3;

// One a case, in the cases file's order.
std::vector<CaseStatistics> caseStatistics(const std::vector<TestCase>& cases,
                                           const std::vector<ProgramResult>& programs);

// How a failing run went, as the statistics count it.
CaseProblem::Kind failureKind(const CaseResult& r);
