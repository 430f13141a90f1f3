/*
 * Applies the optional starting and print lists to a machine in a fixed order: reset all registers
 * and the shown flags, apply the starting values, then let a print list choose anew what is shown.
 * Both lists go through the same strict walk, and an item it rejects is escaped before it enters
 * the message.
 */
#include "lab/common/registerLists.h"

#include <algorithm>

#include "lab/common/terminalText.h"

bool applyListStrictly(std::string_view list, bool withValues, Machine& machine, bool* showReg,
                       std::string& badItem) {
  return forEachItemStrictly(list, withValues, badItem, [&](const RegItem& item) {
    setRegItem(item, withValues, machine, showReg);
  });
}

namespace {

// The message for a list item that cannot be read.
std::string badItemMessage(bool withValues, const std::string& item) {
  return std::string(withValues ? "Neveljaven element seznama zacetnih vrednosti: \""
                                : "Neveljaven element seznama registrov za izpis: \"") +
         escapedText(item) + "\".";
}

}  // namespace

const char* listKey(ListName list) {
  switch (list) {
    case ListName::Init: return "init";
    case ListName::Print: return "print";
    case ListName::None: break;
  }
  return nullptr;
}

bool applyLists(Machine& machine, const std::optional<std::string>& initList,
                const std::optional<std::string>& printList, bool* showReg, std::string& message,
                ListName* badList) {
  machine.setAllRegs(DEFAULT_REG_VALUE);
  // Without a starting list everything starts out shown. showReg is indexed by register number, so
  // the caller's array needs MAX_REG + 1 entries.
  std::fill(showReg, showReg + MAX_REG + 1, !initList);
  std::string bad;
  // Items before the bad one have already been applied, so after a failure the machine is partly
  // set up.
  if (initList && !applyListStrictly(*initList, true, machine, showReg, bad)) {
    message = badItemMessage(true, bad);
    if (badList != nullptr) *badList = ListName::Init;
    return false;
  }
  if (printList) {
    // Drops what the starting list marked as shown; the register values it set stay.
    std::fill(showReg, showReg + MAX_REG + 1, false);
    if (!applyListStrictly(*printList, false, machine, showReg, bad)) {
      message = badItemMessage(false, bad);
      if (badList != nullptr) *badList = ListName::Print;
      return false;
    }
  }
  machine.ip = 0;
  return true;
}
