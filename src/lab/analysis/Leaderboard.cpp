/*
 * Keeps the programs that passed every case, sorts them by steps or size, and only then numbers
 * them, since ties are found between neighbours.
 */
#include "lab/analysis/Leaderboard.h"

#include <algorithm>

int64_t efficiencyOf(const ProgramResult& p, Efficiency by) {
  return by == Efficiency::Steps ? p.steps : int64_t{p.instructions};
}

std::vector<Placing> leaderboard(const std::vector<ProgramResult>& programs, Efficiency by) {
  std::vector<Placing> board;
  for (size_t i = 0; i < programs.size(); ++i)
    if (programs[i].allPassed()) board.push_back({0, i, efficiencyOf(programs[i], by)});
  std::stable_sort(board.begin(), board.end(),
                   [](const Placing& a, const Placing& b) { return a.value < b.value; });
  // Values 5, 7, 7, 9 get places 1, 2, 2, 4: a tie copies the place just set before it.
  for (size_t i = 0; i < board.size(); ++i)
    board[i].place = i > 0 && board[i].value == board[i - 1].value ? board[i - 1].place
                                                                   : static_cast<int64_t>(i + 1);
  return board;
}
