#pragma once

#include <cstdio>
#include <string>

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
