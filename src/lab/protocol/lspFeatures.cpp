/*
 * Answers editor requests from a loaded source and the text of one line: completion items,
 * signature help, the semantic token legend and the reason a program is not formatted. The
 * completion and signature functions cut the line at the cursor and let that prefix alone decide
 * what is being typed. readSettings fills the RegisterNames that completionsAt shows beside the
 * registers.
 */
#include "lab/protocol/lspFeatures.h"

#include <algorithm>
#include <bitset>
#include <string_view>
#include <unordered_set>

#include "lab/analysis/SourceFacts.h"
#include "lab/common/registerLists.h"
#include "lab/common/words.h"

using nlohmann::json;

void readSettings(RegisterNames& names, const json& settings) {
  // Settings without shownRegisters leave the names as they were, but once the key is present the
  // old names are cleared, even when its value is not a string.
  if (!settings.is_object() || !settings.contains("shownRegisters")) return;
  names = RegisterNames{};
  const json& list = settings["shownRegisters"];
  if (!list.is_string()) return;
  std::string bad;
  forEachItemStrictly(list.get_ref<const std::string&>(), false, bad, [&](const RegItem& item) {
    if (item.name == nullptr) return;
    for (int32_t r = item.lo; r <= item.hi; ++r)
      names.name[static_cast<size_t>(r)].assign(item.name, item.nameLen);
  });
}

namespace {

char lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWith(std::string_view word, std::string_view prefix) {
  if (prefix.size() > word.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lowered(word[i]) != lowered(prefix[i])) return false;
  return true;
}

// The word being typed at the end of prefix.
std::string_view typedWord(const std::string& prefix) {
  // Stops just after the last blank, tab, comma or colon, so "sbn 1, 2, 3, lo" gives "lo". The
  // result is a view into prefix and is valid only as long as that string.
  size_t i = prefix.size();
  while (i > 0 && prefix[i - 1] != ' ' && prefix[i - 1] != '\t' && prefix[i - 1] != ',' &&
         prefix[i - 1] != ':')
    --i;
  return std::string_view(prefix).substr(i);
}

std::string threeDigits(int r) {
  std::string s = std::to_string(r);
  // Pads so that sorting as text keeps the order of numbers: 7 becomes "007" and comes before
  // "010".
  return std::string(3 - std::min<size_t>(3, s.size()), '0') + s;
}

}  // namespace

json completionsAt(const LoadedSource& source, const RegisterNames& names, const std::string& line,
                   int64_t column) {
  // column counts from 1, so column 5 keeps the first 4 bytes; 0 or less is treated as 1 and gives
  // an empty prefix.
  std::string prefix = line.substr(0, static_cast<size_t>(std::max<int64_t>(column, 1) - 1));
  const Machine& m = *source.machine;
  json items = json::array();
  bool incomplete = false;
  switch (slotAfter(prefix)) {
    case Slot::MNEMONIC:
      items.push_back({{"label", "sbn"}, {"kind", 14}, {"detail", "odstej in skoci, ce je negativno"}});
      break;
    case Slot::REGISTER:
    case Slot::OPERAND: {
      std::bitset<MAX_REG + 1> used;
      for (int32_t i = 0; i < m.nInst; ++i) {
        const Instruction& in = m.inst[i];
        used.set(static_cast<size_t>(in.op1));
        if (in.op2IsReg) used.set(static_cast<size_t>(in.op2));
        if (in.op3IsReg) used.set(static_cast<size_t>(in.op3));
      }
      for (const FaultyLine& f : source.faulty)
        for (int16_t r : f.registers)
          if (r > 0) used.set(static_cast<size_t>(r));
      // The program's own registers first, then the rest, each in order.
      for (bool own : {true, false})
        for (int r = 1; r <= MAX_REG; ++r) {
          // The first pass takes the registers the program uses, the second the others; sort texts
          // such as "0007" and "1007" keep the two groups apart in an editor that sorts by them.
          if (used[static_cast<size_t>(r)] != own) continue;
          std::string sortText = own ? "0" : "1";
          sortText += threeDigits(r);
          json item = {{"label", registerName(r)}, {"kind", 6}, {"sortText", sortText}};
          const std::string& name = names.name[static_cast<size_t>(r)];
          if (!name.empty())
            item["detail"] = name;
          else if (own)
            item["detail"] = "v programu";
          items.push_back(item);
        }
      break;
    }
    case Slot::TARGET: {
      std::string_view typed = typedWord(prefix);
      std::unordered_set<const Label*> seen;
      forEachLabelDefinition(source, [&](const LabelDefinition& d) {
        // The prefix is tested before the insertion, and a label with several definitions is
        // listed once, at the first one visited.
        if (!startsWith(d.label->name, typed) || !seen.insert(d.label).second) return true;
        // Reached only by one more match than fits, so exactly 500 matching labels still count as
        // a complete list.
        if (items.size() == COMPLETION_LABELS) {
          incomplete = true;
          return false;
        }
        items.push_back({{"label", d.label->name},
                         {"kind", 18},
                         {"detail", "vrstica " + std::to_string(d.place.line)}});
        return true;
      });
      break;
    }
    case Slot::NONE:
      break;
  }
  return {{"isIncomplete", incomplete}, {"items", items}};
}

json signatureAt(const std::string& line, int64_t column) {
  std::string prefix = line.substr(0, static_cast<size_t>(std::max<int64_t>(column, 1) - 1));
  int operand = operandAfter(prefix);
  if (operand < 0 || operand > 3) return nullptr;
  // The parameters by their offsets in the label: "b" would match in "sbn".
  json parameters = json::array({
      {{"label", {4, 5}}, {"documentation", "register, v katerega gre razlika b - c"}},
      {{"label", {7, 8}}, {"documentation", "register ali konstanta, od katere se odsteje"}},
      {{"label", {10, 11}}, {"documentation", "register ali konstanta, ki se odsteje"}},
      {{"label", {14, 19}},
       {"documentation", "neobvezna labela: kam skoci, ce je razlika negativna"}},
  });
  return {{"signatures",
           json::array({{{"label", "sbn a, b, c[, label]"},
                         {"documentation",
                          "a := b - c; ce je a negativen in je labela dana, skoci nanjo, sicer "
                          "gre na naslednji ukaz."},
                         {"parameters", parameters}}})},
          {"activeSignature", 0},
          {"activeParameter", operand}};
}

std::string unformattedWhy(const LoadedSource& source) {
  size_t faults = source.log.messages.size();
  std::string why = "Programa ne oblikujem, ker se ne nalozi: " +
                    (faults > 0 ? source.log.messages[0] : std::string());
  // The first message is quoted and only the others are counted: 3 messages give 2 in the
  // brackets.
  if (faults > 1)
    why += " (in se " + std::to_string(faults - 1) + " " +
           agreeing(static_cast<int64_t>(faults - 1), "napaka", "napaki", "napake", "napak") + ")";
  return why;
}

json semanticTokensLegend() {
  // Tokens refer to these names by position, label being type 0 and parameter type 1, so a changed
  // order changes what encoded tokens mean.
  return {{"tokenTypes", json::array({"label", "parameter"})},
          {"tokenModifiers", json::array({"declaration", "undefined"})}};
}
