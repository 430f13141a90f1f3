#pragma once

// An internal check: stops the program, as assert does, on a condition that no
// input can bring about. Unlike assert it stays active in every build type, so a
// release build never goes on in a state the code was not written for.
#define PLAVEC_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : checkFailed(#cond, __FILE__, __LINE__, __func__))

[[noreturn]] void checkFailed(const char* expr, const char* file, int line, const char* func);
