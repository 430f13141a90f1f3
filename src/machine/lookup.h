#pragma once

#include <cstdint>
#include <string_view>

#include "machine/Machine.h"

// Where the loaded program has a source line or a label: the one place that
// works it out, for every front end that names a place by line or by label.

// The index of the instruction loaded from source line `line` (from 1), or -1
// where that line holds none.
int32_t instructionAtLine(const Machine& m, int64_t line);

// The table's entry for name, letter case aside, defined or only used (its
// inst is then -1); nullptr when the table has none. Any text may be asked:
// one that is no label name has no entry.
const Label* labelNamed(const LabelTable& labels, std::string_view name);
