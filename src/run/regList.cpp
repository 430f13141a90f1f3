/*
 * Turns the text of a register list into changes of a Machine and its showReg flags. applyRegList
 * splits the list and applyRegItem takes one piece at a time: readRegItem parses the whole item
 * before setRegItem touches the machine, so an unreadable item has no partial effect. Items apply
 * left to right, so a later value or name replaces an earlier one for the same register.
 */
#include "run/regList.h"

#include <algorithm>

bool parseIntSpan(const char* first, const char* end, int32_t& out) {
  if (first == end) return false;
  bool negative = false;
  if (*first == '-' || *first == '+') {
    negative = *first == '-';
    if (++first == end) return false;
  }
  // Unsigned arithmetic makes the wrap well defined: "4294967301" ends as 5.
  uint32_t value = 0;
  for (; first != end; ++first) {
    unsigned c = static_cast<unsigned char>(*first);
    if (c < '0' || c > '9') return false;
    value = value * 10u + (c - '0');
  }
  // Negating while still unsigned lets "-2147483648" through without a signed overflow.
  if (negative) value = 0u - value;
  out = static_cast<int32_t>(value);
  return true;
}

bool readRegItem(const char* first, const char* end, bool withValues, RegItem& item) {
  if (std::find(first, end, '\0') != end) return false;
  const char* split = std::find(first, end, '=');
  bool hasEquals = split != end;
  if (withValues && !hasEquals) return false;

  // The first dash is always the range dash, so a lower bound has no sign.
  const char* dash = std::find(first, split, '-');
  // The dash is sought only before '=', so the minus in "4=-7" belongs to the value. "-5" reads as
  // 1 to 5, and a lone "-" as every register.
  int32_t lo, hi;
  if (dash == split) {
    if (!parseIntSpan(first, split, lo)) return false;
    hi = lo;
  } else {
    if (dash + 1 == split)
      hi = MAX_REG;
    else if (!parseIntSpan(dash + 1, split, hi))
      return false;
    if (dash == first)
      lo = 1;
    else if (!parseIntSpan(first, dash, lo))
      return false;
  }

  item.value = 0;
  item.name = nullptr;
  item.nameLen = 0;
  if (withValues) {
    if (!parseIntSpan(split + 1, end, item.value)) return false;
  } else if (hasEquals) {
    // The name points into the list's own text, so the item must be used while that text lives.
    // "3=" gives an empty name, which is not the same as null.
    item.name = split + 1;
    item.nameLen =
        std::min(static_cast<size_t>(end - item.name), static_cast<size_t>(MAX_LABEL_LEN));
  }

  // Bounds are clamped before they are compared: "0-3" becomes 1 to 3, while a reversed "9-4" is
  // refused.
  item.lo = std::clamp(lo, 1, MAX_REG);
  item.hi = std::clamp(hi, 1, MAX_REG);
  return item.lo <= item.hi;
}

void setRegItem(const RegItem& item, bool withValues, Machine& machine, bool* showReg) {
  for (int32_t j = item.lo; j <= item.hi; ++j) {
    showReg[j] = true;
    // An item without a name leaves an earlier display name in place.
    if (item.name != nullptr) machine.regName[j].emplace(item.name, item.nameLen);
    if (withValues) machine.reg[j] = item.value;
  }
}

void applyRegItem(const char* first, const char* end, std::FILE* fRept, bool withValues,
                  Machine& machine, bool* showReg) {
  RegItem item;
  if (!readRegItem(first, end, withValues, item)) return;
  setRegItem(item, withValues, machine, showReg);
  // The lines below show the clamped bounds, so "0-3=5" is reported as "r1, ..., r3 := 5".
  if (!withValues) return;
  if (item.lo == item.hi)
    std::fprintf(fRept, "r%d := %d\n", item.lo, item.value);
  else
    std::fprintf(fRept, "r%d, ..., r%d := %d\n", item.lo, item.hi, item.value);
}

void applyRegList(std::string_view list, std::FILE* fRept, bool withValues, Machine& machine,
                  bool* showReg) {
  forEachListItem(list, [&](const char* first, const char* end) {
    applyRegItem(first, end, fRept, withValues, machine, showReg);
  });
}
