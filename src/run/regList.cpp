#include "run/regList.h"

#include <algorithm>

bool parseIntSpan(const char* first, const char* end, int32_t& out) {
  if (first == end) return false;
  bool negative = false;
  if (*first == '-' || *first == '+') {
    negative = *first == '-';
    if (++first == end) return false;
  }
  uint32_t value = 0;
  for (; first != end; ++first) {
    unsigned c = static_cast<unsigned char>(*first);
    if (c < '0' || c > '9') return false;
    value = value * 10u + (c - '0');
  }
  if (negative) value = 0u - value;
  out = static_cast<int32_t>(value);
  return true;
}

void applyRegItem(const char* first, const char* end, std::FILE* fRept, bool withValues,
                  Machine& machine, bool* showReg) {
  const char* split = std::find(first, end, '=');
  bool hasEquals = split != end;
  if (withValues && !hasEquals) return;

  // The first dash is always the range dash, so a lower bound has no sign.
  const char* dash = std::find(first, split, '-');
  int32_t lo, hi;
  if (dash == split) {
    if (!parseIntSpan(first, split, lo)) return;
    hi = lo;
  } else {
    if (dash + 1 == split)
      hi = MAX_REG;
    else if (!parseIntSpan(dash + 1, split, hi))
      return;
    if (dash == first)
      lo = 1;
    else if (!parseIntSpan(first, dash, lo))
      return;
  }

  int32_t value = 0;
  const char* name = nullptr;
  size_t nameLen = 0;
  if (withValues) {
    if (!parseIntSpan(split + 1, end, value)) return;
  } else if (hasEquals) {
    name = split + 1;
    nameLen = std::min(static_cast<size_t>(end - name), static_cast<size_t>(MAX_LABEL_LEN));
  }

  lo = std::clamp(lo, 1, MAX_REG);
  hi = std::clamp(hi, 1, MAX_REG);
  if (hi < lo) return;

  for (int32_t j = lo; j <= hi; ++j) {
    showReg[j] = true;
    if (name != nullptr) machine.regName[j].emplace(name, nameLen);
    if (withValues) machine.reg[j] = value;
  }
  if (!withValues) return;
  if (lo == hi)
    std::fprintf(fRept, "r%d := %d\n", lo, value);
  else
    std::fprintf(fRept, "r%d, ..., r%d := %d\n", lo, hi, value);
}

void applyRegList(const char* list, std::FILE* fRept, bool withValues, Machine& machine,
                  bool* showReg) {
  const char* first = list;
  for (;;) {
    const char* end = first;
    while (*end != 0 && *end != ',' && *end != ';') ++end;
    applyRegItem(first, end, fRept, withValues, machine, showReg);
    if (*end == 0) return;
    first = end + 1;
  }
}
