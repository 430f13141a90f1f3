#pragma once

#include <cstdint>
#include <cstdio>

#include "machine/Machine.h"

// The line of starting values and the line of step stepNo (which executed the
// instruction at index `at`), written field by field with printf.
bool referenceInitial(std::FILE* out, const Machine& machine, const bool* showReg);
bool referenceStep(std::FILE* out, const Machine& machine, const bool* showReg, int32_t stepNo,
                   int32_t at);
