#pragma once

#include <string>
#include <vector>

// What one run of the plavec binary gave.
struct Ran {
  int status;       // exit status, or -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `binary` in folder dir with args after the program name. stdoutPath,
// when given, receives standard output instead of a capture file; input, when
// given, is its standard input (else it reads an empty one).
Ran runBinary(const std::string& binary, const std::string& dir,
              const std::vector<std::string>& args, const char* stdoutPath = nullptr,
              const std::string* input = nullptr);

#ifdef PLAVEC_BINARY
// Runs the plavec binary.
inline Ran runProgram(const std::string& dir, const std::vector<std::string>& args,
                      const char* stdoutPath = nullptr) {
  return runBinary(PLAVEC_BINARY, dir, args, stdoutPath);
}
#endif

// A fresh temporary folder, removed with everything in it when destroyed.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Writes bytes to the file `name` in the folder (making the folders `name`
  // names) and returns its name.
  std::string write(const std::string& name, const std::string& bytes) const;
};

#ifdef PLAVEC_LAB_BINARY
// Runs the plavec-lab binary in the folder.
inline Ran runLab(const TempDir& dir, const std::vector<std::string>& args) {
  return runBinary(PLAVEC_LAB_BINARY, dir.path, args);
}

// Whether plavec-lab starts at all (gets to answer --version) under an
// address-space limit of mb megabytes. Below some limit its libraries or its
// static data do not fit, and where that limit lies moves with the binary's
// size, so a test of how it runs out of memory skips the limits it cannot
// start under.
inline bool startsUnder(int mb, const std::string& dir) {
  return runBinary("/bin/sh", dir,
                   {"-c", "ulimit -v " + std::to_string(mb * 1024) + "; exec '" +
                              std::string(PLAVEC_LAB_BINARY) + "' --version"})
             .status == 0;
}
#endif
