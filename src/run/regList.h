#pragma once

#include <cstdint>
#include <cstdio>

#include "machine/Machine.h"

// Reads the span first..end as an optional '+' or '-' and one or more digits,
// wrapping modulo 2^32 (no overflow test). False when the span is anything else.
bool parseIntSpan(const char* first, const char* end, int32_t& out);

// Applies one item of a register list: "lo-hi=x", "n=x", "lo-hi" or "n", where
// either bound of a range may be left out (1 and MAX_REG) and bounds are brought
// into 1..MAX_REG. In values mode x is the value the registers get, and one
// "r.. := .." line is written to fRept; in print mode x is an optional display
// name. Every register of the range is marked in showReg.
//
// An item that cannot be read is ignored as a whole, without a message: the
// lists come from the command line and a bad item must not stop the run.
void applyRegItem(const char* first, const char* end, std::FILE* fRept, bool withValues,
                  Machine& machine, bool* showReg);

// Splits list at every ',' and ';' and applies each item, empty ones included,
// left to right.
void applyRegList(const char* list, std::FILE* fRept, bool withValues, Machine& machine,
                  bool* showReg);
