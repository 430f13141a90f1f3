/*
 * Backs the tests with temporary streams: streamOf turns bytes into a readable file, Capture
 * collects a report, and loadReady uses both to parse a program and set up its machine.
 */
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "parse/parseProgram.h"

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
  // Back to the end, so that later writes append and the next ftell again gives the full length.
  std::fseek(f, 0, SEEK_END);
  return s;
}

void loadReady(Machine& m, const std::string& source,
               std::initializer_list<std::pair<int, int32_t>> regs) {
  Capture report;
  bool ok = parseProgram(m, streamOf(source), report.f);
  EXPECT_TRUE(ok) << report.text();
  m.setAllRegs(DEFAULT_REG_VALUE);
  for (auto [r, v] : regs) m.reg[r] = v;
  m.ip = 0;
}
