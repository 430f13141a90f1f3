#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/analysis/ProgramCheck.h"

// What an editor asks of a source beyond its diagnostics: where its labels
// stand, what an instruction does, what may be typed where, and its canonical
// layout. All of it from the parser's own view of the lines that loaded.

// One place a label is written: its definition or a jump to it.
struct LabelPlace {
  int32_t inst;  // the instruction on that line
  int64_t line;
  TokenSpan span;
  bool definition;
};

// Every place of label, definitions first (labels match without regard to
// letter case, as the machine matches them).
std::vector<LabelPlace> labelPlaces(const LoadedSource& source, const Label* label);

// The label written at (line, column), or nullptr: a definition or a target.
const Label* labelAt(const LoadedSource& source, int64_t line, int64_t column);

// In words (Slovene): what the instruction does, e.g. "Shrani r1 - 5 v r3; ce je
// rezultat negativen, skoci na \"zanka\" (vrstica 7)."
std::string describeInstruction(const Machine& machine, int32_t inst);

// In words: where label is defined and how many jumps lead to it.
std::string describeLabel(const LoadedSource& source, const Label* label);

// Whether name may replace label: a label name of at most 20 characters that
// no other label of the program already has.
bool canRenameTo(const LoadedSource& source, const Label* label, const std::string& name,
                 std::string& why);

// What may stand where the line so far is prefix.
enum class Slot { MNEMONIC, REGISTER, OPERAND, TARGET, NONE };
Slot slotAfter(const std::string& prefix);

// The program in one layout: labels in a column as wide as the longest
// label, then "sbn a, b, c" and ", label" where there is one; blank lines kept,
// each line end as the source's first one. Only a source that loads has one:
// false otherwise.
bool formatSource(const std::string& bytes, const LoadedSource& source, std::string& formatted);
