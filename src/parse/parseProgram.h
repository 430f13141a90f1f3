#pragma once

#include <cstdio>

#include "machine/Machine.h"

// Loads the sbn source in `source` (opened for binary reading) into a freshly
// built machine. True when the whole file loaded with every jump target
// defined; false after writing exactly one message, naming the line, to
// errStream. The stream is closed on return, whatever the result.
bool parseProgram(Machine& machine, std::FILE* source, std::FILE* errStream);

// Whether word is a label name: a letter or '_', then letters, digits and '_'.
// The length is not tested.
bool isLabelName(const char* word);
