#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "machine/Machine.h"

// A rewound temporary file holding bytes; the caller (or a reader it is given to) closes it.
std::FILE* streamOf(const std::string& bytes);

// Everything written to a temporary stream, for comparing reports byte for byte.
struct Capture {
  std::FILE* f;
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::string text();
};

// Loads source into m (a load error fails the test), sets every register to
// 2004 and then the given ones, and stands the machine at its first instruction.
void loadReady(Machine& m, const std::string& source,
               std::initializer_list<std::pair<int, int32_t>> regs = {});
