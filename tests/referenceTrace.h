#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/Machine.h"

// The line of starting values and the line of step stepNo (which executed the
// instruction at index `at`), written field by field with printf.
bool referenceInitial(std::FILE* out, const Machine& machine, const bool* showReg);
bool referenceStep(std::FILE* out, const Machine& machine, const bool* showReg, int64_t stepNo,
                   int32_t at);

// Runs the loaded machine from its current registers for at most maxSteps
// steps twice: once writing the trace through TraceWriter into `fast`, once
// through the plain formatter into `plain`. The registers are restored before
// the second run, so the two traces must be equal.
void traceBothWays(Machine& machine, const bool* showReg, int32_t maxSteps, std::string& fast,
                   std::string& plain);
