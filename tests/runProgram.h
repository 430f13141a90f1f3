#pragma once

#include <string>
#include <vector>

// What one run of the plavec binary gave.
struct Ran {
  int status;       // exit status, or -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the plavec binary in folder dir with args after the program name.
// stdoutPath, when given, receives standard output instead of a capture file.
Ran runProgram(const std::string& dir, const std::vector<std::string>& args,
               const char* stdoutPath = nullptr);
