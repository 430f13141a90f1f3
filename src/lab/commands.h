#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/limits.h"

// The subcommands of plavec-lab. Each returns the process exit status and
// writes its results to standard output, its errors to standard error.

struct RunOptions {
  std::string program;
  std::optional<std::string> initList;
  int64_t limit = MAX_STEPS;
  bool json = false;
};
int runCommand(const RunOptions& options);

struct TestOptions {
  std::string cases;
  std::vector<std::string> programs;
  int64_t limit = MAX_STEPS;
  int jobs = 0;  // 0: one per core
  bool json = false, csv = false, tap = false;
  std::string junit;  // empty: no JUnit report
};
int testCommand(const TestOptions& options);

struct CheckOptions {
  std::string program;
  bool json = false;
};
int checkCommand(const CheckOptions& options);

struct DebugOptions {
  std::string program;
  std::optional<std::string> initList, printList;
};
int debugCommand(const DebugOptions& options);

struct ReportOptions {
  std::string program;
  std::optional<std::string> initList, printList;
  std::optional<std::string> output;  // none: standard output
  int64_t limit = MAX_STEPS;
};
int reportCommand(const ReportOptions& options);
