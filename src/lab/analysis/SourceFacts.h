#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lab/analysis/ProgramCheck.h"

// What an editor asks of a source beyond its diagnostics: where its labels
// stand, what an instruction does, what may be typed where, and its canonical
// layout. From the parser's own view of the lines that loaded, and, for the
// labels, of the lines that did not, as far as they read (LoadedSource::faulty).

// One place a label is written: its definition or a jump to it.
struct LabelPlace {
  int32_t inst;  // the instruction on that line; -1 on a line that did not load
  int64_t line;
  TokenSpan span;
  bool definition;
};

// Every place of label, definitions first, each in line order (labels match
// without regard to letter case, as the machine matches them). A label
// defined again, on a line that therefore did not load, has each definition.
std::vector<LabelPlace> labelPlaces(const LoadedSource& source, const Label* label);

// Each definition of a label, in line order.
struct LabelDefinition {
  const Label* label;
  LabelPlace place;
};
std::vector<LabelDefinition> labelDefinitions(const LoadedSource& source);
// The same one at a time, until take returns false.
void forEachLabelDefinition(const LoadedSource& source,
                            const std::function<bool(const LabelDefinition&)>& take);

// The label written at (line, column), or nullptr: a definition or a target.
const Label* labelAt(const LoadedSource& source, int64_t line, int64_t column);

// In words (Slovene): what the instruction does, e.g. "Shrani r1 - 5 v r3; ce je
// rezultat negativen, skoci na \"zanka\" (vrstica 7)."
std::string describeInstruction(const Machine& machine, int32_t inst);

// In words: where label is defined and how many jumps lead to it.
std::string describeLabel(const LoadedSource& source, const Label* label);

// Whether name may replace label at every place labelPlaces gives: a label
// name of at most 20 characters that no other label of the program has, nor
// a line that did not load names, and no line that does not read as far as
// its fourth operand, as a label name, holds either name as a word (a jump
// there would be missed, or taken over). bytes are the source's.
bool canRenameTo(const std::string& bytes, const LoadedSource& source, const Label* label,
                 const std::string& name, std::string& why);

// What may stand where the line so far is prefix.
enum class Slot { MNEMONIC, REGISTER, OPERAND, TARGET, NONE };
Slot slotAfter(const std::string& prefix);

// The operand being typed where the line so far is prefix: 0..3 (the fourth
// is the target), 4 past them, -1 before the first.
int operandAfter(const std::string& prefix);

// What an editor may show beyond the grammar's colours: labels, defined or
// not, and the registers read before any instruction writes them (the
// program's inputs, known where the program loads).
struct SourceToken {
  int64_t line;
  TokenSpan span;
  bool input;        // a register read before it is written; else a label
  bool declaration;  // a label's definition
  bool undefined;    // a jump to a label that no line defines
};
// In line order, and on a line by column.
std::vector<SourceToken> sourceTokens(const LoadedSource& source, const ProgramCheck& program);

// The program in one layout: labels in a column as wide as the longest
// label, then "sbn a, b, c" and ", label" where there is one; blank lines kept,
// each line end as the source's first one. Only a source that loads has one:
// false otherwise.
bool formatSource(const std::string& bytes, const LoadedSource& source, std::string& formatted);
