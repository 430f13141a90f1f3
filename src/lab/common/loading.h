#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "machine/Machine.h"

// The name that stands for standard input where a program's path is expected.
constexpr const char* STANDARD_INPUT = "-";

// Reads a program's source once into bytes: the file at path, or standard
// input when path is "-". Loading and every listing of the source then read
// these bytes, so a pipe can be a source and a file that changes meanwhile is
// seen one way throughout. False, with the simulator's message for it
// (without its line end), when it cannot be opened or read.
bool readSource(const std::string& path, std::string& bytes, std::string& message);

// Loads the program from its source bytes as the simulator does; on an error
// keeps the message (without its line end), whole.
bool loadBytesQuietly(std::string_view bytes, Machine& machine, std::string& message);

// Reads the source at path (readSource) and loads it. When it cannot be opened
// or has an error, writes the simulator's message for it to err, with its
// control bytes shown as \xNN (terminalText), since err is a terminal's, and
// returns false. The bytes read are kept in bytes.
bool loadProgram(const std::string& path, Machine& machine, std::FILE* err, std::string& bytes);
bool loadProgram(const char* path, Machine& machine, std::FILE* err);

// The same, keeping the message (without its line end) in message instead.
bool loadQuietly(const std::string& path, Machine& machine, std::string& message);

// The same from an open source stream, which the parser closes.
bool loadStreamQuietly(std::FILE* source, Machine& machine, std::string& message);

// The start of run, debug and report: loads the program at path (loadProgram,
// its bytes kept in bytes) and applies the lists (applyLists). False after
// writing the message to err.
bool loadAndApply(const std::string& path, const std::optional<std::string>& initList,
                  const std::optional<std::string>& printList, Machine& machine, bool* showReg,
                  std::FILE* err, std::string& bytes);
