#include "testUtil.h"

#include <cstdlib>

std::FILE* streamOf(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::rewind(f);
  return f;
}

Capture::Capture() : f(std::tmpfile()) {
  if (f == nullptr) std::abort();
}

Capture::~Capture() {
  std::fclose(f);
}

std::string Capture::text() {
  std::fflush(f);
  long end = std::ftell(f);
  std::string s(static_cast<size_t>(end), '\0');
  std::rewind(f);
  size_t n = std::fread(s.data(), 1, s.size(), f);
  s.resize(n);
  std::fseek(f, 0, SEEK_END);
  return s;
}
