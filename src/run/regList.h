#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "machine/Machine.h"

// Reads the span first..end as an optional '+' or '-' and one or more digits,
// wrapping modulo 2^32 (no overflow test). False when the span is anything else.
bool parseIntSpan(const char* first, const char* end, int32_t& out);

// One readable item of a register list: the registers lo..hi, already brought
// into 1..MAX_REG, and the value (values mode) or the display name, if any, of
// nameLen characters at name (print mode).
struct RegItem {
  int32_t lo, hi;
  int32_t value;
  const char* name;
  size_t nameLen;
};

// Reads the item first..end. False when applyRegItem would ignore it; an item
// holding a NUL byte (which no list from the command line can) is one of those.
bool readRegItem(const char* first, const char* end, bool withValues, RegItem& item);

// Sets the registers of a read item: their values or display names, and their showReg flags.
void setRegItem(const RegItem& item, bool withValues, Machine& machine, bool* showReg);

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

// Calls item(first, end) for each item of list, split at every ',' and ';',
// empty items included, left to right. The list is all of its bytes: a NUL
// does not end it.
template <typename ItemFn>
void forEachListItem(std::string_view list, ItemFn&& item) {
  const char* first = list.data();
  const char* stop = first + list.size();
  for (;;) {
    const char* end = first;
    while (end != stop && *end != ',' && *end != ';') ++end;
    item(first, end);
    if (end == stop) return;
    first = end + 1;
  }
}

// Applies each item of list, empty ones included, left to right.
void applyRegList(std::string_view list, std::FILE* fRept, bool withValues, Machine& machine,
                  bool* showReg);
