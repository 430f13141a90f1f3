/*
 * Reports a failed check on stderr, then aborts.
 */
#include "machine/check.h"

#include <cstdio>
#include <cstdlib>

void checkFailed(const char* expr, const char* file, int line, const char* func) {
  // Flushed first, since abort() may discard buffered output.
  std::fflush(stdout);
  std::fprintf(stderr, "plavec: %s:%d: %s: Assertion `%s' failed.\n", file, line, func, expr);
  std::abort();
}
