#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "lab/common/registerLists.h"
#include "machine/Machine.h"

// The name that stands for standard input where a program's path is expected.
constexpr const char* STANDARD_INPUT = "-";

// Reads a program's source once into bytes: the file at path, or standard
// input when path is "-". Loading and every listing of the source then read
// these bytes, so a pipe can be a source and a file that changes meanwhile is
// seen one way throughout. False, with the simulator's message for it
// (without its line end), when it cannot be opened or read.
bool readSource(const std::string& path, std::string& bytes, std::string& message);

// Where a load takes the program from, and what it does besides loading it.
struct LoadOptions {
  // The source's bytes, when they are at hand: then nothing is read, and the
  // path only names the program.
  std::optional<std::string_view> bytes;
  // Whether "-" stands for standard input (STANDARD_INPUT) or is a file's name.
  bool dashIsInput = true;
  // With showReg (MAX_REG + 1 flags), the lists are applied after the load as
  // applyLists applies them, and the machine is left ready to run.
  std::optional<std::string> initList, printList;
  bool* showReg = nullptr;
  // Where the message goes, with a line end and shown as terminalText shows
  // it, since err is a terminal's; null keeps it only in the result.
  std::FILE* err = nullptr;
};

// The options of run, debug and report: the lists applied, the shown registers
// in showReg, and the message written to err (or only kept, when it is null).
LoadOptions withLists(const std::optional<std::string>& initList,
                      const std::optional<std::string>& printList, bool* showReg,
                      std::FILE* err = nullptr);

// What a load did.
struct Loaded {
  bool ok = false;      // read, loaded and, with lists, ready to run
  bool read = false;    // the source's bytes were read (or given)
  bool parsed = false;  // they loaded as the simulator loads them
  std::string bytes;    // the source's bytes, once read
  std::string message;  // the one message of a failure, without its line end
  ListName badList = ListName::None;  // the list whose item failed, if it was one
};

// Reads the program at path as readSource does (or takes the options' bytes),
// loads it into machine as the simulator does, then applies the lists when the
// options ask for them. On a failure the result has the one message, and err,
// when given, has it too.
Loaded load(const std::string& path, Machine& machine, const LoadOptions& options = {});
