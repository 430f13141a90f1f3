#pragma once

#include <cstdint>

// Exit statuses of plavec-lab.
constexpr int EXIT_DONE = 0;     // the run ended, the cases passed, nothing was found
constexpr int EXIT_NOT_OK = 1;   // it did not end, a case failed, something was found
constexpr int EXIT_TROUBLE = 2;  // a usage error, a source that cannot be opened or loaded

// The longest run plavec-lab makes.
constexpr int64_t MAX_LAB_STEPS = 1000000000000;
