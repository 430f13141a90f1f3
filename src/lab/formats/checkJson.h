#pragma once

#include <string>

#include "lab/analysis/ProgramCheck.h"

// check --json's document, which run --json writes too for a source that does
// not load: "loaded"; "error", the simulator's message with its line, column
// (both null when the file could not be read) and hint, or null; "findings",
// "inputs" and "outputs" of a program that loads; and "diagnostics", every
// faulty line and every finding with its columns, severity, kind and hint.
// Written as it goes (JsonWriter), with bytes that are not UTF-8 replaced.
std::string checkJsonText(const SourceCheck& c);

// What there is to say of a source that could not be read: its message.
SourceCheck unreadableSource(const std::string& message);
