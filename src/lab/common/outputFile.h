#pragma once

#include <cstdio>
#include <string>

#include "lab/common/terminalText.h"

// The message for an output file that cannot be opened, written or closed (a
// folder, a full disk, a missing folder on its path), with its line end. The
// name is shown as terminalText shows it, since the message goes to a terminal.
inline std::string cannotWriteMessage(const std::string& path) {
  return "Ne morem pisati datoteke \"" + terminalText(path) + "\".\n";
}

// Creates the file at path, calls write(file) and closes the file. False,
// after writing cannotWriteMessage to err, when any of that fails.
template <typename Write>
bool writeOutputFile(const std::string& path, std::FILE* err, Write&& write) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr;
  if (ok) {
    write(f);
    ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
  }
  if (!ok) std::fputs(cannotWriteMessage(path).c_str(), err);
  return ok;
}
