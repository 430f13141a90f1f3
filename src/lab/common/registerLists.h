#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine/Machine.h"
#include "run/regList.h"

// Reads a register list strictly: calls item(RegItem) for each item, left to
// right, and stops with false at the first item that cannot be read, which it
// puts in badItem. Empty items are skipped, as the simulator skips them. Every
// byte of the list counts: an item holding a NUL cannot be read.
template <typename ItemFn>
bool forEachItemStrictly(std::string_view list, bool withValues, std::string& badItem, ItemFn&& item) {
  bool ok = true;
  forEachListItem(list, [&](const char* first, const char* end) {
    if (!ok || first == end) return;
    RegItem read;
    if (!readRegItem(first, end, withValues, read)) {
      badItem.assign(first, end);
      ok = false;
      return;
    }
    item(read);
  });
  return ok;
}

// Applies a register list as the simulator does, but strictly: an item that
// cannot be read is an error, not skipped. Empty items (a list of nothing, a
// separator at either end) are allowed, since the simulator ignores them too
// and nothing is lost. Writes no "r.. := .." lines. On an unreadable item
// returns false with the item in badItem.
bool applyListStrictly(std::string_view list, bool withValues, Machine& machine, bool* showReg,
                       std::string& badItem);

// The list an item that cannot be read is in.
enum class ListName { None, Init, Print };

// "init", "print", or null for none: as the JSON forms name the lists.
const char* listKey(ListName list);

// Makes the machine ready to run as the simulator would with these lists (a
// missing list is nullopt): every register 2004, then the starting values, ip
// 0, and the shown registers with their display names in showReg. Without a
// print list the registers of the starting list are shown, and without either
// list all of them. Strict: on an item that cannot be read keeps its message
// (without its line end) in message, and the list it is in in badList when
// given, and returns false.
bool applyLists(Machine& machine, const std::optional<std::string>& initList,
                const std::optional<std::string>& printList, bool* showReg, std::string& message,
                ListName* badList = nullptr);
