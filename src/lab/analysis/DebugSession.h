#pragma once

// The terminal debugger's old name, kept for the code that still uses it; the
// model is lab/debugger/Debugger.h, its command lines lab/debugger/DebugConsole.h.
#include "lab/debugger/DebugConsole.h"

using DebugSession = DebugConsole;
