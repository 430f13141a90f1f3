#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/analysis/ProgramCheck.h"
#include "machine/limits.h"

// What the language server answers that needs no position encoding: the
// completion items and the signature of a line, the settings it reads, and
// why it does not format a program. From the source's facts (SourceFacts).

// The display names that a register list of the "plavec" settings gives
// (shownRegisters, as plavec's third argument and the launch configuration's
// shownRegisters); empty for a register without one.
struct RegisterNames {
  std::vector<std::string> name = std::vector<std::string>(MAX_REG + 1);
};

// Reads the "plavec" section of the settings (initializationOptions, or
// workspace/didChangeConfiguration's settings.plavec). A list that does not
// read to its end gives the names of the items before the one that does not.
void readSettings(RegisterNames& names, const nlohmann::json& settings);

// The CompletionList at byte column (from 1) of line: sbn where the mnemonic
// goes; the registers, the program's own first (of the lines that do not
// load too, as far as they read), with their display names;
// the labels of the program where a target goes, those that begin with what
// is typed, at most COMPLETION_LABELS of them.
constexpr size_t COMPLETION_LABELS = 500;
nlohmann::json completionsAt(const LoadedSource& source, const RegisterNames& names,
                             const std::string& line, int64_t column);

// The SignatureHelp of "sbn a, b, c[, label]" with the operand being typed
// active, or null where no operand is.
nlohmann::json signatureAt(const std::string& line, int64_t column);

// Why a program that does not load is not formatted (Slovene ASCII).
std::string unformattedWhy(const LoadedSource& source);

// The semantic tokens' legend: the types of SourceToken (a label; a register
// read before it is written, an input of the program: a parameter), and the
// modifiers (a label's definition; a jump to a label no line defines).
nlohmann::json semanticTokensLegend();
